// Helpers for the tests that check the Gekko tables against the PowerPC
// binutils and qemu: finding the tools, running them over a batch of words and
// reading objdump's listing back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gekko/ops.h"
#include "testing/testing.h"

namespace gekko_oracle {

using gekko::u32;

// Full path of a program on PATH, or empty.
inline std::string find_tool(const char* name) {
#ifdef _WIN32
  (void)name;
  return {};
#else
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::filesystem::path p = std::filesystem::path(dir) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
#endif
}

// Skips the calling test unless every tool is there; fills `paths` in order.
#define GEKKO_NEED_TOOLS(paths, ...)                                                              \
  do {                                                                                            \
    for (const char* t_ : {__VA_ARGS__}) {                                                        \
      std::string p_ = ::gekko_oracle::find_tool(t_);                                             \
      if (p_.empty())                                                                             \
        GTEST_SKIP() << t_ << " is not installed (Linux only; scripts/setup.sh installs it)";     \
      (paths).push_back(p_);                                                                      \
    }                                                                                             \
  } while (0)

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command with its output (both streams) in `out`.
inline bool run(const std::string& cmd, const std::filesystem::path& out_file, std::string* out) {
  const int rc = std::system((cmd + " >" + quote(out_file.string()) + " 2>&1").c_str());
  *out = testing_support::read_file(out_file);
  return rc == 0;
}

inline std::string words_bytes(const std::vector<u32>& words) {
  std::string b;
  b.reserve(words.size() * 4);
  for (u32 w : words) {
    b += char(w >> 24);
    b += char(w >> 16);
    b += char(w >> 8);
    b += char(w);
  }
  return b;
}

struct Listed {
  bool valid = false;  // objdump printed an instruction, not .long
  std::string mnemonic;
  std::vector<std::string> operands;
};

// objdump -D of raw big-endian words, one entry per word.
inline bool objdump_words(const std::string& objdump, const std::vector<u32>& words, const char* options,
                          const testing_support::TempDir& dir, std::vector<Listed>* listed) {
  const auto bin = dir / "words.bin";
  testing_support::write_file(bin, words_bytes(words));
  std::string text;
  if (!run(quote(objdump) + " -D -b binary -m powerpc -EB -M " + options + " " + quote(bin.string()),
           dir / "objdump.txt", &text)) {
    ADD_FAILURE() << "objdump failed: " << text.substr(0, 600);
    return false;
  }
  listed->assign(words.size(), Listed{});
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // "   1c:\t7c 7a 02 a6 \tmfspr   r3,26"
    const auto colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    char* end = nullptr;
    const unsigned long addr = std::strtoul(line.c_str(), &end, 16);
    if (end != line.c_str() + colon || addr % 4 || addr / 4 >= words.size()) continue;
    const auto tab = line.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    std::string ins = line.substr(tab + 1);
    for (const char* cut : {" #", " <"})
      if (auto c = ins.find(cut); c != std::string::npos) ins.resize(c);
    Listed& l = (*listed)[addr / 4];
    const auto sp = ins.find_first_of(" \t");
    l.mnemonic = ins.substr(0, sp);
    l.valid = l.mnemonic != ".long";
    if (sp != std::string::npos) {
      std::string ops = ins.substr(sp);
      std::string cur;
      for (char c : ops) {
        if (c == ' ' || c == '\t') continue;
        if (c == ',') {
          l.operands.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      if (!cur.empty()) l.operands.push_back(cur);
    }
  }
  return true;
}

inline std::string hex(u32 w) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", w);
  return b;
}

}  // namespace gekko_oracle
