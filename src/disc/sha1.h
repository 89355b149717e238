// SHA-1 of a byte range and its lower-case hex form: how a release of the
// game is recognised (by the digest of its main.dol).
#pragma once

#include <array>
#include <string>

namespace disc {

class Image;

// The SHA-1 digest (FIPS 180-4) of size bytes at data; data may be null when size is 0.
std::array<unsigned char, 20> sha1(const void* data, unsigned long long size);

// SHA-1 over a message given in pieces of any size: the digest equals sha1()
// of the pieces joined. Lets a large file be hashed as it is read.
class Sha1 {
 public:
  void update(const void* data, unsigned long long size);
  // The digest of everything given; the object is spent afterwards.
  std::array<unsigned char, 20> finish();

 private:
  unsigned int h_[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  unsigned char block_[64] = {};
  unsigned int held_ = 0;  // bytes waiting in block_
  unsigned long long total_ = 0;
};

// The digest as 40 lower-case hexadecimal digits, high nibble first.
std::string to_hex(const std::array<unsigned char, 20>& digest);

// to_hex(sha1(...)) of the image's main executable; "" when it cannot be read.
std::string dol_sha1(const Image& image);

}  // namespace disc
