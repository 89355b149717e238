// Damaged images, by the thousand: nothing in them may crash the reader,
// hang it or make it read or allocate beyond the image.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "disc/image.h"
#include "disc/sha1.h"
#include "mkdisc.h"
#include "testing/testing.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds the raw seed and fills layout with where its DOL and file table lie, so that the edits
// can aim at them.
Bytes seed_raw(mkdisc::Layout* layout) {
  mkdisc::Disc d;
  d.id = "GQXJ3K";
  d.name = "Goalrush 4";
  d.dol = mkdisc::simple_dol({});
  d.files.push_back({"a/b/c.bin", Bytes(3000, 1)});
  d.files.push_back({"a/d.bin", Bytes(10, 2)});
  d.files.push_back({"e.bin", Bytes(100, 3)});
  EXPECT_TRUE(mkdisc::layout(d, layout));
  Bytes raw;
  EXPECT_TRUE(mkdisc::raw_image(d, &raw));
  return raw;
}

TEST(DiscFuzz, MutatedImagesAreReadSafely) {
  testing_support::TempDir dir("kw-fuzz");
  mkdisc::Layout l;
  Bytes raw = seed_raw(&l);
  Bytes ciso = mkdisc::ciso_from_raw(raw, 2048);
  // Where the fields that steer the reader lie, in each seed.
  struct Seed {
    const Bytes* bytes;
    // Start and length pairs: edits land only inside these ranges, so most of them hit the header,
    // the DOL header, the file table or the CISO map.
    std::vector<std::pair<size_t, size_t>> hot;
  } seeds[] = {
      {&raw, {{0, 0x440}, {size_t(l.dol_offset), 0x100}, {size_t(l.fst_offset), size_t(l.fst_size)}}},
      {&ciso, {{0, 16}, {8, 64}, {0x8000, 0x440}}},
  };
  // Values for whole-word edits: zero, small counts, the sign and wrap edges, the image size and
  // one below it, and the 32 MiB DOL limit and one below it.
  const uint32_t words[] = {0, 1, 11, 12, 0xFF, 0x100, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu,
                            uint32_t(raw.size()), uint32_t(raw.size() - 1), 0x2000000, 0x01FFFFFF};
  const char* paths[] = {"a/b/c.bin", "a/d.bin", "e.bin", "a", "a/b", "x/y/z", "a/b/c.bin/d"};
  std::mt19937 rng(12345);
  auto start = std::chrono::steady_clock::now();
  std::string file = (dir / "m.img").string();
  int runs = 0;
  // Stops at 4000 runs or 4 seconds, whichever comes first; the last check needs more than 100
  // runs.
  for (; runs < 4000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4); ++runs) {
    const Seed& s = seeds[runs % 2];
    Bytes m = *s.bytes;
    int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      const auto& [at, len] = s.hot[rng() % s.hot.size()];
      size_t pos = at + rng() % len;
      // An edit whose four-byte word would pass the end of the image is skipped, so a word edit
      // never writes out of range.
      if (pos + 4 > m.size()) continue;
      switch (rng() % 3) {
        case 0: m[pos] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: m[pos] = uint8_t(rng()); break;
        default: {
          uint32_t w = words[rng() % (sizeof words / sizeof *words)];
          pos &= ~size_t(3);
          for (int i = 0; i < 4; ++i) m[pos + i] = uint8_t(w >> (24 - 8 * i));
        }
      }
    }
    // In one run out of eight, the image is also cut to a random shorter length, which may be
    // zero.
    if (rng() % 8 == 0) m.resize(rng() % m.size());
    ASSERT_TRUE(testing_support::write_file(file, std::string(m.begin(), m.end())));

    disc::Image image;
    if (!image.open(file)) continue;
    Bytes out;
    if (image.read_dol(&out)) {
      EXPECT_LE(out.size(), disc::Image::kMaxDolSize);
    }
    disc::dol_sha1(image);
    for (const char* p : paths) {
      if (image.read_file(p, &out)) {
        EXPECT_LE(out.size(), image.size);
      }
    }
    unsigned char buf[64];
    // Reads at offsets up to 64 bytes past the end, and read_u32 near the top of the 64-bit range,
    // where offset plus size wraps.
    image.read(rng() % (image.size + 64), buf, sizeof buf);
    image.read_u32(~0ull - 1);
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
