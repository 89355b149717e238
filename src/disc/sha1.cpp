#include "disc/sha1.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "disc/image.h"

namespace disc {
namespace {

constexpr char kHex[] = "0123456789abcdef";

inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void process_block(uint32_t h[5], const unsigned char* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
    uint32_t t = rol(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, w[i]);
  for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
  for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
  for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, w[i]);
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

}  // namespace

std::array<unsigned char, 20> sha1(const void* data, unsigned long long size) {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  const unsigned char* p = static_cast<const unsigned char*>(data);
  unsigned long long left = size;
  while (left >= 64) {
    process_block(h, p);
    p += 64;
    left -= 64;
  }
  // The end of the message: 0x80, zeros, then the bit length; one or two blocks.
  unsigned char tail[128] = {};
  if (left) std::memcpy(tail, p, size_t(left));
  tail[left] = 0x80;
  size_t tail_len = left < 56 ? 64 : 128;
  unsigned long long bits = size * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  process_block(h, tail);
  if (tail_len == 128) process_block(h, tail + 64);
  std::array<unsigned char, 20> out{};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(h[i] >> (24 - 8 * j));
  return out;
}

std::string to_hex(const std::array<unsigned char, 20>& digest) {
  std::string s(40, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    s[2 * i] = kHex[digest[i] >> 4];
    s[2 * i + 1] = kHex[digest[i] & 15];
  }
  return s;
}

std::string dol_sha1(const Image& image) {
  std::vector<unsigned char> bytes;
  if (!image.read_dol(&bytes)) return "";
  return to_hex(sha1(bytes.data(), bytes.size()));
}

}  // namespace disc
