/*
 * Tests the SHA-1 hash and its hex form in several ways: against fixed known-answer vectors,
 * against the system's sha1sum on lengths near block and chunk boundaries, for incremental updates
 * split many ways, and for the digest of a DOL read back from raw and CISO images. The sha1sum
 * checks are compiled out on Windows and skipped when the tool is absent. They write files into a
 * temporary directory and compare the one-shot hash of the same bytes.
 */
#include "disc/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "disc/image.h"
#include "mkdisc.h"
#include "testing/testing.h"

namespace {

// Hex digest of a whole string from the one-shot hash; the other tests use it as their reference
// value.
std::string hex_of(const std::string& s) { return disc::to_hex(disc::sha1(s.data(), s.size())); }

#ifndef _WIN32
// sha1sum's digest of the file, or "" when it cannot be run.
std::string sha1sum(const std::filesystem::path& file) {
  // sha1sum prints the 40-character hex digest first, and only those characters are read.
  FILE* p = popen(("sha1sum '" + file.string() + "'").c_str(), "r");
  if (!p) return "";
  // The 41st zero byte ends the string after a full 40-character read.
  char out[41] = {};
  size_t n = std::fread(out, 1, 40, p);
  pclose(p);
  // Anything shorter than 40 characters, as when the command fails, comes back empty.
  return n == 40 ? std::string(out) : "";
}
#endif

TEST(Sha1, FipsVectors) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  // On failure the size is streamed rather than the message, so the million-byte case prints one
  // number.
  for (const Case& c : cases) EXPECT_EQ(hex_of(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha1, HexIsFortyLowerCaseDigits) {
  std::array<unsigned char, 20> d{};
  // Bytes step by 13 from 0xA0, so the first three are 0xA0, 0xAD and 0xBA, giving the expected
  // prefix; later bytes wrap past 0xFF and must still print as lower-case digits.
  for (int i = 0; i < 20; ++i) d[i] = static_cast<unsigned char>(i * 13 + 0xA0);
  std::string h = disc::to_hex(d);
  ASSERT_EQ(h.size(), 40u);
  EXPECT_EQ(h.substr(0, 6), "a0adba");
  for (char c : h) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << h;
}

// Lengths around the 64-byte block, the padding split at 56 and the image
// reader's 4 MiB preload chunk, checked against the system's sha1sum.
TEST(Sha1, MatchesSha1sumAroundBoundaries) {
#ifdef _WIN32
  GTEST_SKIP() << "sha1sum is checked in the Linux build";
#else
  if (std::system("command -v sha1sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "sha1sum is not installed";
  testing_support::TempDir dir("kw-sha1");
  // A fixed seed makes the data, and so any failure, repeatable.
  std::mt19937 rng(7);
  // One buffer sized for the longest case; each length hashes a prefix of it.
  std::string big(4u * 1024 * 1024 + 70, '\0');
  for (char& c : big) c = static_cast<char>(rng());
  std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4096};
  // 4u << 20 is 4 MiB; these lengths sit one below it, at it, one past it and 70 past it.
  for (size_t l : {size_t(4u << 20) - 1, size_t(4u << 20), size_t(4u << 20) + 1, size_t(4u << 20) + 70})
    lengths.push_back(l);
  for (size_t len : lengths) {
    std::string data = big.substr(0, len);
    auto file = dir / ("m" + std::to_string(len));
    ASSERT_TRUE(testing_support::write_file(file, data));
    EXPECT_EQ(hex_of(data), sha1sum(file)) << len << " bytes";
  }
#endif
}

// A message fed in pieces hashes like the whole: pieces that fill, straddle
// and skip past the 64-byte block, and empty ones.
TEST(Sha1, PiecesHashLikeTheWhole) {
  std::mt19937 rng(11);
  std::string msg(5000, '\0');
  for (char& c : msg) c = static_cast<char>(rng());
  // Every split sums to 5000. For example, {1, 63, 64, 0, 4872} fills the first block across two
  // updates, then feeds exactly one block and then an empty piece, and {55, 1, 8, ...} stops at
  // the padding split at 56 and then at the block end.
  const std::vector<std::vector<size_t>> splits = {
      {0, 5000}, {1, 63, 64, 0, 4872}, {55, 1, 8, 200, 4736}, {64, 64, 64, 4808}, {4999, 1}, {3, 3, 3, 4991}};
  for (const auto& split : splits) {
    disc::Sha1 s;
    size_t at = 0;
    for (size_t n : split) {
      s.update(msg.data() + at, n);
      at += n;
    }
    // A split that did not cover the whole message would compare the hashes of different inputs.
    ASSERT_EQ(at, msg.size());
    EXPECT_EQ(disc::to_hex(s.finish()), hex_of(msg)) << "split starting " << split[0];
  }
  // One-byte updates for zero bytes, and for lengths around the padding split and block end in the
  // first and second blocks.
  for (size_t len : {size_t(0), size_t(55), size_t(56), size_t(64), size_t(119), size_t(120)}) {
    disc::Sha1 s;
    for (size_t i = 0; i < len; ++i) s.update(msg.data() + i, 1);
    EXPECT_EQ(disc::to_hex(s.finish()), hex_of(msg.substr(0, len))) << len << " bytes one at a time";
  }
}

// dol_sha1 reads the image in pieces: DOLs ending on, just before and just
// after piece and block boundaries, from raw and CISO images, hash as
// sha1sum hashes the same bytes.
TEST(Sha1, DolFromTheImageMatchesSha1sum) {
#ifdef _WIN32
  GTEST_SKIP() << "sha1sum is checked in the Linux build";
#else
  if (std::system("command -v sha1sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "sha1sum is not installed";
  testing_support::TempDir dir("kw-dolsha1");
  std::mt19937 rng(3);
  // k is 256 KiB. The lengths sit on, just before and just past one multiple of it, and 63 or 65
  // bytes past larger multiples, so they also straddle a 64-byte block edge.
  const size_t k = 256u << 10;
  for (size_t length : {size_t(0x100 + 4), k - 1, k, k + 1, 2 * k + 63, 4 * k + 65, size_t(3u << 20) + 7}) {
    // The assert below proves that the DOL is 0x100 bytes longer than the body, so the smallest
    // case has a four-byte body.
    std::vector<unsigned char> body(length - 0x100);
    for (unsigned char& b : body) b = static_cast<unsigned char>(rng());
    mkdisc::Disc d;
    d.dol = mkdisc::simple_dol({{true, 0x80003100u, body}});
    ASSERT_EQ(d.dol.size(), length);
    auto dol = dir / "main.dol";
    ASSERT_TRUE(testing_support::write_file(dol, std::string(d.dol.begin(), d.dol.end())));
    // The reference comes from the standalone DOL file, so both image formats are checked against
    // the same bytes.
    std::string want = sha1sum(dol);
    ASSERT_EQ(want.size(), 40u);
    for (bool ciso : {false, true}) {
      std::string path = (dir / (ciso ? "d.ciso" : "d.iso")).string();
      // Each case rewrites the same two image paths, replacing the previous length's files.
      ASSERT_TRUE(ciso ? mkdisc::write_ciso(d, path, 0x8000) : mkdisc::write_raw(d, path));
      disc::Image image;
      ASSERT_TRUE(image.open(path));
      EXPECT_EQ(disc::dol_sha1(image), want) << length << " bytes, " << (ciso ? "ciso" : "raw");
    }
  }
#endif
}

}  // namespace
