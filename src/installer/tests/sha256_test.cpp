/*
 * Checks installer::Sha256 and sha256_file against fixed digests. The digest helper hashes a whole
 * string in one update and reads hex(). The split test shows that feeding the same bytes in pieces
 * of any size gives the same result. The file test covers a file needing several reads, an empty
 * file, and a missing file, which yields an empty string.
 */
#include "installer/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "os/text.h"
#include "testing/testing.h"

using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Makes a single update call with the whole text, then hex(). Every other test compares against
// this one-shot result, so a fault in single-shot hashing shows up in KnownDigests instead of
// being hidden.
std::string digest(const std::string& text) {
  installer::Sha256 h;
  h.update(text.data(), text.size());
  return h.hex();
}

// Known digests, with the lengths around the padding boundaries (55/56 bytes
// fit the length in the same block or not, 64 fills one exactly).
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string text;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
      {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The length is printed on failure because most cases repeat one character and differ only in
  // size.
  for (const Case& c : cases) EXPECT_EQ(digest(c.text), c.hex) << "length " << c.text.size();
}

TEST(Sha256, PiecesInAnySplitGiveTheSameDigest) {
  std::string text;
  // Since 31 is odd, the first 256 values of i*31+7 hit every byte value once, so zero bytes and
  // bytes above 127 are hashed too. The 300 bytes are four full 64-byte blocks plus 44.
  for (int i = 0; i < 300; ++i) text.push_back(char(i * 31 + 7));
  const std::string whole = digest(text);
  // Steps 63, 64 and 65 put piece edges just before, on and just after the block size, and step
  // 127 spans a block edge inside one piece. At step 127 the pieces are 127, 127 and 46 bytes.
  for (size_t step : {1u, 3u, 63u, 64u, 65u, 127u}) {
    installer::Sha256 h;
    // min clips the last piece so no update reads past the end; for example, step 64 ends with a
    // 44-byte piece.
    for (size_t at = 0; at < text.size(); at += step) h.update(text.data() + at, std::min(step, text.size() - at));
    EXPECT_EQ(h.hex(), whole) << "pieces of " << step;
  }
}

TEST(Sha256, Files) {
  TempDir dir;
  // Larger than one 1 MiB read, and not a multiple of it.
  std::string big;
  // 2621440 is two and a half times 1048576, so the file needs three reads with the last one
  // short; the extra 17 bytes keep it off any round size.
  for (size_t i = 0; i < 2621440 + 17; ++i) big.push_back(char((i * 7 + 3) & 255));
  ASSERT_TRUE(write_file(dir / "big.bin", big));
  ASSERT_TRUE(write_file(dir / "empty.bin", ""));
  EXPECT_EQ(installer::sha256_file(os::utf8(dir / "big.bin")),
            "03e2a70a000e3b4314d205dea0a243904b060ae824d233ddf17cb01d9842d9fc");
  EXPECT_EQ(installer::sha256_file(os::utf8(dir / "empty.bin")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // A file that cannot be opened gives the empty string, which cannot be confused with a
  // 64-character digest.
  EXPECT_EQ(installer::sha256_file(os::utf8(dir / "missing.bin")), "");
}

}  // namespace
