// The PowerPC test programs: C compiled by Debian's cross compiler, turned
// into a DOL and a symbols file, must read back through the recompiler's
// readers with the same code bytes, entry and function ranges that the
// cross binutils report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os/text.h"
#include "recomp/dol.h"
#include "recomp/symbols.h"
#include "testing/testing.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace ts = testing_support;

#ifndef _WIN32
// Runs a shell command and returns its standard output; *rc gets the exit status.
std::string run(const std::string& command, int* rc) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *rc = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool have(const char* tool) {
  int rc;
  run(std::string("command -v ") + tool + " >/dev/null 2>&1", &rc);
  return rc == 0;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct NmEntry {
  uint32_t address;
  uint32_t size;
  char type;
};

// "80003100 00000048 T _start": the sized symbols of nm -S.
std::map<std::string, NmEntry> nm_sized(const std::string& elf) {
  int rc;
  std::istringstream in(run("powerpc-linux-gnu-nm -S " + quote(elf), &rc));
  std::map<std::string, NmEntry> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string a, s, t, name;
    if (!(l >> a >> s >> t >> name)) continue;  // no size column
    out[name] = {uint32_t(std::stoul(a, nullptr, 16)), uint32_t(std::stoul(s, nullptr, 16)), t[0]};
  }
  return out;
}

class PpcProg : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"powerpc-linux-gnu-gcc", "powerpc-linux-gnu-nm", "powerpc-linux-gnu-objcopy"})
      if (!have(tool)) GTEST_SKIP() << tool << " is not installed (Debian: gcc-powerpc-linux-gnu)";
    if (!std::filesystem::exists(ts::program("kw-elf2dol"))) GTEST_SKIP() << "kw-elf2dol is not built";
  }

  // Builds a sample into the temp folder; returns the path stem (without extension).
  std::string build(const std::string& sample) {
    const std::string src = (ts::source_dir() / "tools/ppcprog/samples" / (sample + ".c")).string();
    const std::string script = (ts::source_dir() / "tools/ppcprog/build.sh").string();
    int rc;
    std::string out = run("KW_ELF2DOL=" + quote(ts::program("kw-elf2dol").string()) + " bash " + quote(script) +
                              " " + quote(src) + " " + quote(dir_.path().string()) + " 2>&1",
                          &rc);
    EXPECT_EQ(rc, 0) << out;
    return (dir_.path() / sample).string();
  }

  ts::TempDir dir_;
};

TEST_F(PpcProg, SamplesMatchTheirElf) {
  for (const char* sample : {"hello", "switch", "loops", "recursion", "float"}) {
    SCOPED_TRACE(sample);
    const std::string stem = build(sample);
    recomp::Dol dol;
    recomp::SymbolFile symbols;
    std::string error;
    ASSERT_TRUE(dol.load(stem + ".dol", &error)) << error;
    ASSERT_TRUE(symbols.load(stem + ".symbols.txt", &error)) << error;

    // The code bytes are the ELF's .text, at its address.
    const std::string text = stem + ".text.bin";
    int rc;
    run("powerpc-linux-gnu-objcopy -O binary --only-section=.text " + quote(stem + ".elf") + " " + quote(text), &rc);
    ASSERT_EQ(rc, 0);
    const std::string code = ts::read_file(text);
    ASSERT_FALSE(dol.sections.empty());
    const recomp::DolSection& first = dol.sections[0];
    EXPECT_TRUE(first.is_text);
    EXPECT_EQ(first.address, 0x80003100u);
    ASSERT_EQ(first.size, code.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dol.data_at(first.address, first.size)), first.size), code);

    std::map<std::string, const recomp::Symbol*> by_name;
    for (const recomp::Symbol& s : symbols.symbols) by_name[s.name] = &s;
    ASSERT_TRUE(by_name.count("_start"));
    EXPECT_EQ(dol.entry, by_name["_start"]->address);
    uint32_t word = 0;
    ASSERT_TRUE(dol.read_u32(dol.entry, &word));
    EXPECT_EQ(word >> 16, 0x3C20u);  // lis r1, the stack's high half

    // Every function nm reports, with its address and size, in a text section.
    const auto nm = nm_sized(stem + ".elf");
    int functions = 0;
    for (const auto& [name, e] : nm) {
      if (e.type != 'T' && e.type != 't') continue;
      ++functions;
      ASSERT_TRUE(by_name.count(name)) << name;
      const recomp::Symbol& s = *by_name[name];
      EXPECT_EQ(s.kind, recomp::SymbolKind::Function) << name;
      EXPECT_EQ(s.address, e.address) << name;
      EXPECT_TRUE(s.has_size) << name;
      EXPECT_EQ(s.size, e.size) << name;
      EXPECT_EQ(s.section, ".text") << name;
      EXPECT_EQ(s.scope, e.type == 'T' ? "global" : "local") << name;
      const recomp::DolSection* in = dol.section_at(s.address, s.size);
      ASSERT_NE(in, nullptr) << name;
      EXPECT_TRUE(in->is_text) << name;
    }
    EXPECT_GE(functions, 2);
    ASSERT_TRUE(by_name.count("main"));

    // The BSS range covers the stack at its end.
    ASSERT_TRUE(by_name.count("__stack_top"));
    EXPECT_EQ(uint64_t(dol.bss_address) + dol.bss_size, by_name["__stack_top"]->address);
  }
}

// The dense switch must dispatch through a table of absolute addresses in a
// data section: that is what the recompiler's jump-table analysis reads.
TEST_F(PpcProg, SwitchTableHoldsAbsoluteAddresses) {
  const std::string stem = build("switch");
  recomp::Dol dol;
  recomp::SymbolFile symbols;
  ASSERT_TRUE(dol.load(stem + ".dol"));
  ASSERT_TRUE(symbols.load(stem + ".symbols.txt"));
  const recomp::Symbol* dense = nullptr;
  for (const recomp::Symbol& s : symbols.symbols)
    if (s.name == "dense") dense = &s;
  ASSERT_NE(dense, nullptr);
  int longest = 0;
  for (const recomp::DolSection& sec : dol.sections) {
    if (sec.is_text) continue;
    int run_length = 0;
    for (uint32_t a = sec.address; a + 4 <= sec.address + sec.size; a += 4) {
      uint32_t w = 0;
      dol.read_u32(a, &w);
      run_length = w >= dense->address && w < dense->address + dense->size ? run_length + 1 : 0;
      longest = std::max(longest, run_length);
    }
  }
  EXPECT_EQ(longest, 8);  // cases 0 to 7
}

TEST_F(PpcProg, ElfRunsUnderQemu) {
  if (!have("qemu-ppc")) GTEST_SKIP() << "qemu-ppc is not installed (Debian: qemu-user)";
  const std::string stem = build("hello");
  int rc;
  EXPECT_EQ(run("qemu-ppc " + quote(stem + ".elf"), &rc), "hello from the gekko\n");
  EXPECT_EQ(rc, 0);
  const std::string rec = build("recursion");
  EXPECT_EQ(run("qemu-ppc " + quote(rec + ".elf"), &rc), "fib(20) = 6765\nack(2, 3) = 9\nis_even(37) = 0\n");
  EXPECT_EQ(rc, 64);  // fib(10) + ack(2, 3)
}

TEST_F(PpcProg, ConverterRefusesWhatIsNoPowerPcElf) {
  const std::string junk = (dir_.path() / "junk.elf").string();
  ASSERT_TRUE(ts::write_file(junk, std::string(64, 'x')));
  int rc;
  const std::string out =
      run(quote(ts::program("kw-elf2dol").string()) + " " + quote(junk) + " " + quote(junk + ".dol") + " 2>&1", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("not an ELF file"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(junk + ".dol"));
}

#else
TEST(PpcProg, NeedsTheLinuxCrossTools) { GTEST_SKIP() << "the PowerPC cross compiler runs on Linux only"; }
#endif

}  // namespace
