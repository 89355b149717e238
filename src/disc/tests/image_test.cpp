/*
 * Checks disc::Image and the SHA-1 helpers against images built by mkdisc. The BothFormats suite
 * runs each case on a raw file and on a 2048-byte-block CISO file of the same disc. The other
 * tests write hand-made or damaged bytes to a temp directory and check how open, read, read_dol,
 * find_file and read_file answer. RawDisc and open_bytes give each hostile case a fresh copy of
 * the sample disc, so no damage leaks into the next case. The last test compares the extracted DOL
 * with a byte range cut out by an external tool, and its digest with sha1sum's.
 */
#include "disc/image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "disc/sha1.h"
#include "mkdisc.h"
#include "testing/testing.h"

namespace {

using testing_support::TempDir;
using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Stores v big-endian, the byte order in which the tests here write every disc field.
void put32(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = uint8_t(v >> 24);
  (*b)[at + 1] = uint8_t(v >> 16);
  (*b)[at + 2] = uint8_t(v >> 8);
  (*b)[at + 3] = uint8_t(v);
}

bool save(const std::filesystem::path& p, const Bytes& b) { return testing_support::write_file(p, str(b)); }

// A small disc with folders, files in several blocks and a two-section DOL.
mkdisc::Disc sample_disc() {
  mkdisc::Disc d;
  d.id = "GQXJ3K";
  d.name = "Goalrush 4 Ver.Ostra";
  d.dol = mkdisc::simple_dol({});
  d.files.push_back({"opening.bnr", bytes_of("banner")});
  d.files.push_back({"aramdata/aramdata.bin", Bytes(5000, 0x5A)});
  d.files.push_back({"excel/tables/personal_data.tbb", bytes_of("players")});
  d.files.push_back({"excel/readme.txt", bytes_of("hello")});
  d.folders.push_back("empty");
  return d;
}

struct Format {
  const char* name;
  bool ciso;
};

class BothFormats : public ::testing::TestWithParam<Format> {
 protected:
  // Writes the disc in the format of the current parameter; a failed write is recorded, and the
  // path is still returned, so the test goes on and fails at open.
  std::string make(const mkdisc::Disc& d) {
    std::string p = (dir / (GetParam().ciso ? "disc.ciso" : "disc.iso")).string();
    std::string error;
    bool ok = GetParam().ciso ? mkdisc::write_ciso(d, p, 2048, &error) : mkdisc::write_raw(d, p, &error);
    EXPECT_TRUE(ok) << error;
    return p;
  }
  TempDir dir{"kw-disc"};
};

TEST_P(BothFormats, OpensFindsFilesAndExtractsTheDol) {
  mkdisc::Disc d = sample_disc();
  std::string p = make(d);
  disc::Image image;
  std::string error;
  ASSERT_TRUE(image.open(p, &error)) << error;
  EXPECT_EQ(image.game_id, "GQXJ3K");
  EXPECT_EQ(image.path, p);
  EXPECT_EQ(image.block_size != 0, GetParam().ciso);
  for (const mkdisc::File& f : d.files) {
    Bytes got;
    EXPECT_TRUE(image.read_file(f.path, &got)) << f.path;
    EXPECT_EQ(got, f.data) << f.path;
  }
  Bytes dol{1, 2, 3};  // replaced, not appended to
  ASSERT_TRUE(image.read_dol(&dol));
  EXPECT_EQ(dol, d.dol);
  EXPECT_EQ(disc::dol_sha1(image), disc::to_hex(disc::sha1(d.dol.data(), d.dol.size())));
  char name[64] = {};
  // Reading 63 bytes leaves name[63] at zero, so the field compares as a terminated string.
  ASSERT_TRUE(image.read(0x20, name, 63));
  EXPECT_STREQ(name, "Goalrush 4 Ver.Ostra");
  // The header word whose damage makes open refuse the file (see the nomagic case below).
  EXPECT_EQ(image.read_u32(0x1C), 0xC2339F3Du);
}

TEST_P(BothFormats, FindFileFollowsTheTableStrictly) {
  mkdisc::Disc d = sample_disc();
  // A file named like an existing folder comes later in the table: unreachable.
  d.files.push_back({"excel", bytes_of("shadowed")});
  // A second readme.txt at the top level, so the lookup must respect which folder an entry lies
  // in.
  d.files.push_back({"readme.txt", bytes_of("top")});
  std::string p = make(d);
  disc::Image image;
  ASSERT_TRUE(image.open(p));
  struct Case {
    const char* path;
    bool found;
  } cases[] = {
      {"excel/tables/personal_data.tbb", true},
      {"excel/readme.txt", true},
      {"readme.txt", true},          // the top-level one, not the one in excel/
      {"opening.bnr/x", false},      // a file used as a folder
      {"excel", false},              // a folder as the last component; the file of that name is shadowed
      {"empty", false},
      {"excel/", false},
      {"EXCEL/readme.txt", false},   // names are case-sensitive
      {"personal_data.tbb", false},  // only inside its folder
      {"tables/personal_data.tbb", false},
      {"", false},
      {"excel//readme.txt", false},
  };
  for (const Case& c : cases) {
    unsigned long long offset = 0;
    unsigned int size = 0;
    // Only the found flag is compared; offset and size may be written even when the lookup fails.
    EXPECT_EQ(image.find_file(c.path, &offset, &size), c.found) << c.path;
  }
  Bytes top;
  ASSERT_TRUE(image.read_file("readme.txt", &top));
  EXPECT_EQ(str(top), "top");
}

TEST_P(BothFormats, SetGameIdAndOverlaysShowInReads) {
  std::string p = make(sample_disc());
  disc::Image image;
  ASSERT_TRUE(image.open(p));
  // Only the ID bytes change in reads: the word at 0x1C still reads as before, and a read starting
  // at byte 3 sees the tail of the new ID.
  image.set_game_id("GQXE01");
  unsigned char head[32];
  ASSERT_TRUE(image.read(0, head, 32));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 6), "GQXE01");
  EXPECT_EQ(head[0x1C], 0xC2);
  unsigned char mid[4];
  ASSERT_TRUE(image.read(3, mid, 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mid), 3), "E01");

  // Overlays: later ones win, and they may reach past the end of the image.
  image.overlay(0x100, {1, 2, 3, 4});
  // Overlaps the middle of the first overlay: byte 0x102 reads 9, and its neighbours still come
  // from the first overlay.
  image.overlay(0x102, {9});
  unsigned char b[4];
  ASSERT_TRUE(image.read(0x100, b, 4));
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 9, 4}));
  unsigned long long end = image.size;
  // Without an overlay, a read that starts at the end fails.
  ASSERT_FALSE(image.read(end, b, 4));
  image.overlay(end, {7, 7, 7, 7});
  // Starts one byte before the end: b[0] is image data and b[1..3] come from the overlay past the
  // end, so the read succeeds.
  ASSERT_TRUE(image.read(end - 1, b, 4));
  EXPECT_EQ(b[1], 7);
}

TEST_P(BothFormats, PreloadedAndConcurrentReadsAgree) {
  mkdisc::Disc d = sample_disc();
  d.min_size = 9u << 20;  // more than two preload chunks
  std::string p = make(d);
  disc::Image image;
  ASSERT_TRUE(image.open(p));
  image.preload();  // does nothing for a CISO image
  std::vector<std::thread> readers;
  std::atomic<int> bad{0};
  // Four threads each read the file and the last 16 bytes 200 times; every failure or mismatch is
  // counted in bad, which is atomic because all threads share it.
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        Bytes got;
        if (!image.read_file("aramdata/aramdata.bin", &got) || got != Bytes(5000, 0x5A)) ++bad;
        unsigned char tail[16];
        if (!image.read(image.size - 16, tail, 16)) ++bad;
      }
    });
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

// Names the instances raw and ciso after the parameter's name field.
INSTANTIATE_TEST_SUITE_P(Disc, BothFormats, ::testing::Values(Format{"raw", false}, Format{"ciso", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiscRead, RangesPastTheEndAndUnstoredBlocks) {
  TempDir dir("kw-disc");
  mkdisc::Disc d = sample_disc();
  // 64 blocks of 2048 bytes, which leaves room for all-zero blocks that the CISO does not store.
  d.min_size = 64 * 2048;
  Bytes raw;
  ASSERT_TRUE(mkdisc::raw_image(d, &raw));
  raw.back() = 0xEE;  // keeps the last block stored
  Bytes ciso = mkdisc::ciso_from_raw(raw, 2048);
  ASSERT_LT(ciso.size(), raw.size());  // zero blocks are left out
  ASSERT_TRUE(save(dir / "d.ciso", ciso));
  ASSERT_TRUE(save(dir / "d.iso", raw));
  for (const char* name : {"d.iso", "d.ciso"}) {
    disc::Image image;
    ASSERT_TRUE(image.open((dir / name).string())) << name;
    EXPECT_EQ(image.size, raw.size());
    unsigned char buf[8];
    std::memset(buf, 0xCC, 8);
    // Four bytes lie inside the image and four past it: the first four come back as data and the
    // rest as zeros, and the result is false.
    EXPECT_FALSE(image.read(image.size - 4, buf, 8)) << name;
    EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{0, 0, 0, 0xEE, 0, 0, 0, 0})) << name;
    std::memset(buf, 0xCC, 8);
    // Unstored blocks read as zeros and count as a successful read.
    EXPECT_TRUE(image.read(40 * 2048, buf, 8)) << name;  // an unstored block
    EXPECT_EQ(Bytes(buf, buf + 8), Bytes(8, 0)) << name;
    // Offset plus size passes 2^64; the read is expected to fail rather than wrap to a small
    // offset.
    EXPECT_FALSE(image.read(~0ull - 2, buf, 8)) << name;  // the range wraps
  }
}

// A CISO file: header, block map and data.
Bytes ciso_file(uint32_t block_size, const std::vector<int>& stored, const Bytes& first_block) {
  // The header takes the first 0x8000 bytes: the magic, the block size little-endian at byte 4,
  // and a one-byte stored flag per block from byte 8 on.
  Bytes out(0x8000, 0);
  std::memcpy(out.data(), "CISO", 4);
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(block_size >> (8 * i));
  for (int k : stored) out[8 + k] = 1;
  Bytes block = first_block;
  block.resize(block_size, 0);
  // Each stored block gets the same data: first_block padded with zeros to block_size.
  for (size_t i = 0; i < stored.size(); ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

Bytes disc_header() {
  Bytes h(32, 0);
  std::memcpy(h.data(), "GQXJ3K", 6);
  // Zeroing one byte of this word (the nomagic case) makes open refuse the file as not a disc
  // image.
  h[0x1C] = 0xC2, h[0x1D] = 0x33, h[0x1E] = 0x9F, h[0x1F] = 0x3D;
  return h;
}

TEST(DiscOpen, ReportsEachReason) {
  TempDir dir("kw-disc");
  Bytes header = disc_header();
  // Two stored blocks, with the last byte removed, so the data of the second block is one byte
  // short.
  Bytes cut = ciso_file(2048, {0, 1}, header);
  cut.pop_back();
  Bytes exact = ciso_file(2048, {0, 1}, header);
  Bytes no_magic = header;
  no_magic[0x1F] = 0;
  Bytes big_block(0x8000, 0);  // 64 MiB block size passes the size test, then has no blocks
  std::memcpy(big_block.data(), "CISO", 4);
  // Byte 7 is the top byte of the little-endian block size: 0x04 << 24 is 64 MiB.
  big_block[7] = 0x04;
  struct Case {
    const char* name;
    Bytes data;
    const char* reason;  // null: opens
  } cases[] = {
      {"raw32", header, nullptr},
      {"raw31", Bytes(header.begin(), header.end() - 1), "too small for a disc header"},
      {"empty", {}, "too small for a disc header"},
      {"nomagic", no_magic, "not a GameCube/Triforce disc image"},
      {"bs1024", ciso_file(1024, {0}, header), "not a valid .ciso image"},
      {"bs3000", ciso_file(3000, {0}, header), "not a valid .ciso image"},
      {"bs128m", Bytes(ciso_file(2048, {}, {}).size()), nullptr},  // filled below
      {"bs64m", big_block, "too small for a disc header"},
      {"bs2048", ciso_file(2048, {0}, header), nullptr},
      {"nomap", Bytes{'C', 'I', 'S', 'O', 0, 8, 0, 0, 1, 1}, "not a valid .ciso image"},
      {"nostored", ciso_file(2048, {}, header), "too small for a disc header"},
      {"cut", cut, "the .ciso image is cut short"},
      {"exact", exact, nullptr},
  };
  // bs128m: byte 7 becomes 0x08, so the block size is 0x08000000, which is 128 MiB, and open
  // refuses it as not a valid CISO.
  cases[6].data = ciso_file(2048, {0}, header);
  cases[6].data[4] = 0, cases[6].data[5] = 0, cases[6].data[6] = 0, cases[6].data[7] = 0x08;
  cases[6].reason = "not a valid .ciso image";
  for (const Case& c : cases) {
    std::string p = (dir / c.name).string();
    ASSERT_TRUE(save(p, c.data));
    disc::Image image;
    // A sentinel: on failure the whole text has to become "PATH: REASON", and the check shows
    // whether it was left alone.
    std::string error = "untouched";
    bool ok = image.open(p, &error);
    if (!c.reason) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(image.game_id, "GQXJ3K") << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(error, p + ": " + c.reason) << c.name;
      // A failed open has to leave the image closed.
      EXPECT_EQ(image.file, nullptr) << c.name;
    }
  }
  disc::Image missing;
  std::string error;
  EXPECT_FALSE(missing.open((dir / "none.iso").string(), &error));
  EXPECT_EQ(error, (dir / "none.iso").string() + ": cannot open");
}

// The raw bytes of the sample disc, to be damaged by each test.
struct RawDisc {
  mkdisc::Layout layout;
  Bytes raw;
  RawDisc() {
    mkdisc::Disc d = sample_disc();
    EXPECT_TRUE(mkdisc::layout(d, &layout));
    EXPECT_TRUE(mkdisc::raw_image(d, &raw));
  }
  // Table entries are 12 bytes each, counted from the start of the file table.
  size_t entry_at(size_t i) const { return size_t(layout.fst_offset + 12 * i); }
  // The byte offset of the table entry with this name.
  size_t entry(const char* name) const {
    size_t base = size_t(layout.fst_offset);
    // The third word of the root entry is the entry count.
    size_t count = size_t(raw[entry_at(0) + 8]) << 24 | size_t(raw[entry_at(0) + 9]) << 16 | size_t(raw[entry_at(0) + 10]) << 8 | raw[entry_at(0) + 11];
    for (size_t i = 1; i < count; ++i) {
      size_t at = entry_at(i);
      // Names lie in a string table right after the count entries; the low 24 bits of an entry's
      // first word give the name's offset in it.
      size_t name_at = base + count * 12 + (size_t(raw[at + 1]) << 16 | size_t(raw[at + 2]) << 8 | raw[at + 3]);
      if (std::strcmp(reinterpret_cast<const char*>(raw.data()) + name_at, name) == 0) return at;
    }
    ADD_FAILURE() << "no entry " << name;
    // Falls back to the root entry, so the test can go on after reporting the failure.
    return entry_at(0);
  }
};

// Saves the bytes (extended sparsely to at least min_size) and opens them.
bool open_bytes(const TempDir& dir, const Bytes& b, disc::Image* image, uint64_t min_size = 0) {
  std::string p = (dir / "hostile.iso").string();
  if (!save(p, b)) return false;
  std::error_code ec;
  // The added length reads as zeros; ec stays clear when no resize is needed.
  if (min_size > b.size()) std::filesystem::resize_file(p, min_size, ec);
  return !ec && image->open(p);
}

TEST(DiscHostile, BadDolHeadersAreRefused) {
  TempDir dir("kw-disc");
  struct Case {
    const char* what;
    uint32_t slot_offset, slot_size;  // written into text slot 1
    bool ok;
  } cases[] = {
      {"ends at 32 MiB", 0x100, 0x2000000 - 0x100, true},
      {"ends one past 32 MiB", 0x100, 0x2000000 - 0xFF, false},
      {"starts inside the header", 0xFF, 0x10, false},
      {"empty slot anywhere", 0x10, 0, true},
      {"wraps 32 bits", 0xFFFFFF00u, 0x200, false},
      {"huge size", 0x100, 0xFFFFFFFFu, false},
  };
  // Each case patches text slot 1 in a fresh copy: its offset word at dol+4 and its size word at
  // dol+0x94.
  for (const Case& c : cases) {
    RawDisc r;
    size_t dol = size_t(r.layout.dol_offset);
    put32(&r.raw, dol + 4, c.slot_offset);
    put32(&r.raw, dol + 0x90 + 4, c.slot_size);
    disc::Image image;
    // The file is grown to dol + 32 MiB, so a section ending at 0x100 + 0x1FFFF00 = 0x2000000 lies
    // within the image; the next case ends at 0x2000001 and is refused.
    ASSERT_TRUE(open_bytes(dir, r.raw, &image, dol + 0x2000000)) << c.what;
    Bytes out;
    EXPECT_EQ(image.read_dol(&out), c.ok) << c.what;
    if (c.ok) {
      EXPECT_GE(out.size(), 0x100u);
    }
  }
  // A DOL offset of 0, or at or past the end of the image.
  for (uint32_t dol : {0u, 0xFFFFFFFFu}) {
    RawDisc r;
    put32(&r.raw, 0x420, dol);
    disc::Image image;
    ASSERT_TRUE(open_bytes(dir, r.raw, &image));
    Bytes out;
    EXPECT_FALSE(image.read_dol(&out));
    // dol_sha1 reports the same failure as an empty string.
    EXPECT_EQ(disc::dol_sha1(image), "");
  }
  // A section that lies past the end of the image.
  RawDisc r;
  // Makes text slot 0 1 MiB long, which carries its end past the end of the small sample image.
  put32(&r.raw, size_t(r.layout.dol_offset) + 0x90, 0x100000);
  disc::Image image;
  ASSERT_TRUE(open_bytes(dir, r.raw, &image));
  Bytes out;
  EXPECT_FALSE(image.read_dol(&out));
}

TEST(DiscHostile, BadFileTablesAreRefused) {
  TempDir dir("kw-disc");
  // Builds a damage that rewrites the file table's offset and size words in the disc header, at
  // 0x424 and 0x428.
  auto fst_field = [](uint32_t offset, uint32_t size) {
    return [=](RawDisc* r) {
      put32(&r->raw, 0x424, offset);
      put32(&r->raw, 0x428, size);
    };
  };
  struct Case {
    const char* what;
    std::function<void(RawDisc*)> damage;
    const char* path;
    bool found;
  } cases[] = {
      {"intact", [](RawDisc*) {}, "excel/readme.txt", true},
      {"offset 0", fst_field(0, 0x100), "opening.bnr", false},
      {"size below one entry", [](RawDisc* r) { put32(&r->raw, 0x428, 11); }, "opening.bnr", false},
      {"table wraps 32 bits", fst_field(0xFFFFFFF0u, 0x20), "opening.bnr", false},
      {"table past the end", [](RawDisc* r) { put32(&r->raw, 0x428, uint32_t(r->raw.size())); }, "opening.bnr", false},
      {"huge table", fst_field(0x100, 0xF0000000u), "opening.bnr", false},
      {"no entries", [](RawDisc* r) { put32(&r->raw, r->entry_at(0) + 8, 0); }, "opening.bnr", false},
      {"more entries than fit", [](RawDisc* r) { put32(&r->raw, r->entry_at(0) + 8, 0x10000000u); }, "opening.bnr", false},
      {"name past the table", [](RawDisc* r) { put32(&r->raw, r->entry("opening.bnr"), 0x00FFFFFF); }, "opening.bnr", false},
      {"folder pointing back", [](RawDisc* r) { put32(&r->raw, r->entry("excel") + 8, 0); }, "excel/readme.txt", false},
      {"folder pointing at itself", [](RawDisc* r) { put32(&r->raw, r->entry("aramdata") + 8, 2); }, "excel/readme.txt", true},
      {"folder reaching past the table", [](RawDisc* r) { put32(&r->raw, r->entry("excel") + 8, 0xFFFFFFFFu); }, "excel/readme.txt", true},
      // An empty folder that claims every later entry hides them from the top level.
      {"folder swallowing its siblings", [](RawDisc* r) { put32(&r->raw, r->entry("empty") + 8, 0xFFFFFFFFu); }, "opening.bnr", false},
      {"file data wraps 32 bits", [](RawDisc* r) {
         // Offset 0xFFFFFFF0 plus size 0x100 passes 2^32; summed in 64 bits, the end lies far past
         // the image, so the file is refused.
         put32(&r->raw, r->entry("opening.bnr") + 4, 0xFFFFFFF0u);
         put32(&r->raw, r->entry("opening.bnr") + 8, 0x100);
       }, "opening.bnr", false},
  };
  // The cases marked found show which damages the lookup survives: a folder pointing at itself or
  // past the table still leaves excel/readme.txt reachable.
  for (const Case& c : cases) {
    RawDisc r;
    // Each case damages its own fresh copy, and find_file and read_file have to agree on the found
    // flag.
    c.damage(&r);
    disc::Image image;
    ASSERT_TRUE(open_bytes(dir, r.raw, &image)) << c.what;
    unsigned long long offset = 0;
    unsigned int size = 0;
    EXPECT_EQ(image.find_file(c.path, &offset, &size), c.found) << c.what;
    Bytes out;
    EXPECT_EQ(image.read_file(c.path, &out), c.found) << c.what;
  }
}

TEST(DiscHostile, FileEndingPastTheImageIsFoundButRefused) {
  TempDir dir("kw-disc");
  RawDisc r;
  // The size word of opening.bnr becomes the whole image size, so its data, which starts past the
  // header, ends beyond the image.
  put32(&r.raw, r.entry("opening.bnr") + 8, uint32_t(r.raw.size()));  // now too long
  disc::Image image;
  ASSERT_TRUE(open_bytes(dir, r.raw, &image));
  unsigned long long offset = 0;
  unsigned int size = 0;
  EXPECT_FALSE(image.find_file("opening.bnr", &offset, &size));
  // The entry's fields still come back, so a caller can see what was refused.
  EXPECT_EQ(offset, r.layout.file_offsets[0]);
  EXPECT_EQ(size, r.raw.size());
}

// The extracted main.dol equals the same byte range cut out by dd, and its
// digest equals sha1sum's.
TEST(DiscCrossCheck, DolMatchesDdAndSha1sum) {
#ifdef _WIN32
  GTEST_SKIP() << "dd and sha1sum are checked in the Linux build";
#else
  if (std::system("command -v dd >/dev/null 2>&1 && command -v sha1sum >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dd or sha1sum is not installed";
  TempDir dir("kw-disc");
  mkdisc::Disc d = sample_disc();
  std::vector<mkdisc::Section> sections;
  // Three text sections and one data section of uneven lengths (1000, 1077, 1154 and 4099 bytes),
  // so the section ends fall on no round size.
  for (int i = 0; i < 3; ++i) sections.push_back({true, 0x80003100u + 0x10000u * i, Bytes(1000 + 77 * i, uint8_t(i + 1))});
  sections.push_back({false, 0x80100000u, Bytes(4099, 0xAB)});
  d.dol = mkdisc::simple_dol(sections);
  mkdisc::Layout l;
  ASSERT_TRUE(mkdisc::layout(d, &l));
  std::string iso = (dir / "d.iso").string();
  ASSERT_TRUE(mkdisc::write_raw(d, iso));
  disc::Image image;
  ASSERT_TRUE(image.open(iso));
  Bytes dol;
  ASSERT_TRUE(image.read_dol(&dol));
  std::string cut = (dir / "cut.dol").string();
  // Cuts exactly dol.size() bytes at the DOL's offset, one byte per block; the paths are
  // single-quoted for the shell.
  std::string cmd = "dd if='" + iso + "' of='" + cut + "' bs=1 skip=" + std::to_string(l.dol_offset) +
                    " count=" + std::to_string(dol.size()) + " status=none";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(str(dol), testing_support::read_file(cut));
  EXPECT_EQ(dol, d.dol);
  FILE* p = popen(("sha1sum '" + cut + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[41] = {};
  // sha1sum prints the 40 hex digits first; out has a 41st zero byte, so it compares as a string.
  ASSERT_EQ(std::fread(out, 1, 40, p), 40u);
  pclose(p);
  EXPECT_EQ(disc::dol_sha1(image), out);
#endif
}

}  // namespace
