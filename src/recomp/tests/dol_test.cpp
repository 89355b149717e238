/*
 * Checks the DOL reader and writer from both sides. Hand-built headers (RawDol, small_dol) feed
 * recomp::Dol::parse to pin down the slot table, the size limits and the bounds checks, and the
 * parsed Dol is then queried by address through read_u32, section_at and data_at. DolBuilder
 * output is parsed back to show that the builder's layout and the reader agree. The file helpers
 * and load run on real temporary files to fix their error messages. Header values are big-endian
 * 32-bit words, written with put and read with get.
 */
#include "recomp/dol.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "os/text.h"
#include "recomp/config.h"
#include "recomp/symbols.h"
#include "testing/testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores v big-endian, most significant byte first, so put(b, 0, 0x80003100) writes 80 00 31 00;
// at + 3 must lie inside b.
void put(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}

// Inverse of put: reassembles four bytes most significant first, so builder output can be
// inspected without going through the parser.
uint32_t get(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A DOL written by hand, independent of the builder: header slots set one by one.
struct RawDol {
  // The member starts as a zeroed 0x100-byte header and the constructor resizes it; every caller
  // passes at least 0x100, so every header slot written below stays inside the vector.
  Bytes bytes = Bytes(0x100, 0);
  explicit RawDol(size_t length = 0x100) { bytes.resize(length, 0); }
  // Fills header slot s in three parallel word tables: file offsets from 0x00, load addresses from
  // 0x48, sizes from 0x90. Slots 0 to 6 are text and 7 to 17 data, so slot 7 is data section 0.
  // Returns *this so calls chain.
  RawDol& slot(unsigned s, uint32_t offset, uint32_t address, uint32_t size) {
    put(bytes, 4 * s, offset);
    put(bytes, 0x48 + 4 * s, address);
    put(bytes, 0x90 + 4 * s, size);
    return *this;
  }
  // Parses the current bytes into dol; error may stay null when a test only checks the result.
  bool parse(recomp::Dol* dol, std::string* error = nullptr) const { return dol->parse(bytes, error); }
};

// Text at 0x80003100 (file 0x100, 0x20 bytes holding words 0..7), data at
// 0x80100000 (file 0x120, 0x10 bytes), BSS after it.
RawDol small_dol() {
  RawDol raw(0x130);
  raw.slot(0, 0x100, 0x80003100, 0x20).slot(7, 0x120, 0x80100000, 0x10);
  // Twelve words 0x1000 + i cover file 0x100..0x12F: the text's eight are 0x1000..0x1007 and the
  // data's four are 0x1008..0x100B.
  for (uint32_t i = 0; i < 12; ++i) put(raw.bytes, 0x100 + 4 * i, 0x1000 + i);
  // Header words 0xD8, 0xDC and 0xE0 hold BSS address, BSS size and entry point, as HeaderFields
  // reads them back.
  put(raw.bytes, 0xD8, 0x80100010);
  put(raw.bytes, 0xDC, 0x40);
  put(raw.bytes, 0xE0, 0x80003104);
  return raw;
}

TEST(Dol, HeaderFields) {
  recomp::Dol dol;
  ASSERT_TRUE(small_dol().parse(&dol));
  EXPECT_EQ(dol.entry, 0x80003104u);
  EXPECT_EQ(dol.bss_address, 0x80100010u);
  EXPECT_EQ(dol.bss_size, 0x40u);
  // The sixteen all-zero slots yield no sections, leaving only the two that were filled.
  ASSERT_EQ(dol.sections.size(), 2u);
  EXPECT_TRUE(dol.sections[0].is_text);
  EXPECT_EQ(dol.sections[0].offset, 0x100u);
  EXPECT_EQ(dol.sections[0].address, 0x80003100u);
  EXPECT_EQ(dol.sections[0].size, 0x20u);
  EXPECT_FALSE(dol.sections[1].is_text);
  // Data slot 7 is reported as index 0, counted within its kind rather than across all slots.
  EXPECT_EQ(dol.sections[1].index, 0u);
  // data keeps the whole file, header included, not just the section bodies.
  EXPECT_EQ(dol.data.size(), 0x130u);
}

TEST(Dol, SlotNumbersWithinTheirKind) {
  RawDol raw(0x200);
  // Header slot 7 + 9 is the tenth data slot and must come back as data index 9, just as text slot
  // 2 comes back as text index 2.
  raw.slot(2, 0x100, 0x80003100, 4).slot(7 + 9, 0x104, 0x80200000, 4).slot(7 + 10, 0x108, 0x80300000, 4);
  recomp::Dol dol;
  ASSERT_TRUE(raw.parse(&dol));
  ASSERT_EQ(dol.sections.size(), 3u);
  EXPECT_TRUE(dol.sections[0].is_text);
  EXPECT_EQ(dol.sections[0].index, 2u);
  EXPECT_FALSE(dol.sections[1].is_text);
  EXPECT_EQ(dol.sections[1].index, 9u);
  EXPECT_EQ(dol.sections[2].index, 10u);
}

TEST(Dol, HeaderSizeLimits) {
  recomp::Dol dol;
  std::string error;
  // 256 bytes, exactly one header, is the smallest accepted file; one byte less fails with this
  // message, and a null error pointer is allowed.
  EXPECT_FALSE(dol.parse(Bytes(255, 0), &error));
  EXPECT_EQ(error, "file too small for a DOL header");
  EXPECT_FALSE(dol.parse(Bytes(), nullptr));
  // An all-zero header parses and yields no sections at all.
  EXPECT_TRUE(dol.parse(Bytes(256, 0), &error));
  EXPECT_TRUE(dol.sections.empty());
}

// Hostile headers: whatever the numbers, nothing is read past the file.
TEST(Dol, SectionsMustLieInsideTheFile) {
  struct Case {
    uint32_t offset, size;
    bool ok;
  };
  // Each case puts one text section at slot 3 of a 0x200-byte file. offset + size must be checked
  // without 32-bit wraparound: 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass a plain end <= 0x200
  // test.
  const Case cases[] = {
      {0x100, 0x100, true},         // ends exactly at the end
      {0x100, 0x101, false},        // one byte more
      {0x1FF, 2, false},
      {0x200, 1, false},            // starts at the end
      {0xFFFFFFF0u, 0x20, false},   // the 32-bit sum wraps to 0x10
      {0x10, 0xFFFFFFF8u, false},   // so does this one
      {0xFFFFFFFFu, 0xFFFFFFFFu, false},
      {0x40, 0x10, true},           // inside the header: accepted as it stands
  };
  for (const Case& c : cases) {
    RawDol raw(0x200);
    raw.slot(3, c.offset, 0x80003100, c.size);
    recomp::Dol dol;
    std::string error;
    // The hex offset+size is streamed so a failing case names itself.
    EXPECT_EQ(raw.parse(&dol, &error), c.ok) << std::hex << c.offset << "+" << c.size;
    if (!c.ok) {
      EXPECT_EQ(error, "section extends past end of file");
    }
  }
}

TEST(Dol, BadSlotKeepsTheSectionsBeforeIt) {
  RawDol raw(0x200);
  // Slot 8 (data 1) runs 0x1000 bytes from 0x100, past the 0x200-byte file. Parse fails there, but
  // the text section from slot 0, read before it, stays in sections.
  raw.slot(0, 0x100, 0x80003100, 4).slot(8, 0x100, 0x80100000, 0x1000);
  recomp::Dol dol;
  EXPECT_FALSE(raw.parse(&dol));
  EXPECT_EQ(dol.sections.size(), 1u);
}

TEST(Dol, ParseReplacesEarlierContents) {
  recomp::Dol dol;
  ASSERT_TRUE(small_dol().parse(&dol));
  // A second parse clears sections and data rather than appending, so the old text address no
  // longer reads.
  ASSERT_TRUE(dol.parse(Bytes(256, 0)));
  EXPECT_TRUE(dol.sections.empty());
  EXPECT_EQ(dol.data.size(), 256u);
  uint32_t w;
  EXPECT_FALSE(dol.read_u32(0x80003100, &w));
}

TEST(Dol, WordReads) {
  recomp::Dol dol;
  ASSERT_TRUE(small_dol().parse(&dol));
  struct Case {
    uint32_t address;
    bool ok;
    uint32_t word;
  };
  // Text spans 0x80003100..0x8000311F and data 0x80100000..0x8010000F; a read succeeds only when
  // all four bytes lie inside one section. The unaligned 0x80003102 takes file bytes 0x102..0x105:
  // 10 00 from word 0x1000 and 00 00 from word 0x1001, giving 0x10000000.
  const Case cases[] = {
      {0x80003100, true, 0x1000},
      {0x8000311C, true, 0x1007},   // the last four bytes of the text
      {0x8000311E, false, 0},       // two in, two beyond
      {0x80003102, true, 0x10000000},  // unaligned: the four bytes that start there
      {0x80100000, true, 0x1008},   // data sections read as well
      {0x8010000C, true, 0x100B},
      {0x80100010, false, 0},       // BSS has no bytes
      {0x80100020, false, 0},
      {0x800030FC, false, 0},
      {0xFFFFFFFE, false, 0},
  };
  for (const Case& c : cases) {
    // The failing reads must leave this preset value untouched, which shows that read_u32 writes
    // its output only on success.
    uint32_t w = 0xDEADBEEF;
    EXPECT_EQ(dol.read_u32(c.address, &w), c.ok) << std::hex << c.address;
    EXPECT_EQ(w, c.ok ? c.word : 0xDEADBEEF) << std::hex << c.address;
  }
}

TEST(Dol, RangeLookups) {
  recomp::Dol dol;
  ASSERT_TRUE(small_dol().parse(&dol));
  // section_at needs the whole range inside one section: 0x80003100 + 0x20 ends exactly at the
  // text's end, one more byte does not fit, and a zero-length range at the end still counts.
  EXPECT_EQ(dol.section_at(0x80003100, 0x20), &dol.sections[0]);
  EXPECT_EQ(dol.section_at(0x80003100, 0x21), nullptr);
  EXPECT_EQ(dol.section_at(0x80003120, 0), &dol.sections[0]);  // an empty range at the end
  EXPECT_EQ(dol.section_at(0x80003120, 1), nullptr);
  EXPECT_EQ(dol.section_at(0x80100004, 4), &dol.sections[1]);
  // 0x80003110 + 0xFFFFFFF8 wraps to 0x80003108 in 32 bits, which would land inside the text if
  // the sum were not checked for overflow.
  EXPECT_EQ(dol.section_at(0x80003110, 0xFFFFFFF8u), nullptr);  // would wrap in 32 bits
  // data_at maps an address to offset + (address - section address): 0x80003108 gives 0x100 + 8 =
  // 0x108 and 0x80100008 gives 0x120 + 8 = 0x128; nine bytes from there would run past 0x80100010.
  EXPECT_EQ(dol.data_at(0x80003108, 8), dol.data.data() + 0x108);
  EXPECT_EQ(dol.data_at(0x80100008, 8), dol.data.data() + 0x128);
  EXPECT_EQ(dol.data_at(0x80100008, 9), nullptr);
}

TEST(Dol, RangeNearTheTopOfTheAddressSpace) {
  RawDol raw(0x200);
  // A 0x100-byte section at 0xFFFFFF00 ends exactly at 2^32, so its end cannot be held in 32 bits.
  raw.slot(0, 0x100, 0xFFFFFF00u, 0x100);
  recomp::Dol dol;
  ASSERT_TRUE(raw.parse(&dol));
  uint32_t w;
  // The last four bytes, 0xFFFFFFFC..0xFFFFFFFF, are readable.
  EXPECT_TRUE(dol.read_u32(0xFFFFFFFCu, &w));
  EXPECT_FALSE(dol.read_u32(0xFFFFFFFEu, &w));  // would wrap to 0
  EXPECT_NE(dol.section_at(0xFFFFFF00u, 0x100), nullptr);
  EXPECT_EQ(dol.section_at(0xFFFFFF00u, 0x101), nullptr);
}

TEST(Dol, OverlappingSectionsAnswerWithTheLowerSlot) {
  RawDol raw(0x200);
  // Slot 1 covers 0x80003100..0x8000313F and slot 0 covers 0x80003120..0x8000315F; in the shared
  // range each slot's file bytes hold a different word.
  raw.slot(1, 0x100, 0x80003100, 0x40).slot(0, 0x180, 0x80003120, 0x40);
  put(raw.bytes, 0x120, 0x11111111);  // slot 1's word at 0x80003120
  put(raw.bytes, 0x180, 0x22222222);  // slot 0's
  recomp::Dol dol;
  ASSERT_TRUE(raw.parse(&dol));
  ASSERT_EQ(dol.sections.size(), 2u);
  EXPECT_EQ(dol.sections[0].index, 0u);  // slot order, not address order
  uint32_t w;
  ASSERT_TRUE(dol.read_u32(0x80003120, &w));
  // Lookups walk sections in slot order, so at the shared address slot 0's word wins.
  EXPECT_EQ(w, 0x22222222u);
  ASSERT_TRUE(dol.read_u32(0x8000311C, &w));
  // 0x8000311C lies only in slot 1, so that section answers there.
  EXPECT_EQ(dol.section_at(0x8000311C, 4)->index, 1u);
}

TEST(DolBuilder, LayoutAndRoundTrip) {
  recomp::DolBuilder b;
  Bytes t0(4, 0xA1), t1(40, 0xB2), d0(7, 0xC3);
  b.add_text(0x80003100, t0);
  b.add_text(0x80004000, t1);
  b.add_data(0x80200000, d0);
  b.entry = 0x80003100;
  b.bss_address = 0x80300000;
  b.bss_size = 0x1234;
  const Bytes file = b.build();
  // Header 0x100, then t0 (4 bytes) at 0x100 padded to 0x120, t1 (40 bytes, ending at 0x148)
  // padded to 0x160, and d0 at 0x160: 0x167 bytes in all.
  ASSERT_EQ(file.size(), 0x160u + 7);  // the last section is not padded
  EXPECT_EQ(get(file, 0x00), 0x100u);
  EXPECT_EQ(get(file, 0x04), 0x120u);
  // Data slot 0 is header slot 7, so its offset, address and size words sit 0x1C into each table:
  // 0x1C, 0x64 and 0xAC.
  EXPECT_EQ(get(file, 0x1C), 0x160u);
  EXPECT_EQ(get(file, 0x48), 0x80003100u);
  EXPECT_EQ(get(file, 0x64), 0x80200000u);
  EXPECT_EQ(get(file, 0x90), 4u);
  EXPECT_EQ(get(file, 0x94), 40u);
  EXPECT_EQ(get(file, 0xAC), 7u);
  for (size_t i = 0x104; i < 0x120; ++i) ASSERT_EQ(file[i], 0) << i;  // padding
  // Header bytes after the entry word at 0xE0 stay zero up to the first section.
  for (size_t i = 0xE4; i < 0x100; ++i) ASSERT_EQ(file[i], 0) << i;

  recomp::Dol dol;
  std::string error;
  ASSERT_TRUE(dol.parse(file, &error)) << error;
  EXPECT_EQ(dol.entry, 0x80003100u);
  EXPECT_EQ(dol.bss_address, 0x80300000u);
  EXPECT_EQ(dol.bss_size, 0x1234u);
  ASSERT_EQ(dol.sections.size(), 3u);
  const Bytes* bodies[] = {&t0, &t1, &d0};
  const uint32_t addresses[] = {0x80003100, 0x80004000, 0x80200000};
  for (size_t i = 0; i < 3; ++i) {
    const recomp::DolSection& s = dol.sections[i];
    EXPECT_EQ(s.address, addresses[i]);
    EXPECT_EQ(s.is_text, i < 2);
    // The two text sections carry slot indices 0 and 1; the single data section is index 0 of its
    // kind.
    EXPECT_EQ(s.index, i < 2 ? i : 0);
    ASSERT_EQ(s.size, bodies[i]->size());
    EXPECT_EQ(Bytes(dol.data.begin() + s.offset, dol.data.begin() + s.offset + s.size), *bodies[i]);
  }
  EXPECT_EQ(b.build(), file);  // build leaves the builder as it was
}

TEST(DolBuilder, EmptySectionKeepsItsSlotEmpty) {
  recomp::DolBuilder b;
  b.add_text(0x80003100, {});
  b.add_text(0x80004000, Bytes(8, 1));
  const Bytes file = b.build();
  // The empty first text section leaves slot 0's offset, address and size all zero and takes no
  // file space, so the second text lands in slot 1 at 0x100 and the parser sees one section, index
  // 1.
  EXPECT_EQ(get(file, 0x00), 0u);
  EXPECT_EQ(get(file, 0x48), 0u);
  EXPECT_EQ(get(file, 0x90), 0u);
  EXPECT_EQ(get(file, 0x04), 0x100u);
  recomp::Dol dol;
  ASSERT_TRUE(dol.parse(file));
  ASSERT_EQ(dol.sections.size(), 1u);
  EXPECT_EQ(dol.sections[0].index, 1u);
}

TEST(DolBuilder, EveryPlaceFilled) {
  recomp::DolBuilder b;
  // Seven text and eleven data sections fill all 18 header slots; each body has its own length and
  // fill byte, so the checks below can tell them apart.
  for (uint32_t i = 0; i < 7; ++i) b.add_text(0x80003100 + 0x1000 * i, Bytes(5 + i, uint8_t(i)));
  for (uint32_t i = 0; i < 11; ++i) b.add_data(0x80100000 + 0x1000 * i, Bytes(3 + i, uint8_t(0x40 + i)));
  // Once the slots are full, a further add of either kind throws std::runtime_error whatever its
  // size.
  EXPECT_THROW(b.add_text(0x80010000, Bytes(4)), std::runtime_error);
  EXPECT_THROW(b.add_data(0x80010000, Bytes(4)), std::runtime_error);
  try {
    b.add_text(0, {});
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "too many text sections");
  }
  try {
    b.add_data(0, {});
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "too many data sections");
  }
  recomp::Dol dol;
  ASSERT_TRUE(dol.parse(b.build()));
  ASSERT_EQ(dol.sections.size(), 18u);
  for (size_t i = 0; i < 18; ++i) {
    const recomp::DolSection& s = dol.sections[i];
    // The builder starts each section body on a 32-byte boundary.
    EXPECT_EQ(s.offset % 32, 0u);
    const recomp::DolBuilder::Pending& p = i < 7 ? b.texts[i] : b.datas[i - 7];
    EXPECT_EQ(s.address, p.address);
    EXPECT_EQ(s.size, p.bytes.size());
    // Comparing each body's final byte catches a wrong offset or size even though the fill bytes
    // repeat within a body.
    EXPECT_EQ(dol.data_at(s.address, s.size)[s.size - 1], p.bytes.back());
  }
}

TEST(DolFile, LoadAndItsMessages) {
  testing_support::TempDir dir;
  const std::string good = os::utf8(dir / "main.dol");
  const std::string small = os::utf8(dir / "small.dol");
  const std::string missing = os::utf8(dir / "missing.dol");
  std::string error;

  const Bytes bytes = small_dol().bytes;
  // One file gets the full small_dol; the other gets only its first 100 bytes, less than a header.
  ASSERT_TRUE(recomp::write_file(good, bytes.data(), bytes.size(), &error)) << error;
  ASSERT_TRUE(recomp::write_file(small, bytes.data(), 100, &error)) << error;

  recomp::Dol dol;
  ASSERT_TRUE(dol.load(good, &error)) << error;
  EXPECT_EQ(dol.data, bytes);
  EXPECT_FALSE(dol.load(small, &error));
  // A parse failure during load is reported as the path, a colon, then the parser's message; a
  // file that cannot be opened gives cannot open followed by the path.
  EXPECT_EQ(error, small + ": file too small for a DOL header");
  EXPECT_FALSE(dol.load(missing, &error));
  EXPECT_EQ(error, "cannot open " + missing);

  Bytes read;
  // read_file accepts a null error pointer.
  EXPECT_FALSE(recomp::read_file(missing, &read, nullptr));
  const std::string nowhere = os::utf8(dir / "no" / "such" / "folder.dol");
  EXPECT_FALSE(recomp::write_file(nowhere, bytes.data(), bytes.size(), &error));
  EXPECT_EQ(error, "cannot write " + nowhere);

  // A write truncates what was there.
  ASSERT_TRUE(recomp::write_file(good, bytes.data(), 3, nullptr));
  // write_file replaced the 0x130-byte file with three bytes rather than overwriting in place.
  ASSERT_TRUE(recomp::read_file(good, &read, nullptr));
  EXPECT_EQ(read, Bytes(bytes.begin(), bytes.begin() + 3));
}

// A folder where a file is expected: seeking to its end reports an absurd
// size, so a reader that sizes its buffer by that would exhaust memory.
TEST(DolFile, TheRecompilersReadersRefuseAFolder) {
  testing_support::TempDir dir;
  const std::string folder = os::utf8(dir.path());
  const std::string refused = "cannot read " + folder;
  std::string error;
  // A preloaded one-byte buffer, which read_file must leave as it was when it refuses.
  Bytes read{1};
  EXPECT_FALSE(recomp::read_file(folder, &read, &error));
  EXPECT_EQ(error, refused);
  EXPECT_EQ(read, Bytes{1});
  recomp::Dol dol;
  EXPECT_FALSE(dol.load(folder, &error));
  EXPECT_EQ(error, refused);
  recomp::SymbolFile symbols;
  // SymbolFile reports the same message for a folder as read_file and Dol::load.
  EXPECT_FALSE(symbols.load(folder, &error));
  EXPECT_EQ(error, refused);
  recomp::Config config;
  EXPECT_FALSE(config.load(folder, &error));
  EXPECT_EQ(error, folder + ":0: File could not be opened for reading");
}

TEST(DolFile, NonAsciiPath) {
  testing_support::TempDir dir;
  // A folder name with non-ASCII UTF-8 bytes, built with os::utf8_path so the filesystem path and
  // the string given to write_file and load name the same place.
  const auto folder = dir.path() / os::utf8_path("Spiele-\xC3\xA9\xE6\x97\xA5");
  std::filesystem::create_directories(folder);
  const std::string path = os::utf8(folder / "main.dol");
  recomp::DolBuilder b;
  b.add_text(0x80003100, Bytes{0x4E, 0x80, 0x00, 0x20});
  const Bytes file = b.build();
  ASSERT_TRUE(recomp::write_file(path, file.data(), file.size(), nullptr));
  recomp::Dol dol;
  std::string error;
  ASSERT_TRUE(dol.load(path, &error)) << error;
  uint32_t w;
  ASSERT_TRUE(dol.read_u32(0x80003100, &w));
  // The word the builder placed at 0x80003100 reads back intact through the non-ASCII path.
  EXPECT_EQ(w, 0x4E800020u);
}

}  // namespace
