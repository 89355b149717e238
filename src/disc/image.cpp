/*
 * Reads GameCube/Triforce disc images, stored plainly or as CISO, through one random-access read
 * that zero-fills whatever lies past the image, writes in an overridden game id and lays overlays
 * over the result. open resets the state, builds a CISO block map when the magic is present, then
 * checks the disc magic through that same read path. read_raw serves bytes from the preload buffer
 * once preload_run has filled past them, and otherwise from the shared FILE under file_mutex. The
 * DOL and FST parsers read their fixed header words at 0x420, 0x424 and 0x428 with read_u32. close
 * stops and joins the preload thread before freeing the buffer that thread writes into.
 */
#include "disc/image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "disc/platform.h"
#include "os/text.h"

namespace disc {
namespace {

// The map fills the rest of the 0x8000-byte header after the 8 bytes of magic and block size:
// 0x8000 - 8 = 32760 entries, and block data starts right after the header.
constexpr unsigned long long kCisoHeader = 0x8000;
constexpr unsigned long long kCisoMapSize = 32760;
constexpr unsigned long long kCisoMinBlock = 2048;
constexpr unsigned long long kCisoMaxBlock = 67108864;
constexpr unsigned long long kPreloadChunk = 4ull << 20;
constexpr unsigned char kDiscMagic[4] = {0xC2, 0x33, 0x9F, 0x3D};

// a + b, or false when the sum does not fit in 64 bits.
inline bool add(unsigned long long a, unsigned long long b, unsigned long long* sum) {
  // The builtin returns true on overflow and stores the wrapped sum, so the result is negated.
  return !__builtin_add_overflow(a, b, sum);
}

inline unsigned int be32(const unsigned char* p) {
  // Big-endian: bytes 12 34 56 78 give 0x12345678.
  return (unsigned int)p[0] << 24 | (unsigned int)p[1] << 16 | (unsigned int)p[2] << 8 | p[3];
}

}  // namespace

Image::~Image() { close(); }

void Image::close() {
  // Setting stop first makes preload_run leave its loop after the current chunk, and the join must
  // finish before preload_buffer is freed; stop is cleared again so a later preload can run.
  stop = true;
  if (preload_thread.joinable()) preload_thread.join();
  if (file) std::fclose(file);
  file = nullptr;
  preload_buffer.reset();
  preloaded = 0;
  stop = false;
}

bool Image::open(const std::string& p, std::string* error) {
  close();
  size = 0;
  block_size = 0;
  block_offsets.clear();
  game_id.clear();
  id_override = false;
  // Leaves the image with no file and size 0, so any later read returns zeros and false.
  auto fail = [&](const char* reason) {
    if (file) std::fclose(file);
    file = nullptr;
    size = 0;
    block_size = 0;
    block_offsets.clear();
    if (error) *error = p + ": " + reason;
    return false;
  };

  std::string why;
  file = os::fopen_regular(p, &why);
  if (!file) return fail(why.empty() ? "cannot open" : why.c_str());
  unsigned long long length = 0;
  if (!platform::seek_end(file, &length)) return fail("cannot seek");
  size = length;
  path = p;

  unsigned char head[8] = {};
  // A CISO image starts with "CISO" followed by a little-endian block size in bytes 4 to 7.
  bool ciso = platform::seek(file, 0) && std::fread(head, 1, 8, file) == 8 && std::memcmp(head, "CISO", 4) == 0;
  if (ciso) {
    unsigned long long bs = (unsigned long long)head[4] | (unsigned long long)head[5] << 8 |
                            (unsigned long long)head[6] << 16 | (unsigned long long)head[7] << 24;
    std::vector<unsigned char> map(kCisoMapSize);
    // bs & (bs - 1) clears the lowest set bit, so it is zero only for powers of two: 0x8000 &
    // 0x7FFF = 0.
    if (bs < kCisoMinBlock || bs > kCisoMaxBlock || (bs & (bs - 1)) != 0 ||
        std::fread(map.data(), 1, map.size(), file) != map.size())
      return fail("not a valid .ciso image");
    block_offsets.assign(kCisoMapSize, kNoBlock);
    unsigned long long data = kCisoHeader;
    unsigned long long count = 0;
    // Present blocks are stored back to back after the header. With map 1,0,1 the offsets are
    // 0x8000, kNoBlock and 0x8000 + bs, and count becomes 3, so trailing absent blocks drop out of
    // size.
    for (unsigned long long k = 0; k < kCisoMapSize; ++k) {
      if (!map[k]) continue;
      block_offsets[k] = data;
      data += bs;  // at most 0x8000 + 32760 * 64 MiB: no overflow
      count = k + 1;
    }
    // data now marks the end of the last stored block, which the file has to reach.
    if (data > length) return fail("the .ciso image is cut short");
    block_offsets.resize(count);
    block_size = bs;
    size = bs * count;
  }

  unsigned char header[32];
  // This goes through read, so a CISO header is decoded via the block map before the magic at 0x1C
  // is checked.
  if (!read(0, header, sizeof header)) return fail("too small for a disc header");
  if (std::memcmp(header + 0x1C, kDiscMagic, 4) != 0) return fail("not a GameCube/Triforce disc image");
  game_id.assign(reinterpret_cast<const char*>(header), 6);
  return true;
}

// Always fills all n bytes. It returns false when there is no file, read_raw fails, offset + n
// overflows, or the range ends past both size and the furthest overlay end.
bool Image::read(unsigned long long offset, void* out_v, unsigned long long n) const {
  unsigned char* out = static_cast<unsigned char*>(out_v);
  unsigned long long inside = 0;
  if (file && offset < size) inside = std::min(size - offset, n);
  if (n > inside) std::memset(out + inside, 0, size_t(n - inside));
  bool ok = file != nullptr;
  if (inside > 0 && !read_raw(offset, out, inside)) {
    std::memset(out, 0, size_t(inside));
    ok = false;
  }
  // Only bytes that lie inside the image and within the first game_id.size() disc bytes are
  // replaced.
  if (id_override) {
    unsigned long long end = std::min<unsigned long long>(offset + inside, game_id.size());
    for (unsigned long long k = offset; k < end; ++k) out[k - offset] = static_cast<unsigned char>(game_id[size_t(k)]);
  }
  unsigned long long want_end = 0;
  bool fits = add(offset, n, &want_end);
  // The lock-free flag skips the mutex when nothing was overlaid. Overlays apply in insertion
  // order, so later ones win where they overlap.
  if (has_overlays.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(overlay_mutex);
    for (const Overlay& o : overlays) {
      unsigned long long o_end = 0;
      if (!add(o.offset, o.data.size(), &o_end)) o_end = ~0ull;
      unsigned long long r_end = fits ? want_end : ~0ull;
      // Intersection example: an overlay of 16 bytes at 0x100 and a read of 16 bytes at 0x108 give
      // lo 0x108 and hi 0x110, which copies 8 bytes from o.data + 8 to out + 0.
      unsigned long long lo = std::max(o.offset, offset), hi = std::min(o_end, r_end);
      if (lo < hi) std::memcpy(out + (lo - offset), o.data.data() + (lo - o.offset), size_t(hi - lo));
    }
  }
  return ok && fits && std::max(size, overlay_end.load(std::memory_order_acquire)) >= want_end;
}

bool Image::read_raw(unsigned long long offset, unsigned char* out, unsigned long long n) const {
  // Written as n > size - offset so that offset + n cannot overflow.
  if (!file || offset > size || n > size - offset) return false;
  // preloaded only grows, and its acquire pairs with the release in preload_run, so every buffer
  // byte below it is complete without taking a lock.
  if (preloaded.load(std::memory_order_acquire) >= offset + n) {
    if (n) std::memcpy(out, preload_buffer.get() + offset, size_t(n));
    return true;
  }
  // The seek and the fread on the shared FILE must not interleave with another thread's.
  std::lock_guard<std::mutex> lock(file_mutex);
  if (block_size == 0) {
    if (!platform::seek(file, offset)) return false;
    return std::fread(out, 1, size_t(n), file) == n;
  }
  // Splits the request at block boundaries. With bs 0x8000, offset 0x7FF0 and n 0x20, it takes
  // 0x10 bytes from the end of block 0, then 0x10 from the start of block 1.
  while (n > 0) {
    unsigned long long block = offset / block_size, pos = offset % block_size;
    unsigned long long piece = std::min(block_size - pos, n);
    unsigned long long at = block < block_offsets.size() ? block_offsets[block] : kNoBlock;
    if (at == kNoBlock) {
      std::memset(out, 0, size_t(piece));
    } else if (!platform::seek(file, at + pos) || std::fread(out, 1, size_t(piece), file) != piece) {
      return false;
    }
    out += piece;
    offset += piece;
    n -= piece;
  }
  return true;
}

// The result of read is ignored; bytes outside the image come back zero, so the value is 0 there.
unsigned int Image::read_u32(unsigned long long offset) const {
  unsigned char b[4];
  read(offset, b, 4);
  return be32(b);
}

bool Image::dol_extent(unsigned long long* offset, unsigned long long* length_out) const {
  // The DOL header holds 18 section file offsets at +0 and their sizes at +0x90. The extent is the
  // furthest section end, and never less than the 0x100-byte header.
  unsigned long long dol = read_u32(0x420);
  if (dol == 0 || dol >= size) return false;
  unsigned long long length = 0x100;
  for (unsigned i = 0; i < 18; ++i) {
    unsigned long long off = read_u32(dol + 4 * i), len = read_u32(dol + 0x90 + 4 * i);
    if (len == 0) continue;
    if (off < 0x100) return false;
    unsigned long long end = off + len;  // both below 2^32: no overflow
    if (end > kMaxDolSize || dol + end > size) return false;
    length = std::max(length, end);
  }
  *offset = dol;
  *length_out = length;
  return true;
}

bool Image::read_dol(std::vector<unsigned char>* out) const {
  unsigned long long dol = 0, length = 0;
  if (!dol_extent(&dol, &length)) return false;
  try {
    // Catching bad_alloc turns a huge length into a false return instead of an exception.
    out->resize(size_t(length));
  } catch (const std::bad_alloc&) {
    out->clear();
    return false;
  }
  return read(dol, out->data(), length);
}

bool Image::find_file(const std::string& want, unsigned long long* offset_out, unsigned int* size_out) const {
  unsigned long long fst = read_u32(0x424), fst_size = read_u32(0x428);
  if (fst == 0 || fst_size < 12 || fst_size > kMaxFstSize || fst + fst_size > size) return false;
  std::vector<unsigned char> table;
  try {
    table.assign(size_t(fst_size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!read(fst, table.data(), fst_size)) return false;
  // FST entries are 12 bytes each. The root's word at +8 gives the entry count, and the string
  // table follows the entries.
  unsigned long long count = be32(table.data() + 8);
  if (count == 0 || count * 12 > fst_size || want.empty()) return false;
  const unsigned long long strings = count * 12;

  // "a/b/c.bin" becomes {"a", "b", "c.bin"}; a trailing slash adds an empty last part.
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t slash = want.find('/', start);
    parts.push_back(want.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }

  unsigned long long scope_end = count, index = 1;
  for (size_t c = 0; c < parts.size(); ++c) {
    const std::string& name = parts[c];
    bool found = false;
    unsigned long long end = 0;
    bool is_dir = false;
    while (index < scope_end) {
      const unsigned char* e = table.data() + index * 12;
      is_dir = e[0] == 1;
      // A directory's word at +8 is the index just past its subtree, clamped to the current scope.
      // max(index + 1, end) skips the subtree and always moves forward.
      end = is_dir ? std::min<unsigned long long>(be32(e + 8), scope_end) : index + 1;
      // The low 24 bits give the name's offset into the string table. A name with no NUL ends at
      // the table's end, and an offset past the table gives length 0.
      unsigned long long name_at = strings + (be32(e) & 0xFFFFFF);
      const char* s = reinterpret_cast<const char*>(table.data()) + name_at;
      size_t len = 0;
      if (name_at < fst_size) {
        const void* nul = std::memchr(s, 0, size_t(fst_size - name_at));
        len = nul ? size_t(static_cast<const char*>(nul) - s) : size_t(fst_size - name_at);
      }
      if (len == name.size() && std::memcmp(s, name.data(), len) == 0) {
        found = true;
        break;
      }
      index = std::max(index + 1, end);
    }
    if (!found) return false;
    bool last = c + 1 == parts.size();
    // Every part but the last must name a directory, and the last must name a file.
    if (is_dir == last) return false;
    if (is_dir) {
      scope_end = end;
      index = index + 1;
      continue;
    }
    const unsigned char* e = table.data() + index * 12;
    unsigned long long off = be32(e + 4);
    unsigned int sz = be32(e + 8);
    if (offset_out) *offset_out = off;
    if (size_out) *size_out = sz;
    // Both fields are 32-bit, so the sum cannot overflow; the outputs are written even when the
    // file runs past the image.
    return off + sz <= size;
  }
  return false;
}

bool Image::read_file(const std::string& p, std::vector<unsigned char>* out) const {
  unsigned long long off = 0;
  unsigned int sz = 0;
  if (!find_file(p, &off, &sz)) return false;
  try {
    out->resize(sz);
  } catch (const std::bad_alloc&) {
    out->clear();
    return false;
  }
  return read(off, out->data(), sz);
}

void Image::overlay(unsigned long long offset, std::vector<unsigned char> data) const {
  std::lock_guard<std::mutex> lock(overlay_mutex);
  unsigned long long end = 0;
  if (!add(offset, data.size(), &end)) end = ~0ull;
  overlays.push_back({offset, std::move(data)});
  // The compare and store happen under overlay_mutex, so overlay_end only grows and concurrent
  // overlay calls cannot lose an update.
  if (end > overlay_end.load()) overlay_end.store(end, std::memory_order_release);
  has_overlays.store(true, std::memory_order_release);
}

void Image::set_game_id(const std::string& id) {
  game_id = id;
  id_override = true;
}

void Image::preload() {
  // Runs only once per open, and only for nonempty plain images, because the buffer is indexed by
  // disc offset.
  if (!file || preload_buffer || block_size != 0 || size == 0) return;
  preload_buffer.reset(new (std::nothrow) unsigned char[size_t(size)]);
  if (!preload_buffer) return;  // too big to hold: reads keep using the file
  // The thread opens its own FILE, so it never holds file_mutex while readers are served.
  preload_thread = std::thread([this] { preload_run(); });
}

void Image::preload_run() {
  platform::background_thread();
  FILE* f = os::fopen_regular(path);
  if (!f) return;
  unsigned long long done = 0;
  // A short read stops the loop, so preloaded stays at the last full chunk and later reads fall
  // back to the file.
  while (!stop.load() && done < size) {
    unsigned long long chunk = std::min(kPreloadChunk, size - done);
    if (std::fread(preload_buffer.get() + done, 1, size_t(chunk), f) != chunk) break;
    done += chunk;
    preloaded.store(done, std::memory_order_release);
  }
  std::fclose(f);
}

}  // namespace disc
