// SHA-256 (FIPS 180-4): how a downloaded compiler archive is checked before
// anything in it is unpacked or run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace installer {

class Sha256 {
 public:
  // Compresses one 64-byte block into the state.
  void block(const unsigned char* data);
  // Feeds size bytes.
  void update(const void* data, size_t size);
  // Finishes the hash: 64 lower-case hexadecimal digits. The object gives no
  // further meaningful digest afterwards.
  std::string hex();

 private:
  uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char buffer_[64] = {};
  uint64_t buffered_ = 0;
  uint64_t total_ = 0;
};

// The SHA-256 of a file (UTF-8 path) as 64 lower-case hexadecimal digits,
// read in 1 MiB blocks; "" when the file cannot be opened.
std::string sha256_file(const std::string& path);

}  // namespace installer
