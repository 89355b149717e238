// Decodes and disassembles every word of a 4 MB code blob and times objdump
// over the same blob, printing the figures side by side.
//
//   bench_gekko [BLOB]
//
// Without BLOB the blob is the PowerPC C library's code (when the cross
// libraries are installed) repeated to 4 MB, else encoded random rows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "gekko/disasm.h"
#include "gekko/ops.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBlobBytes = 4u << 20;

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<gekko::u32> make_blob(const char* path) {
  std::string bytes = path ? read_all(path) : read_all("/usr/powerpc-linux-gnu/lib/libc.so.6");
  std::vector<gekko::u32> words;
  if (!bytes.empty()) {
    // Skip the ELF header area; most of the rest of libc is code.
    const std::size_t start = path ? 0 : std::min<std::size_t>(bytes.size(), 0x2A000);
    // When start is past the end of a short file, this loop adds nothing, so the words stay empty
    // and the random blob below is used instead. A longer file is cut off at kBlobBytes, and any
    // trailing one to three bytes that do not fill a word are dropped.
    for (std::size_t i = start; i + 4 <= bytes.size() && words.size() * 4 < kBlobBytes; i += 4)
      words.push_back(gekko::u32(std::uint8_t(bytes[i])) << 24 | gekko::u32(std::uint8_t(bytes[i + 1])) << 16 |
                      gekko::u32(std::uint8_t(bytes[i + 2])) << 8 | gekko::u32(std::uint8_t(bytes[i + 3])));
  }
  if (words.empty()) {
    // The fixed seed gives the same random blob on every run, so figures from different runs
    // compare directly.
    std::mt19937 rng(1);
    const auto ops = gekko::all_ops();
    while (words.size() * 4 < kBlobBytes) {
      const gekko::OpInfo& r = ops[rng() % ops.size()];
      // There is one value per field of the op's signature, and each field gets a raw 32-bit
      // random value.
      std::vector<std::int64_t> v(gekko::sig_fields(r.sig).size());
      for (auto& x : v) x = rng();
      words.push_back(gekko::encode(r.op, v));
    }
  }
  // Here n is at least 1, since either the file or the random loop gave words, so the modulo below
  // is defined. With n = 3, the next words are words[3 % 3] = words[0], then words[1], and so on,
  // so the blob repeats its start in order.
  const std::size_t n = words.size();
  while (words.size() * 4 < kBlobBytes) words.push_back(words[words.size() % n]);
  return words;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<gekko::u32> words = make_blob(argc > 1 ? argv[1] : nullptr);
  std::printf("blob: %zu words (%zu bytes)\n", words.size(), words.size() * 4);

  // Decoding: best of several passes (the first one also builds the tables).
  double decode_s = 1e9;
  // The checksum is printed at the end, which gives every decode result a use so the loop is not
  // dropped.
  unsigned long long sum = 0;
  // Only the fastest pass is kept. decode_s starts at 1e9, so the first pass always replaces it.
  for (int pass = 0; pass < 5; ++pass) {
    const auto t = Clock::now();
    for (gekko::u32 w : words) sum += static_cast<unsigned>(gekko::decode(w));
    decode_s = std::min(decode_s, seconds_since(t));
  }

  auto t = Clock::now();
  std::size_t chars = 0;
  // Each word gets the address four bytes past the previous one, starting at 0x80003100. The
  // characters are summed so that the disassembly's output is used.
  for (std::size_t i = 0; i < words.size(); ++i) chars += gekko::disasm(words[i], 0x80003100u + gekko::u32(i * 4)).size();
  const double disasm_s = seconds_since(t);

  double objdump_s = -1;
#ifndef _WIN32
  // The process id in the name keeps two runs at once from writing the same file.
  const std::string blob = "/tmp/bench_gekko-" + std::to_string(getpid()) + ".bin";
  {
    std::ofstream out(blob, std::ios::binary);
    for (gekko::u32 w : words) {
      // The bytes are written big-endian, the order make_blob read them in, to match objdump's
      // -EB.
      const char b[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
      out.write(b, 4);
    }
  }
  t = Clock::now();
  // The time includes starting the shell and objdump writing its text to /dev/null. Any nonzero
  // status leaves objdump_s at -1.
  const int rc = std::system(("powerpc-linux-gnu-objdump -D -b binary -m powerpc -EB -M 750cl " + blob + " >/dev/null 2>&1").c_str());
  objdump_s = rc == 0 ? seconds_since(t) : -1;
  std::remove(blob.c_str());
#endif

  std::printf("%-28s %12s %14s\n", "", "seconds", "words/second");
  std::printf("%-28s %12.4f %14.0f\n", "gekko::decode", decode_s, words.size() / decode_s);
  std::printf("%-28s %12.4f %14.0f\n", "gekko::disasm", disasm_s, words.size() / disasm_s);
  // objdump_s stays -1 on Windows and when objdump failed, so the ratios are printed only against
  // a measured reference time.
  if (objdump_s > 0) {
    std::printf("%-28s %12.4f %14.0f\n", "objdump -D -M 750cl", objdump_s, words.size() / objdump_s);
    std::printf("decode is %.0fx faster than objdump (goal: at least 100x)\n", objdump_s / decode_s);
    std::printf("disasm takes %.2f of objdump's time (goal: at most 0.50)\n", disasm_s / objdump_s);
    std::printf("figure: gekko::decode of %zu words | %.0fx faster | objdump -D -M 750cl %.3f s | >= 100x faster\n",
                words.size(), objdump_s / decode_s, objdump_s);
    std::printf("figure: gekko::disasm of %zu words | %.2f of the time | objdump -D -M 750cl %.3f s | <= 0.50\n",
                words.size(), disasm_s / objdump_s, objdump_s);
  } else {
    std::printf("objdump: not available, no reference figure\n");
  }
  std::printf("(checksum %llu, %zu characters)\n", sum, chars);
  return 0;
}
