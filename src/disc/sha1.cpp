/*
 * Computes SHA-1 digests. process_block runs the compression step on one 64-byte block, and
 * Sha1::update gathers input into such blocks. finish pads the message and writes out the
 * big-endian digest, and dol_sha1 feeds the main executable from an Image through update in fixed
 * chunks. A Sha1 object keeps its running state in h_, the partial block in block_ and held_, and
 * the byte count in total_, so every update must come before the single finish.
 */
#include "disc/sha1.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "disc/image.h"

namespace disc {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Callers pass only 1, 5 and 30; a count of 0 would make v >> 32 undefined for a 32-bit value.
inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// One 64-byte block. The rounds are written out with a 16-word rolling
// schedule: this is the hot loop of hashing a 32 MiB main.dol.
void process_block(uint32_t h[5], const unsigned char* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
// Word i is built in place in w[i & 15]: words i-3, i-8, i-14 and i-16 sit at slots i+13, i+8, i+2
// and i mod 16, so a 16-word ring is enough.
#define KW_W(i) (w[(i) & 15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define KW_R(v, wi, f, k, a, b, c, d, e) \
  e += rol(a, 5) + (f) + (k) + (wi);     \
  b = rol(b, 30);
#define KW_F1(b, c, d) (d ^ (b & (c ^ d)))
#define KW_F2(b, c, d) (b ^ c ^ d)
#define KW_F3(b, c, d) ((b & c) | (d & (b | c)))
// Each of the five rounds shifts which variable plays a, b, c, d and e instead of moving values,
// so the names line up again after five rounds.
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

void Sha1::update(const void* data, unsigned long long size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  total_ += size;
  if (held_) {
    // A partly filled block is topped up first; if the input runs out before 64 bytes, the bytes
    // stay held for the next call.
    unsigned long long take = std::min<unsigned long long>(64 - held_, size);
    std::memcpy(block_ + held_, p, size_t(take));
    held_ += unsigned(take);
    p += take;
    size -= take;
    if (held_ < 64) return;
    process_block(h_, block_);
    held_ = 0;
  }
  for (; size >= 64; p += 64, size -= 64) process_block(h_, p);
  if (size) std::memcpy(block_, p, size_t(size));
  held_ = unsigned(size);
}

std::array<unsigned char, 20> Sha1::finish() {
  // The end of the message: 0x80, zeros, then the bit length; one or two blocks.
  unsigned char tail[128] = {};
  std::memcpy(tail, block_, held_);
  tail[held_] = 0x80;
  // Padding needs the 0x80 byte plus 8 length bytes, so up to 55 held bytes fit in one block; with
  // 60 held, the length spills into a second block and tail_len is 128.
  size_t tail_len = held_ < 56 ? 64 : 128;
  unsigned long long bits = total_ * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  process_block(h_, tail);
  if (tail_len == 128) process_block(h_, tail + 64);
  std::array<unsigned char, 20> out{};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(h_[i] >> (24 - 8 * j));
  return out;
}

std::array<unsigned char, 20> sha1(const void* data, unsigned long long size) {
  Sha1 s;
  if (size) s.update(data, size);
  return s.finish();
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
  // Hashed as it is read, through one small buffer that stays in cache: a
  // buffer the size of the whole file costs more to fault in than to hash.
  constexpr unsigned long long kChunk = 256ull << 10;
  unsigned long long offset = 0, length = 0;
  if (!image.dol_extent(&offset, &length)) return "";
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
  if (!buffer) return "";
  Sha1 s;
  for (unsigned long long at = 0; at < length;) {
    unsigned long long n = std::min(kChunk, length - at);
    if (!image.read(offset + at, buffer.get(), n)) return "";
    s.update(buffer.get(), n);
    at += n;
  }
  return to_hex(s.finish());
}

}  // namespace disc
