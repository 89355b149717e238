#include "disc/sha1.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "disc/image.h"

namespace disc {
namespace {

constexpr char kHex[] = "0123456789abcdef";

inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// One 64-byte block. The rounds are written out with a 16-word rolling
// schedule: this is the hot loop of hashing a 32 MiB main.dol.
void process_block(uint32_t h[5], const unsigned char* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#define KW_W(i) (w[(i) & 15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define KW_R(v, wi, f, k, a, b, c, d, e) \
  e += rol(a, 5) + (f) + (k) + (wi);     \
  b = rol(b, 30);
#define KW_F1(b, c, d) (d ^ (b & (c ^ d)))
#define KW_F2(b, c, d) (b ^ c ^ d)
#define KW_F3(b, c, d) ((b & c) | (d & (b | c)))
#define KW_5(i, wexpr, F, k)                          \
  KW_R(0, wexpr(i), F(b, c, d), k, a, b, c, d, e)     \
  KW_R(0, wexpr(i + 1), F(a, b, c), k, e, a, b, c, d) \
  KW_R(0, wexpr(i + 2), F(e, a, b), k, d, e, a, b, c) \
  KW_R(0, wexpr(i + 3), F(d, e, a), k, c, d, e, a, b) \
  KW_R(0, wexpr(i + 4), F(c, d, e), k, b, c, d, e, a)
#define KW_W0(i) w[(i)]
  KW_5(0, KW_W0, KW_F1, 0x5A827999u)
  KW_5(5, KW_W0, KW_F1, 0x5A827999u)
  KW_5(10, KW_W0, KW_F1, 0x5A827999u)
  KW_R(0, w[15], KW_F1(b, c, d), 0x5A827999u, a, b, c, d, e)
  KW_R(0, KW_W(16), KW_F1(a, b, c), 0x5A827999u, e, a, b, c, d)
  KW_R(0, KW_W(17), KW_F1(e, a, b), 0x5A827999u, d, e, a, b, c)
  KW_R(0, KW_W(18), KW_F1(d, e, a), 0x5A827999u, c, d, e, a, b)
  KW_R(0, KW_W(19), KW_F1(c, d, e), 0x5A827999u, b, c, d, e, a)
  KW_5(20, KW_W, KW_F2, 0x6ED9EBA1u)
  KW_5(25, KW_W, KW_F2, 0x6ED9EBA1u)
  KW_5(30, KW_W, KW_F2, 0x6ED9EBA1u)
  KW_5(35, KW_W, KW_F2, 0x6ED9EBA1u)
  KW_5(40, KW_W, KW_F3, 0x8F1BBCDCu)
  KW_5(45, KW_W, KW_F3, 0x8F1BBCDCu)
  KW_5(50, KW_W, KW_F3, 0x8F1BBCDCu)
  KW_5(55, KW_W, KW_F3, 0x8F1BBCDCu)
  KW_5(60, KW_W, KW_F2, 0xCA62C1D6u)
  KW_5(65, KW_W, KW_F2, 0xCA62C1D6u)
  KW_5(70, KW_W, KW_F2, 0xCA62C1D6u)
  KW_5(75, KW_W, KW_F2, 0xCA62C1D6u)
#undef KW_W
#undef KW_W0
#undef KW_R
#undef KW_F1
#undef KW_F2
#undef KW_F3
#undef KW_5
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
