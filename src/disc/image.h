// Read-only access to a GameCube or Triforce disc image, raw (.iso, .gcm) or in
// the CISO container; the kind is taken from the content, never the extension.
//
// Everything an image holds is treated as hostile: offsets and sizes are summed
// in 64 bits, the file table is capped in size, and a range that does not fit
// the image is refused rather than read. Nothing on the disc becomes a host path.
//
// An image may be read from several threads at once; the file itself is read
// under one lock, the preloaded part without any.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace disc {

class Image {
 public:
  // A block-map entry for a CISO block that is not stored (reads as zeros).
  static constexpr unsigned long long kNoBlock = ~0ull;
  // The largest file table read; real discs stay far below it.
  static constexpr unsigned long long kMaxFstSize = 32ull << 20;
  // The largest main executable: a DOL section may not end past it.
  static constexpr unsigned long long kMaxDolSize = 0x2000000ull;

  struct Overlay {
    unsigned long long offset = 0;
    std::vector<unsigned char> data;
  };

  Image() = default;
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Opens the image. On failure *error (when given) is "PATH: REASON", with one
  // of the reasons "cannot open", "cannot seek", "not a valid .ciso image",
  // "the .ciso image is cut short", "too small for a disc header" or
  // "not a GameCube/Triforce disc image"; the object is then closed.
  bool open(const std::string& path, std::string* error = nullptr);

  // Fills size bytes of out with logical image bytes. Bytes that cannot be read
  // or lie past the end come back as zeros and make the result false, unless
  // overlays cover them.
  bool read(unsigned long long offset, void* out, unsigned long long size) const;
  // The file-level read behind read(); the range must lie within the image.
  bool read_raw(unsigned long long offset, unsigned char* out, unsigned long long size) const;
  // The big-endian word at offset (zero bytes where the read fails).
  unsigned int read_u32(unsigned long long offset) const;

  // Replaces *out with the main executable's bytes (header offset 0x420).
  bool read_dol(std::vector<unsigned char>* out) const;
  // Where the main executable lies in the image and how long it is (up to the
  // end of its last section); false when its header does not fit the image.
  bool dol_extent(unsigned long long* offset, unsigned long long* length) const;
  // Finds a file by its '/'-separated, case-sensitive path in the file table.
  // Offset and size are written as soon as the entry is found; the result is
  // false when the file's data would end past the image.
  bool find_file(const std::string& path, unsigned long long* offset, unsigned int* size) const;
  // find_file, then the file's bytes into *out.
  bool read_file(const std::string& path, std::vector<unsigned char>* out) const;

  // Lays data over the image at offset; later overlays win, and overlays may
  // reach past the end of the image.
  void overlay(unsigned long long offset, std::vector<unsigned char> data) const;
  // Makes id the game ID seen in the header's first bytes.
  void set_game_id(const std::string& id);
  // Starts reading a raw image into memory on a background thread.
  void preload();

  FILE* file = nullptr;
  unsigned long long size = 0;        // logical image size
  unsigned long long block_size = 0;  // CISO block size; 0 for a raw image
  std::vector<unsigned long long> block_offsets;  // CISO: file offset per block, or kNoBlock
  std::string game_id;                // the six characters at offset 0
  bool id_override = false;
  std::string path;                   // as given to open()
  mutable std::mutex file_mutex;      // one seek-and-read at a time on file
  mutable std::mutex overlay_mutex;
  mutable std::vector<Overlay> overlays;
  mutable std::atomic<bool> has_overlays{false};
  mutable std::atomic<unsigned long long> overlay_end{0};
  std::unique_ptr<unsigned char[]> preload_buffer;
  std::atomic<unsigned long long> preloaded{0};
  std::atomic<bool> stop{false};
  std::thread preload_thread;

 private:
  void close();
  void preload_run();
};

}  // namespace disc
