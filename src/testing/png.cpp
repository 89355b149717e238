/*
 * Builds PNG files in memory and writes them to disk. encode_png puts a zero filter byte before
 * each row and wraps the rows in a zlib stream of stored deflate blocks ending in an Adler-32. It
 * places that stream between IHDR and IEND, with each chunk closed by a CRC-32 over its type and
 * data. write_png checks for an empty result, makes the parent folders and writes the bytes.
 */
#include "testing/png.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace testing_support {
namespace {

const std::array<uint32_t, 256>& crc_table() {
  // Built once on first use; each entry is the CRC of one byte value under the reflected
  // polynomial that PNG uses.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Big-endian, as PNG requires; e.g. 13 becomes 00 00 00 0D.
void put32(std::string& out, uint32_t v) {
  out += char(v >> 24);
  out += char(v >> 16);
  out += char(v >> 8);
  out += char(v);
}

void chunk(std::string& out, const char type[4], const std::string& data) {
  put32(out, uint32_t(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  // The CRC covers the type and data but not the length.
  put32(out, crc32(body.data(), body.size()));
}

}  // namespace

uint32_t Image::pixel(int x, int y) const {
  // Out-of-range reads give 0, the same as a transparent black pixel.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t crc32(const void* data, size_t size, uint32_t crc) {
  const auto& table = crc_table();
  auto* p = static_cast<const uint8_t*>(data);
  // Inverting on entry and exit lets results chain: crc32(b, n, crc32(a, m)) equals the CRC of a
  // followed by b.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(const void* data, size_t size, uint32_t adler) {
  auto* p = static_cast<const uint8_t*>(data);
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (size_t i = 0; i < size; ++i) {
    // 65521 is the Adler-32 modulus; reducing at every byte keeps both sums in range.
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

std::string encode_png(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
    return {};
  // Filter type 0 before every row.
  const size_t row = size_t(image.width) * 4;
  std::string raw;
  raw.reserve((row + 1) * size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&image.rgba[size_t(y) * row]), row);
  }

  std::string z;
  // zlib header: deflate, no preset dictionary, check bits valid.
  z += char(0x78);
  z += char(0x01);
  size_t pos = 0;
  do {
    // Stored blocks hold at most 65535 bytes; e.g. a 100x200 image gives 80,200 raw bytes, split
    // into blocks of 65535 and 14,665.
    size_t n = std::min<size_t>(raw.size() - pos, 65535);
    bool last = pos + n == raw.size();
    // Final-block bit with block type 0 (stored), then the length little-endian and its one's
    // complement.
    z += char(last ? 1 : 0);
    z += char(n & 0xFF);
    z += char(n >> 8);
    z += char(~n & 0xFF);
    z += char((~n >> 8) & 0xFF);
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  put32(z, adler32(raw.data(), raw.size()));

  std::string header;
  put32(header, uint32_t(image.width));
  put32(header, uint32_t(image.height));
  header += char(8);  // bit depth
  header += char(6);  // RGBA
  // Compression, filter and interlace methods all 0.
  header += std::string(3, '\0');

  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

bool write_png(const std::filesystem::path& path, const Image& image, std::string* error) {
  std::string data = encode_png(image);
  if (data.empty()) {
    if (error) *error = "empty image";
    return false;
  }
  std::error_code ec;
  // Folder errors are ignored; a failed open shows up in the stream check below.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), std::streamsize(data.size()));
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace testing_support
