// A small PNG writer for the UI tests' screenshots: 8-bit RGBA, no filtering,
// the image data in stored (uncompressed) deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// An RGBA picture, rows top to bottom, 4 bytes per pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  // The pixel as Dear ImGui packs colours (red lowest, alpha highest).
  uint32_t pixel(int x, int y) const;
};

uint32_t crc32(const void* data, size_t size, uint32_t crc = 0);
uint32_t adler32(const void* data, size_t size, uint32_t adler = 1);

// The whole PNG file; empty for an empty or inconsistent image.
std::string encode_png(const Image& image);
bool write_png(const std::filesystem::path& path, const Image& image, std::string* error = nullptr);

}  // namespace testing_support
