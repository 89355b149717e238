// Writes RGBA pictures as PNG files (uncompressed deflate blocks), so that the
// tests can keep what they drew without an image library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Bit-at-a-time CRC-32; 0u - (crc & 1) is all ones when the low bit is set, so the polynomial is
// applied without a branch.
inline uint32_t png_crc(const unsigned char* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// rgba: width * height * 4 bytes, rows top to bottom.
inline bool write_png(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
  // A longer rgba is accepted, and only the first width*height*4 bytes are used.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return false;
  std::vector<uint8_t> raw;
  const size_t row = size_t(width) * 4;
  raw.reserve((row + 1) * size_t(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgba.begin() + y * row, rgba.begin() + (y + 1) * row);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // Adler-32 of the filtered rows, appended big-endian after the last block.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // The off == 0 term forces at least one block; the loop stops after the block marked last.
  for (size_t off = 0; off < raw.size() || off == 0;) {
    size_t n = std::min<size_t>(65535, raw.size() - off);
    bool last = off + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + off, raw.begin() + off + n);
    off += n;
    if (last) break;
  }
  uint32_t adler = (b << 16) | a;
  for (int s = 24; s >= 0; s -= 8) z.push_back(uint8_t(adler >> s));

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Each chunk is a big-endian length, the type, the data, then a CRC over type and data.
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    uint32_t n = uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    uint32_t crc = png_crc(body.data(), body.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
  };
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {uint32_t(width), uint32_t(height)})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});

  std::error_code ec;
  // Folder errors are ignored; fopen then reports the failure.
  std::filesystem::create_directories(path.parent_path(), ec);
  FILE* f = fopen(path.string().c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose always runs, and a short write or a failed close both give false.
  return fclose(f) == 0 && ok;
}

}  // namespace testing_support
