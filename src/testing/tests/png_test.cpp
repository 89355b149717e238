/*
 * Tests the PNG encoder and the two checksums it uses. crc32 and adler32 are checked against known
 * values, resumed sums and a direct Adler-32 loop. An encoded image is then walked chunk by chunk,
 * and its IDAT payload is parsed as zlib stored blocks to rebuild the filtered rows. A Python
 * script finally decodes a written file with zlib. be32 reads the big-endian length, CRC and Adler
 * fields for both walks.
 */
#include "testing/png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/testing.h"

using namespace testing_support;

namespace {

// Casting each char through uint8_t before widening keeps bytes above 0x7F from sign-extending
// into the high bits.
uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint32_t(uint8_t(s[at + 3]));
}

TEST(Png, ChecksumsMatchTheirStandardCheckValues) {
  EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32("", 0), 0u);
  EXPECT_EQ(adler32("Wikipedia", 9), 0x11E60398u);
  EXPECT_EQ(adler32("", 0), 1u);
  // Running sums continue where they stopped.
  EXPECT_EQ(crc32("6789", 4, crc32("12345", 5)), 0xCBF43926u);
  EXPECT_EQ(adler32("pedia", 5, adler32("Wiki", 4)), 0x11E60398u);
  // Adler-32 wraps at 65521 on long input.
  std::string ones(100000, '\xFF');
  // The reference sums reduce modulo 65521 after every byte; 100000 bytes of 255 pass the modulus
  // many times, so a late or missing reduction shows.
  uint32_t a = 1, b = 0;
  for (unsigned char c : ones) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(adler32(ones.data(), ones.size()), b << 16 | a);
}

TEST(Png, ChunksAreWellFormedAndStoredBlocksSplitAt64K) {
  // 200 x 100 RGBA is 80,100 bytes of rows with filters: two stored blocks.
  Image img{200, 100, std::vector<uint8_t>(200 * 100 * 4)};
  // i * 7 wraps in uint8_t, so neighbouring bytes differ.
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = uint8_t(i * 7);
  const std::string png = encode_png(img);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  size_t at = 8;
  std::vector<std::string> types;
  std::string idat;
  while (at < png.size()) {
    const uint32_t len = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    types.push_back(type);
    // A chunk's CRC covers its type and data (len + 4 bytes) but not its length field.
    EXPECT_EQ(be32(png, at + 8 + len), crc32(png.data() + at + 4, len + 4)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(be32(png, at + 8), 200u);
      EXPECT_EQ(be32(png, at + 12), 100u);
      EXPECT_EQ(png[at + 16], 8);
      EXPECT_EQ(png[at + 17], 6);
    }
    if (type == "IDAT") idat = png.substr(at + 8, len);
    // 12 is the length, type and CRC fields around the data.
    at += 12 + len;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Walk the stored blocks and rebuild the rows.
  ASSERT_GE(idat.size(), 6u);
  EXPECT_EQ(uint8_t(idat[0]), 0x78);
  // A zlib header's two bytes, read as a big-endian number, must be a multiple of 31.
  EXPECT_EQ((uint8_t(idat[0]) * 256 + uint8_t(idat[1])) % 31, 0);
  std::string raw;
  size_t p = 2;
  int blocks = 0;
  for (bool last = false; !last;) {
    // Bit 0 of a block header marks the last block; the loop stops after it.
    last = idat[p] & 1;
    // LEN and NLEN are little-endian, and NLEN must be LEN's one's complement.
    const uint16_t n = uint16_t(uint8_t(idat[p + 1]) | uint8_t(idat[p + 2]) << 8);
    const uint16_t nn = uint16_t(uint8_t(idat[p + 3]) | uint8_t(idat[p + 4]) << 8);
    EXPECT_EQ(uint16_t(~n), nn);
    raw += idat.substr(p + 5, n);
    p += 5 + n;
    ++blocks;
  }
  EXPECT_EQ(blocks, 2);
  // The Adler-32 of the rebuilt rows follows the last block, big-endian.
  EXPECT_EQ(be32(idat, p), adler32(raw.data(), raw.size()));
  ASSERT_EQ(raw.size(), size_t(100) * (1 + 800));
  for (int y = 0; y < 100; ++y) {
    EXPECT_EQ(raw[size_t(y) * 801], 0);
    EXPECT_EQ(raw.compare(size_t(y) * 801 + 1, 800, reinterpret_cast<const char*>(&img.rgba[size_t(y) * 800]), 800), 0);
  }
  // Pixel 1 of row 0 is bytes 4 to 7, i * 7 giving 28, 35, 42 and 49, packed with the first byte
  // lowest.
  EXPECT_EQ(img.pixel(1, 0), uint32_t(uint8_t(28)) | uint32_t(uint8_t(35)) << 8 | uint32_t(uint8_t(42)) << 16 |
                                 uint32_t(uint8_t(49)) << 24);
  EXPECT_EQ(img.pixel(200, 0), 0u);  // outside
}

TEST(Png, AReferenceDecoderReadsTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the reference decoder is Debian's Python";
#endif
  TempDir dir;
  // Two rows of 3 RGBA pixels: 12 bytes each, which the script expects back with a 0 filter byte
  // in front of each.
  Image img{3, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  ASSERT_TRUE(write_png(dir / "t.png", img));
  // zlib decompresses the image data and checks the Adler-32; the rows come back.
  const std::string script = dir.path().string() + "/check.py";
  write_file(script,
             "import sys, struct, zlib\n"
             "d = open(sys.argv[1], 'rb').read()\n"
             "i, idat = 8, b''\n"
             "while i < len(d):\n"
             "    n = struct.unpack('>I', d[i:i+4])[0]\n"
             "    t = d[i+4:i+8]\n"
             "    assert zlib.crc32(d[i+4:i+8+n]) == struct.unpack('>I', d[i+8+n:i+12+n])[0]\n"
             "    if t == b'IDAT': idat += d[i+8:i+8+n]\n"
             "    i += 12 + n\n"
             "raw = zlib.decompress(idat)\n"
             "assert raw == bytes([0,255,0,0,255,0,255,0,255,0,0,255,255,0,1,2,3,4,5,6,7,8,9,10,11,12]), raw\n");
  const std::string cmd = "/usr/bin/python3 " + script + " " + (dir / "t.png").string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // An empty image, and a 2 x 2 image given 3 of its 16 bytes, both encode to nothing.
  EXPECT_TRUE(encode_png(Image{}).empty());
  EXPECT_TRUE(encode_png(Image{2, 2, std::vector<uint8_t>(3)}).empty());
}

}  // namespace
