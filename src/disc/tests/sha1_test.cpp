#include "disc/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

std::string hex_of(const std::string& s) { return disc::to_hex(disc::sha1(s.data(), s.size())); }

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
  for (const Case& c : cases) EXPECT_EQ(hex_of(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha1, HexIsFortyLowerCaseDigits) {
  std::array<unsigned char, 20> d{};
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
  std::mt19937 rng(7);
  std::string big(4u * 1024 * 1024 + 70, '\0');
  for (char& c : big) c = static_cast<char>(rng());
  std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4096};
  for (size_t l : {size_t(4u << 20) - 1, size_t(4u << 20), size_t(4u << 20) + 1, size_t(4u << 20) + 70})
    lengths.push_back(l);
  for (size_t len : lengths) {
    std::string data = big.substr(0, len);
    auto file = dir / ("m" + std::to_string(len));
    ASSERT_TRUE(testing_support::write_file(file, data));
    std::string cmd = "sha1sum '" + file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[41] = {};
    ASSERT_EQ(std::fread(out, 1, 40, p), 40u);
    pclose(p);
    EXPECT_EQ(hex_of(data), std::string(out)) << len << " bytes";
  }
#endif
}

}  // namespace
