// The C text of a large program for the benchmarks: many functions of the
// kinds a game has (switches, loops, calls, floating point), called from a
// driver loop so that a run touches all of them, ending with one line of hex.
// It includes "bench_io.h" (kit/tests/programs), so it builds for the
// PowerPC with tools/ppcprog/build.sh and natively with the host's C compiler.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace ppcprog {

// rounds: how often the driver calls every function; cases: the cases of each
// switch, which set the mean size of a function. The text depends on nothing
// else, so the same arguments give the same program.
inline std::string large_program(int functions, int rounds, int cases = 12) {
  std::mt19937 rng(12345);
  std::string s = "#include \"bench_io.h\"\nstatic volatile float fsink;\n";
  char buf[512];
  for (int i = 0; i < functions; ++i) {
    const int k = int(rng() % 5);
    std::snprintf(buf, sizeof buf, "__attribute__((noinline)) int f%d(int a, int b) {\n  int r = a * %u + b;\n", i,
                  unsigned(rng() % 97 + 3));
    s += buf;
    if (k <= 1) {
      s += cases > 16 ? "  switch (a & 31) {\n" : "  switch (a & 15) {\n";
      for (int c = 0; c < cases; ++c) {
        std::snprintf(buf, sizeof buf, "    case %d: r = r * %u + (b >> %d); break;\n", c, unsigned(rng() % 50 + 1),
                      c % 7);
        s += buf;
      }
      s += "    default: r ^= 0x5A5A;\n  }\n";
    }
    if (k == 2 || k == 4) {
      std::snprintf(buf, sizeof buf, "  for (int i = 0; i < (b & 15); ++i) { r += i * %u; if (r & 0x100) r -= a; }\n",
                    unsigned(rng() % 13 + 1));
      s += buf;
    }
    if (k == 3) {
      std::snprintf(buf, sizeof buf,
                    "  { float x = (float)(a & 0xffff) * %u.5f; x = x / (float)((b & 0xff) | 1); fsink = x; r += "
                    "(int)x; }\n",
                    unsigned(rng() % 9));
      s += buf;
    }
    if (i > 0 && rng() % 4 == 0) {
      std::snprintf(buf, sizeof buf, "  if ((r & 0x30) == 0x30) r += f%d(b, r);\n", int(rng() % i));
      s += buf;
    }
    s += "  return r ^ a;\n}\n";
  }
  s += "typedef int (*fn)(int, int);\nstatic fn const table[] = {\n";
  for (int i = 0; i < functions; ++i) s += "  f" + std::to_string(i) + ",\n";
  s += "};\n";
  std::snprintf(buf, sizeof buf,
                "int main(void) {\n"
                "  unsigned sum = 0;\n"
                "  for (int round = 0; round < %d; ++round)\n"
                "    for (int i = 0; i < %d; ++i) sum = sum * 31 + (unsigned)table[i]((int)sum, round + i);\n"
                "  char out[9];\n"
                "  for (int i = 0; i < 8; ++i) out[i] = \"0123456789abcdef\"[(sum >> (28 - 4 * i)) & 15];\n"
                "  out[8] = '\\n';\n  kw_write(1, out, 9);\n  return 0;\n}\n",
                rounds, functions);
  s += buf;
  return s;
}

// The guest instructions in a folder of generated sources: each has its
// comment line.
inline size_t generated_instructions(const std::filesystem::path& generated) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(generated)) {
    if (e.path().extension() != ".cpp") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 0; (at = text.find("\n  // ", at)) != std::string::npos; ++at) ++n;
  }
  return n;
}

}  // namespace ppcprog
