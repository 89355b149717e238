// kw-mkdisc: writes GameCube-style disc images for tests and the demo.
//
// Library (target kickwell_mkdisc, namespace mkdisc):
//
//   mkdisc::Disc disc;
//   disc.id = "GQXJ3K";                      // six characters at offset 0
//   disc.name = "Goalrush 4";                // game name at 0x20 (at most 63 bytes)
//   disc.dol = mkdisc::simple_dol({...});    // or the bytes of any main.dol
//   disc.files.push_back({"aramdata/aramdata.bin", bytes});
//   mkdisc::write_raw(disc, "game.iso", &error);
//   mkdisc::write_ciso(disc, "game.ciso", 0x8000, &error);
//
// Layout of every image (stable: tests patch bytes at these places):
//   0x0000  disc header: game ID, magic C2 33 9F 3D at 0x1C, name at 0x20,
//           DOL offset at 0x420, FST offset at 0x424, FST size at 0x428 (and
//           its maximum at 0x42C); the rest of the first 0x2440 bytes is zero
//   0x8000  main.dol (kDolOffset), when disc.dol is not empty (else 0x420 holds 0)
//   then    the file table, at the next multiple of 0x800 after the DOL
//   then    the files' data, each at a multiple of 0x800, in the order given
// The file table holds the folders in the order their names first appear in
// the paths (a path creates its missing folders) and the files in the order
// given; disc.folders adds folders that may stay empty. A file whose name
// equals an existing folder's becomes a separate entry (so tests can build
// shadowed names). The image is at least disc.min_size bytes long; padding is
// left sparse on the file system.
//
// CISO images: header "CISO", block size (little-endian), a 32760-byte block
// map, then the stored blocks in order. A block is stored when it holds a
// non-zero byte; the image's last block is always stored, so the logical size
// is the raw size rounded up to whole blocks.
//
// Command line:
//   kw-mkdisc --id GQXJ3K [--name TEXT] [--dol main.dol] [--file DISC/PATH=HOSTFILE]...
//             [--folder DISC/PATH]... [--size BYTES] [--block-size BYTES]
//             (--raw OUT.iso | --ciso OUT.ciso)...
//   kw-mkdisc --demo-dol OUT.dol     writes the small DOL of simple_dol({})
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

inline constexpr uint64_t kDolOffset = 0x8000;
inline constexpr uint64_t kAlign = 0x800;
inline constexpr uint32_t kDefaultBlockSize = 0x8000;

struct File {
  std::string path;                // '/'-separated path on the disc
  std::vector<unsigned char> data;
};

struct Disc {
  std::string id = "GQXJ3K";
  std::string name;
  std::vector<unsigned char> dol;
  std::vector<File> files;
  std::vector<std::string> folders;
  uint64_t min_size = 0;
};

// Where build() put things.
struct Layout {
  uint64_t size = 0;               // raw image size
  uint64_t dol_offset = 0;         // 0 without a DOL
  uint64_t fst_offset = 0;
  uint64_t fst_size = 0;
  std::vector<uint64_t> file_offsets;  // one per disc.files entry
};

// One section of a hand-made DOL.
struct Section {
  bool text = true;
  uint32_t address = 0;
  std::vector<unsigned char> bytes;
};

// A DOL with the given sections (at most 7 text, 11 data) laid out 32-byte
// aligned after the 0x100-byte header, entry at the first text section. With
// no sections: one text section of a few instructions and one data section.
std::vector<unsigned char> simple_dol(const std::vector<Section>& sections, uint32_t entry = 0);

// The layout of disc, or false with a reason (bad ID, name too long, an empty
// path component, data past 4 GiB).
bool layout(const Disc& disc, Layout* out, std::string* error = nullptr);

// The whole raw image in memory (for small images that tests then patch).
bool raw_image(const Disc& disc, std::vector<unsigned char>* out, std::string* error = nullptr);

// Writes the raw image; padding up to min_size stays sparse.
bool write_raw(const Disc& disc, const std::string& path, std::string* error = nullptr);

// Writes the CISO form of disc without holding the whole image in memory.
bool write_ciso(const Disc& disc, const std::string& path, uint32_t block_size = kDefaultBlockSize,
                std::string* error = nullptr);

// The CISO form of raw image bytes (which may have been patched).
std::vector<unsigned char> ciso_from_raw(const std::vector<unsigned char>& raw,
                                         uint32_t block_size = kDefaultBlockSize);

}  // namespace mkdisc
