/*
 * Turns a Disc description into image bytes without ever holding a whole padded image in memory.
 * build checks the ID and name, gathers folder and file paths into a Node tree, flattens it into
 * file-table entries, places the DOL, table and files on 0x800 boundaries, and lists every
 * non-zero region as a Segment. fill and touches answer questions about any byte range from those
 * segments. write_raw and write_ciso stream from them, raw_image and layout expose them in memory,
 * and ciso_from_raw works from finished raw bytes instead.
 */
#include "mkdisc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "os/text.h"

namespace mkdisc {
namespace {

// A run of image bytes at offset. data points into the Built's own header and fst vectors or into
// the Disc's dol and file bytes, so both must stay alive while segments are read.
struct Segment {
  uint64_t offset = 0;
  const unsigned char* data = nullptr;
  uint64_t size = 0;
};

// The built image: its layout plus the bytes it is made of, by offset.
struct Built {
  Layout layout;
  std::vector<unsigned char> header;
  std::vector<unsigned char> fst;
  std::vector<Segment> segments;  // ascending, not overlapping
};

// Big-endian store of the low 32 bits of v.
void put32(unsigned char* p, uint64_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

// Rounds v up to a multiple of a, e.g. align(0x8123, 0x800) = 0x8800; a value already on a
// multiple stays put.
uint64_t align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

struct Node {
  std::string name;
  bool dir = true;
  size_t file = 0;  // index in disc.files
  std::vector<Node> children;
};

// "a/b" gives {"a", "b"}; "", "/a", "a//b" and "a/" each yield an empty part and fail with the
// path named in error.
bool split(const std::string& path, std::vector<std::string>* parts, std::string* error) {
  parts->clear();
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty()) {
      if (error) *error = "the disc path \"" + path + "\" has an empty component";
      return false;
    }
    parts->push_back(part);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Only directory children match, so a file already named name does not stop a folder of that name
// from being added beside it.
Node* folder_in(Node* parent, const std::string& name) {
  for (Node& c : parent->children)
    if (c.dir && c.name == name) return &c;
  parent->children.push_back(Node{name, true, 0, {}});
  return &parent->children.back();
}

struct Entry {
  bool dir;
  uint32_t name_offset;
  uint64_t a, b;  // directory: parent, next; file: index into disc.files (b unused)
};

// Depth-first, parents before children. A directory's b becomes one past its last descendant, e.g.
// root → d → f gives entries root, d, f with d.b = 3 and root.b = 3. Each name is appended
// NUL-terminated and its start recorded.
void flatten(const Node& node, uint64_t parent, std::vector<Entry>* entries, std::string* names) {
  for (const Node& c : node.children) {
    uint64_t index = entries->size();
    entries->push_back({c.dir, uint32_t(names->size()), c.dir ? parent : c.file, 0});
    *names += c.name;
    *names += '\0';
    if (c.dir) {
      flatten(c, index, entries, names);
      (*entries)[index].b = entries->size();
    }
  }
}

// Later steps rely on the order: layout first, then file table, header and segments, which point
// into out's vectors.
bool build(const Disc& disc, Built* out, std::string* error) {
  if (disc.id.size() != 6) {
    if (error) *error = "the game ID \"" + disc.id + "\" is not six characters";
    return false;
  }
  if (disc.name.size() > 63) {
    if (error) *error = "the game name is longer than 63 bytes";
    return false;
  }
  Node root;
  std::vector<std::string> parts;
  for (const std::string& f : disc.folders) {
    if (!split(f, &parts, error)) return false;
    Node* at = &root;
    for (const std::string& p : parts) at = folder_in(at, p);
  }
  for (size_t i = 0; i < disc.files.size(); ++i) {
    if (!split(disc.files[i].path, &parts, error)) return false;
    Node* at = &root;
    for (size_t k = 0; k + 1 < parts.size(); ++k) at = folder_in(at, parts[k]);
    at->children.push_back(Node{parts.back(), false, i, {}});
  }
  // The root entry takes name offset 0, the single NUL that starts names.
  std::vector<Entry> entries{{true, 0, 0, 0}};
  std::string names(1, '\0');
  flatten(root, 0, &entries, &names);
  entries[0].b = entries.size();

  Layout& l = out->layout;
  // Without a DOL the table starts at align(0x2440, 0x800) = 0x2800.
  uint64_t at = 0x2440;
  if (!disc.dol.empty()) {
    l.dol_offset = kDolOffset;
    at = kDolOffset + disc.dol.size();
  }
  l.fst_offset = align(at, kAlign);
  // Twelve bytes per entry, then the names.
  l.fst_size = entries.size() * 12 + names.size();
  at = align(l.fst_offset + l.fst_size, kAlign);
  l.file_offsets.clear();
  for (const File& f : disc.files) {
    l.file_offsets.push_back(at);
    at = align(at + f.data.size(), kAlign);
  }
  // The last file's end, not its aligned end; a zero-length last file ends at its own offset.
  uint64_t end = disc.files.empty() ? l.fst_offset + l.fst_size
                                    : l.file_offsets.back() + disc.files.back().data.size();
  if (end > 0xFFFFFFFFull) {
    if (error) *error = "the disc's contents reach past 4 GiB";
    return false;
  }
  // min_size can only lengthen the image, never cut it.
  l.size = std::max(end, disc.min_size);

  out->fst.assign(size_t(l.fst_size), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    unsigned char* e = out->fst.data() + 12 * i;
    const Entry& en = entries[i];
    put32(e, en.name_offset);
    // The flag overwrites the top byte of the name offset, leaving its low three bytes.
    e[0] = en.dir ? 1 : 0;
    if (en.dir) {
      put32(e + 4, en.a);
      put32(e + 8, en.b);
    } else {
      put32(e + 4, l.file_offsets[size_t(en.a)]);
      put32(e + 8, disc.files[size_t(en.a)].data.size());
    }
  }
  std::memcpy(out->fst.data() + entries.size() * 12, names.data(), names.size());

  // Only 0x440 header bytes are kept; the rest up to 0x2440 reads as zero because fill clears
  // before copying.
  out->header.assign(0x440, 0);
  std::memcpy(out->header.data(), disc.id.data(), 6);
  static const unsigned char kMagic[4] = {0xC2, 0x33, 0x9F, 0x3D};
  std::memcpy(out->header.data() + 0x1C, kMagic, 4);
  std::memcpy(out->header.data() + 0x20, disc.name.data(), disc.name.size());
  put32(out->header.data() + 0x420, l.dol_offset);
  put32(out->header.data() + 0x424, l.fst_offset);
  put32(out->header.data() + 0x428, l.fst_size);
  // The same value goes in as the table's size and its maximum.
  put32(out->header.data() + 0x42C, l.fst_size);

  out->segments.clear();
  // Pushed in ascending offset order, as fill and write_raw need; empty files add no segment.
  out->segments.push_back({0, out->header.data(), out->header.size()});
  if (!disc.dol.empty()) out->segments.push_back({kDolOffset, disc.dol.data(), disc.dol.size()});
  out->segments.push_back({l.fst_offset, out->fst.data(), out->fst.size()});
  for (size_t i = 0; i < disc.files.size(); ++i)
    if (!disc.files[i].data.empty())
      out->segments.push_back({l.file_offsets[i], disc.files[i].data.data(), disc.files[i].data.size()});
  return true;
}

// The bytes of [offset, offset + n) of a built image.
void fill(const Built& b, uint64_t offset, unsigned char* out, uint64_t n) {
  std::memset(out, 0, size_t(n));
  for (const Segment& s : b.segments) {
    uint64_t lo = std::max(s.offset, offset), hi = std::min(s.offset + s.size, offset + n);
    if (lo < hi) std::memcpy(out + (lo - offset), s.data + (lo - s.offset), size_t(hi - lo));
  }
}

// True when [offset, offset + n) overlaps any segment.
bool touches(const Built& b, uint64_t offset, uint64_t n) {
  for (const Segment& s : b.segments)
    if (s.offset < offset + n && offset < s.offset + s.size) return true;
  return false;
}

struct Closer {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool fail_write(const std::string& path, std::string* error) {
  if (error) *error = "cannot write " + path;
  return false;
}

// A power of two from 2 KiB to 64 MiB; bs & (bs - 1) is zero only for powers of two.
bool valid_block_size(uint64_t bs) { return bs >= 2048 && bs <= 67108864 && (bs & (bs - 1)) == 0; }

void put_le32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

}  // namespace

std::vector<unsigned char> simple_dol(const std::vector<Section>& given, uint32_t entry) {
  std::vector<Section> sections = given;
  if (sections.empty()) {
    // li r3,0 / addi r3,r3,1 / blr / nop, and a little data.
    sections.push_back({true, 0x80003100, {0x38, 0x60, 0x00, 0x00, 0x38, 0x63, 0x00, 0x01,
                                           0x4E, 0x80, 0x00, 0x20, 0x60, 0x00, 0x00, 0x00}});
    sections.push_back({false, 0x80004000, {'k', 'i', 'c', 'k', 'w', 'e', 'l', 'l', 0, 0, 0, 1}});
  }
  std::vector<unsigned char> out(0x100, 0);
  unsigned texts = 0, datas = 0;
  uint32_t first_text = 0;
  for (const Section& s : sections) {
    // Slot numbers index three tables of 18 words: file offsets at 0, load addresses at 0x48,
    // sizes at 0x90. Text takes slots 0–6, data 7–17.
    unsigned slot = s.text ? texts++ : 7 + datas++;
    // The eighth text or twelfth data section stops the loop, dropping it and every later section.
    if (texts > 7 || datas > 11) break;
    uint64_t at = align(out.size(), 32);
    out.resize(size_t(at), 0);
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    put32(out.data() + 4 * slot, at);
    put32(out.data() + 0x48 + 4 * slot, s.address);
    put32(out.data() + 0x90 + 4 * slot, s.bytes.size());
    // A text section at address 0 is never chosen as the entry.
    if (s.text && !first_text) first_text = s.address;
  }
  // An entry of 0 means the first text section's address.
  put32(out.data() + 0xE0, entry ? entry : first_text);
  return out;
}

bool layout(const Disc& disc, Layout* out, std::string* error) {
  Built b;
  if (!build(disc, &b, error)) return false;
  *out = b.layout;
  return true;
}

bool raw_image(const Disc& disc, std::vector<unsigned char>* out, std::string* error) {
  Built b;
  if (!build(disc, &b, error)) return false;
  out->assign(size_t(b.layout.size), 0);
  fill(b, 0, out->data(), b.layout.size);
  return true;
}

bool write_raw(const Disc& disc, const std::string& path, std::string* error) {
  Built b;
  if (!build(disc, &b, error)) return false;
  {
    std::unique_ptr<FILE, Closer> f(os::fopen_utf8(path, "wb"));
    if (!f) return fail_write(path, error);
    // Gaps between segments are written as zeros; the file ends at the last segment, and
    // resize_file then extends it to layout.size.
    uint64_t pos = 0;
    std::vector<unsigned char> zeros(0x10000, 0);
    for (const Segment& s : b.segments) {
      while (pos < s.offset) {
        uint64_t n = std::min<uint64_t>(zeros.size(), s.offset - pos);
        if (std::fwrite(zeros.data(), 1, size_t(n), f.get()) != n) return fail_write(path, error);
        pos += n;
      }
      if (std::fwrite(s.data, 1, size_t(s.size), f.get()) != s.size) return fail_write(path, error);
      pos += s.size;
    }
    // release hands the FILE over so its close result can be checked, before resize_file reopens
    // the path.
    if (std::fclose(f.release()) != 0) return fail_write(path, error);
  }
  std::error_code ec;
  std::filesystem::resize_file(os::utf8_path(path), b.layout.size, ec);  // sparse padding
  if (ec) return fail_write(path, error);
  return true;
}

bool write_ciso(const Disc& disc, const std::string& path, uint32_t block_size, std::string* error) {
  if (!valid_block_size(block_size)) {
    if (error) *error = "the block size must be a power of two from 2048 to 67108864";
    return false;
  }
  Built b;
  if (!build(disc, &b, error)) return false;
  // Rounds up, e.g. 4 GiB in 2 MiB blocks is 2048.
  uint64_t blocks = (b.layout.size + block_size - 1) / block_size;
  // 32760 is the map's room: a 0x8000-byte header less its 8 bytes of magic and block size.
  if (blocks > 32760) {
    if (error) *error = "the image needs more than 32760 blocks; use a larger block size";
    return false;
  }
  std::vector<unsigned char> head(0x8000, 0), block(block_size);
  std::memcpy(head.data(), "CISO", 4);
  put_le32(head.data() + 4, block_size);
  for (uint64_t k = 0; k < blocks; ++k) {
    // The last block is kept even if zero so a reader can recover the full block count.
    bool stored = k + 1 == blocks;
    // touches lets blocks lying wholly in padding skip fill, so a large sparse image is not
    // scanned byte by byte.
    if (!stored && touches(b, k * block_size, block_size)) {
      fill(b, k * block_size, block.data(), block_size);
      stored = std::any_of(block.begin(), block.end(), [](unsigned char c) { return c != 0; });
    }
    head[8 + k] = stored ? 1 : 0;
  }
  std::unique_ptr<FILE, Closer> f(os::fopen_utf8(path, "wb"));
  if (!f || std::fwrite(head.data(), 1, head.size(), f.get()) != head.size()) return fail_write(path, error);
  // The second pass refills each stored block in map order, so blocks appear in the file as the
  // map lists them.
  for (uint64_t k = 0; k < blocks; ++k) {
    if (!head[8 + k]) continue;
    fill(b, k * block_size, block.data(), block_size);
    if (std::fwrite(block.data(), 1, block.size(), f.get()) != block.size()) return fail_write(path, error);
  }
  if (std::fclose(f.release()) != 0) return fail_write(path, error);
  return true;
}

std::vector<unsigned char> ciso_from_raw(const std::vector<unsigned char>& raw, uint32_t block_size) {
  uint64_t blocks = (raw.size() + block_size - 1) / block_size;
  std::vector<unsigned char> out(0x8000, 0);
  std::memcpy(out.data(), "CISO", 4);
  put_le32(out.data() + 4, block_size);
  for (uint64_t k = 0; k < blocks && k < 32760; ++k) {
    uint64_t lo = k * block_size, hi = std::min<uint64_t>(raw.size(), lo + block_size);
    // A short final block is stored and padded with zeros to a whole block.
    bool stored = k + 1 == blocks || std::any_of(raw.begin() + lo, raw.begin() + hi, [](unsigned char c) { return c != 0; });
    if (!stored) continue;
    out[8 + k] = 1;
    out.insert(out.end(), raw.begin() + lo, raw.begin() + hi);
    out.resize(out.size() + (block_size - (hi - lo)), 0);
  }
  return out;
}

}  // namespace mkdisc
