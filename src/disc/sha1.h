// SHA-1 of a byte range and its lower-case hex form: how a release of the
// game is recognised (by the digest of its main.dol).
#pragma once

#include <array>
#include <string>

namespace disc {

class Image;

// The SHA-1 digest (FIPS 180-4) of size bytes at data; data may be null when size is 0.
std::array<unsigned char, 20> sha1(const void* data, unsigned long long size);

// The digest as 40 lower-case hexadecimal digits, high nibble first.
std::string to_hex(const std::array<unsigned char, 20>& digest);

// to_hex(sha1(...)) of the image's main executable; "" when it cannot be read.
std::string dol_sha1(const Image& image);

}  // namespace disc
