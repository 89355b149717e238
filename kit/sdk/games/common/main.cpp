// The demo game: finds the disc image it was built from, takes main.dol out
// of it, loads it into guest memory and runs the recompiled code. The guest's
// output goes to standard output and its exit code is the game's.
//
// The image is the one the launcher remembered for this game's ID in the
// package's user/images.toml; the library itself lies in the package's
// build/game folder, which is how the package folder is found.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "ppc/module.h"
#include "ppc_recomp_shared.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef KICKWELL_GAME_ID
#define KICKWELL_GAME_ID ""
#endif
#ifndef KICKWELL_GAME_TITLE
#define KICKWELL_GAME_TITLE "the game"
#endif

namespace kickwell_demo {
namespace {

constexpr int kNoDisc = 6;
constexpr int kNoGuest = 5;
// Larger than any GameCube executable; a header that says more is damaged.
constexpr uint64_t kMaxDol = 0x2000000;

// Messages go to stderr, so they stay apart from the guest's output on stdout.
void say(const std::string& text) { std::fprintf(stderr, "[demo] %s\n", text.c_str()); }

// On Windows the UTF-8 path is turned into UTF-16 and opened with _wfopen, so paths with non-ASCII
// characters open. The first call measures the length including the terminator (the -1 length),
// and a failed conversion gives nullptr.
std::FILE* open_file(const std::string& path) {
#if defined(_WIN32)
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return nullptr;
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  return _wfopen(wide.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// The folder of this library, with a trailing separator; "" when unknown.
std::string library_folder() {
#if defined(_WIN32)
  // The module is looked up from the address of this very function, so the result is the game
  // library rather than the launcher's executable. With an unchanged reference count, no release
  // is needed.
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&library_folder), &self))
    return {};
  // 32768 wide characters is the longest extended Windows path. A length that fills the buffer
  // means the name was cut short, and that is treated as unknown.
  std::wstring name(32768, L'\0');
  const DWORD len = GetModuleFileNameW(self, name.data(), DWORD(name.size()));
  if (len == 0 || len >= name.size()) return {};
  name.resize(len);
  // The explicit length leaves out the terminator, so `path` holds no trailing null.
  const int n = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), int(name.size()), nullptr, 0, nullptr, nullptr);
  std::string path(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, name.c_str(), int(name.size()), path.data(), n, nullptr, nullptr);
#else
  Dl_info info{};
  // dladdr on a function of this library reports the file the shared object was loaded from.
  if (!dladdr(reinterpret_cast<void*>(&library_folder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
#endif
  // Everything through the last separator is kept, for example "/pkg/build/game/lib.so" gives
  // "/pkg/build/game/".
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder two levels above `folder` (build/game/ -> the package folder).
std::string package_folder(std::string folder) {
  // Each pass strips trailing separators and then cuts just after the previous one:
  // "/pkg/build/game/" becomes "/pkg/build/" and then "/pkg/". A path with fewer than two levels
  // gives "".
  for (int i = 0; i < 2; ++i) {
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const size_t slash = folder.find_last_of("/\\");
    if (slash == std::string::npos) return {};
    folder.resize(slash + 1);
  }
  return folder;
}

// The file is opened in binary mode and read whole into `out`. The function returns false only
// when the file cannot be opened.
bool read_text(const std::string& path, std::string* out) {
  std::FILE* f = open_file(path);
  if (!f) return false;
  char buf[4096];
  size_t n;
  out->clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  std::fclose(f);
  return true;
}

// The code point is encoded in 1 to 4 bytes, chosen by its range. For example, U+00E9 gives 0xC3
// followed by 0xA9.
void append_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

// The string value of `key` in images.toml, which the launcher writes as one
// "KEY = 'literal'" or "KEY = \"basic\"" line per game.
bool remembered_image(const std::string& toml, const std::string& key, std::string* out) {
  // `start` moves past each newline, so the loop ends after the last line, even one with no
  // newline. Blank lines and '#' comment lines are skipped.
  size_t start = 0;
  while (start < toml.size()) {
    size_t end = toml.find('\n', start);
    if (end == std::string::npos) end = toml.size();
    std::string line = toml.substr(start, end - start);
    start = end + 1;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    std::string name;
    // A quoted key runs to the next matching quote, with no escape handling.
    if (line[i] == '"' || line[i] == '\'') {
      const size_t close = line.find(line[i], i + 1);
      if (close == std::string::npos) continue;
      name = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      // A bare key ends at whitespace or '='. A line with neither is skipped.
      const size_t stop = line.find_first_of(" \t=", i);
      if (stop == std::string::npos) continue;
      name = line.substr(i, stop - i);
      i = stop;
    }
    // Lines with other keys are passed over. The first line whose key matches and that has a value
    // decides the result.
    if (name != key) continue;
    i = line.find('=', i);
    if (i == std::string::npos) continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos) continue;
    const char quote = line[i];
    out->clear();
    // A literal string is taken verbatim up to the next single quote, with no escapes.
    if (quote == '\'') {
      const size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) return false;
      *out = line.substr(i + 1, close - i - 1);
      return true;
    }
    if (quote != '"') return false;
    // A basic string is copied up to its closing quote, with escapes decoded. If no closing quote
    // is found, the result is false.
    for (size_t j = i + 1; j < line.size(); ++j) {
      const char c = line[j];
      if (c == '"') return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (++j >= line.size()) return false;
      switch (line[j]) {
        case 'b': out->push_back('\b'); break;
        case 't': out->push_back('\t'); break;
        case 'n': out->push_back('\n'); break;
        case 'f': out->push_back('\f'); break;
        case 'r': out->push_back('\r'); break;
        case 'e': out->push_back('\x1b'); break;
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case 'u':
        case 'U': {
          const size_t digits = line[j] == 'u' ? 4 : 8;
          if (j + digits >= line.size()) return false;
          const std::string hex = line.substr(j + 1, digits);
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
          append_utf8(out, uint32_t(std::stoul(hex, nullptr, 16)));
          // This skips the digits; the loop's ++j then moves on to the character after them.
          j += digits;
          break;
        }
        // An unknown escape makes the whole value fail.
        default: return false;
      }
    }
    return false;
  }
  return false;
}

// The disc header and the DOL header are big-endian; only the CISO header uses le32.
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// A disc image, raw or in the CISO container, read by logical offset.
class Disc {
 public:
  ~Disc() {
    if (file_) std::fclose(file_);
  }
  bool open(const std::string& path) {
    file_ = open_file(path);
    if (!file_) return false;
    unsigned char head[8];
    if (std::fread(head, 1, 8, file_) != 8) return false;
    // A CISO file starts with a little-endian block size and a map of 0x8000 - 8 bytes, one byte
    // per logical block; the data starts at 0x8000. A raw image keeps block_size_ at 0 and is read
    // at its own offsets.
    if (head[0] == 'C' && head[1] == 'I' && head[2] == 'S' && head[3] == 'O') {
      block_size_ = le32(head + 4);
      if (block_size_ == 0 || block_size_ > (64u << 20)) return false;
      std::vector<unsigned char> map(0x8000 - 8);
      if (std::fread(map.data(), 1, map.size(), file_) != map.size()) return false;
      uint64_t stored = 0;
      for (unsigned char present : map) {
        // Stored blocks are numbered in the order they appear. For example, a map of 1,0,1 gives
        // blocks_ 0,-1,1.
        blocks_.push_back(present ? int64_t(stored++) : -1);
      }
    }
    return true;
  }
  bool read(uint64_t offset, void* out, uint64_t size) {
    unsigned char* dst = static_cast<unsigned char*>(out);
    // With CISO, a request is split at block boundaries. With a block size of 0x8000, reading 0x20
    // bytes at 0x7FF0 takes 0x10 bytes from block 0 and then 0x10 bytes from block 1. A block that
    // was not stored fails the read.
    while (size > 0) {
      uint64_t at = offset, take = size;
      if (block_size_) {
        const uint64_t block = offset / block_size_, within = offset % block_size_;
        if (block >= blocks_.size() || blocks_[block] < 0) return false;
        // With block_size_ 0x8000, logical block 2 is stored block 1 in the map above. At `within`
        // 0x10 it lies at 0x8000 + 0x8000 + 0x10 = 0x10010.
        at = 0x8000 + uint64_t(blocks_[block]) * block_size_ + within;
        take = std::min<uint64_t>(size, block_size_ - within);
      }
      if (std::fseek(file_, long(at), SEEK_SET) != 0 || std::fread(dst, 1, size_t(take), file_) != take) return false;
      dst += take;
      offset += take;
      size -= take;
    }
    return true;
  }

 private:
  std::FILE* file_ = nullptr;
  uint32_t block_size_ = 0;
  std::vector<int64_t> blocks_;
};

// main.dol: its offset is in the disc header, its size the end of its last section.
bool read_dol(Disc& disc, std::vector<unsigned char>* dol) {
  unsigned char word[4];
  // The disc header holds main.dol's offset at 0x420.
  if (!disc.read(0x420, word, 4)) return false;
  const uint64_t offset = be32(word);
  unsigned char header[0x100];
  if (offset == 0 || !disc.read(offset, header, sizeof header)) return false;
  uint64_t size = sizeof header;
  // The DOL header has 18 section file offsets at 0x00 and their sizes at 0x90. A section at 0x100
  // with size 0x2000 makes the size 0x2100, and the size is never below the 0x100-byte header.
  for (int i = 0; i < 18; ++i) {
    const uint64_t end = uint64_t(be32(header + 4 * i)) + be32(header + 0x90 + 4 * i);
    if (be32(header + 0x90 + 4 * i) && end > size) size = end;
  }
  if (size > kMaxDol) return false;
  dol->assign(size_t(size), 0);
  return disc.read(offset, dol->data(), size);
}

}  // namespace

int run(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // The package root comes from where this library lies, not from the working directory.
  const std::string root = package_folder(library_folder());
  std::string toml, image;
  if (root.empty() || !read_text(root + "user/images.toml", &toml) ||
      !remembered_image(toml, KICKWELL_GAME_ID, &image)) {
    say(std::string("no disc image is remembered for ") + KICKWELL_GAME_TITLE + " in " + root +
        "user/images.toml: build the game again");
    return kNoDisc;
  }
  Disc disc;
  std::vector<unsigned char> dol;
  if (!disc.open(image) || !read_dol(disc, &dol)) {
    say("cannot read main.dol from " + image);
    return kNoDisc;
  }

  say(std::string(KICKWELL_GAME_TITLE) + " (" + KICKWELL_GAME_ID + "): playing main.dol from " + image);
  std::string error;
  // On failure, `error` receives the text that is printed below.
  ppc::u8* base = ppc::map_guest_memory(&error);
  static ppc::Context ctx{};
  if (!base || !ppc::load_dol(guest::g_module, dol.data(), dol.size(), ctx, base, &error)) {
    say(error);
    return kNoGuest;
  }
  // Hooks are installed after loading and before the entry runs, so the guest's first system call
  // already reaches the host.
  install_hooks();
  // Flushing before and after the guest runs sends the host's buffered output out before the
  // guest's, and everything out before returning to the launcher.
  std::fflush(stdout);
  const int code = ppc::run_entry(ctx, base);
  std::fflush(stdout);
  return code;
}

}  // namespace kickwell_demo
