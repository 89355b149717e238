// kw-mkdisc: makes raw and CISO disc images from a description on the
// command line; see mkdisc.h for the layout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mkdisc.h"
#include "os/text.h"

namespace {

// --demo-dol stands alone; every other option takes a value.
const char kUsage[] =
    "usage: kw-mkdisc --id GAMEID [--name TEXT] [--dol FILE] [--file DISC/PATH=HOSTFILE]...\n"
    "                 [--folder DISC/PATH]... [--size BYTES] [--block-size BYTES]\n"
    "                 (--raw OUT | --ciso OUT)...\n"
    "       kw-mkdisc --demo-dol OUT\n";

// Reads in 64 KiB chunks; out is cleared only once the file opens, so a failed open leaves it
// untouched.
bool read_all(const std::string& path, std::vector<unsigned char>* out) {
  FILE* f = os::fopen_utf8(path, "rb");
  if (!f) return false;
  out->clear();
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Base 0 takes decimal, 0x hex or leading-zero octal: "0x8000" is 32768, "010" is 8. Empty text
// and trailing characters fail.
bool number(const char* text, unsigned long long* out) {
  char* end = nullptr;
  *out = std::strtoull(text, &end, 0);
  return end && *end == 0 && *text;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "kw-mkdisc: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = os::utf8_args(argc, argv);
  mkdisc::Disc disc;
  std::vector<std::string> raws, cisos;
  unsigned long long block_size = mkdisc::kDefaultBlockSize;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Every option but --help needs a value, so an option at the end, even an unknown one, prints
    // usage and exits 2.
    if (!has_value) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--id") {
      disc.id = v;
    } else if (a == "--name") {
      disc.name = v;
    } else if (a == "--dol") {
      // A later --dol replaces an earlier one, as read_all clears first.
      if (!read_all(v, &disc.dol)) return fail("cannot read " + v);
    } else if (a == "--file") {
      // Splits at the first '=', so the host file's name may contain '=' but the disc path cannot.
      size_t eq = v.find('=');
      if (eq == std::string::npos) return fail("--file wants DISC/PATH=HOSTFILE, not " + v);
      mkdisc::File f{v.substr(0, eq), {}};
      if (!read_all(v.substr(eq + 1), &f.data)) return fail("cannot read " + v.substr(eq + 1));
      disc.files.push_back(std::move(f));
    } else if (a == "--folder") {
      disc.folders.push_back(v);
    } else if (a == "--size") {
      unsigned long long n;
      if (!number(v.c_str(), &n)) return fail("not a size: " + v);
      disc.min_size = n;
    } else if (a == "--block-size") {
      // The bound keeps the uint32_t cast at output exact; write_ciso still checks power of two
      // and range.
      if (!number(v.c_str(), &block_size) || block_size > 0xFFFFFFFFull) return fail("not a block size: " + v);
    } else if (a == "--raw") {
      raws.push_back(v);
    } else if (a == "--ciso") {
      cisos.push_back(v);
    } else if (a == "--demo-dol") {
      std::vector<unsigned char> dol = mkdisc::simple_dol({});
      FILE* f = os::fopen_utf8(v, "wb");
      bool ok = f && std::fwrite(dol.data(), 1, dol.size(), f) == dol.size();
      if (f && std::fclose(f) != 0) ok = false;
      if (!ok) return fail("cannot write " + v);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // At least one --raw or --ciso is required.
  if (raws.empty() && cisos.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  // Every raw output is written before any CISO; the first failure stops the rest.
  for (const std::string& out : raws)
    if (!mkdisc::write_raw(disc, out, &error)) return fail(error);
  for (const std::string& out : cisos)
    if (!mkdisc::write_ciso(disc, out, uint32_t(block_size), &error)) return fail(error);
  return 0;
}
