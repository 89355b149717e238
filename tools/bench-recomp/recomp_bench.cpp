// Times Program::build plus generate on a large PowerPC program and, in the
// same run, powerpc-linux-gnu-objdump -D of the same text as a reference.
//
// Without arguments it writes the benchmarks' large generated program (the
// one the runtime benchmark runs), builds it with tools/ppcprog/build.sh and
// uses that; the default size is that of a real game's main.dol.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "large_program.h"
#include "recomp/config.h"
#include "recomp/dol.h"
#include "recomp/generate.h"
#include "recomp/program.h"
#include "recomp/symbols.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// std::system returns -1 when no shell could be started. Otherwise success needs a normal exit
// with status 0, so a command killed by a signal counts as a failure.
bool run(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path elf, dol_path, sym_path;
  const fs::path work = fs::temp_directory_path() / "bench_recomp";
  fs::create_directories(work);
  // Exactly three arguments name an existing ELF, DOL and symbols file. With any other count the
  // program is generated, and a single argument gives the number of functions.
  if (argc == 4) {
    elf = argv[1];
    dol_path = argv[2];
    sym_path = argv[3];
  } else {
    const int functions = argc == 2 ? std::atoi(argv[1]) : 20000;
    // The temporary stream is flushed and closed at the end of this statement, before build.sh
    // reads the file.
    std::ofstream(work / "big.c") << ppcprog::large_program(functions, 1);
    std::printf("building %d generated functions with powerpc-linux-gnu-gcc...\n", functions);
    std::fflush(stdout);
    // The elf2dol tool's path is passed to build.sh in KW_ELF2DOL. Each path is wrapped in single
    // quotes so that spaces survive the shell.
    const std::string cmd = "KW_ELF2DOL='" + (fs::path(KICKWELL_TEST_BIN) / "kw-elf2dol").string() + "' bash '" +
                            KICKWELL_SOURCE_DIR + "/tools/ppcprog/build.sh' '" + (work / "big.c").string() + "' '" +
                            work.string() + "' -I'" + KICKWELL_SOURCE_DIR + "/kit/tests/programs'";
    if (!run(cmd)) {
      std::fprintf(stderr, "cannot build the benchmark program\n");
      return 1;
    }
    // These are the outputs build.sh is expected to leave in the work folder.
    elf = work / "big.elf";
    dol_path = work / "big.dol";
    sym_path = work / "big.symbols.txt";
  }

  recomp::Dol dol;
  recomp::SymbolFile symbols;
  recomp::Config config;
  std::string error;
  // Both loads share error, and || stops at the first failure, so error holds that load's message.
  if (!dol.load(dol_path.string(), &error) || !symbols.load(sym_path.string(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  uint64_t text_bytes = 0;
  // Only text sections are counted, since that is the code the recompiler and objdump both go
  // through.
  for (const auto& s : dol.sections)
    if (s.is_text) text_bytes += s.size;

  const fs::path out = work / "generated";
  // The output folder is emptied first, so the size sum below counts only this run's files.
  fs::remove_all(out);
  // The timer starts after the loads, so it covers build and generate only.
  const auto t0 = std::chrono::steady_clock::now();
  recomp::Program program;
  recomp::GenerateStats stats;
  if (!program.build(dol, &symbols, config, &error) || !recomp::generate(program, out.string(), &stats, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double t_recomp = seconds_since(t0);
  // RUSAGE_SELF counts this process alone, taken before objdump runs. Its ru_maxrss, in KiB on
  // Linux, is the peak of the loads, build and generate.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  uint64_t generated = 0;
  // directory_iterator does not descend into subfolders, so only the top-level files of out are
  // summed.
  for (const auto& e : fs::directory_iterator(out)) generated += fs::file_size(e.path());

  const auto t1 = std::chrono::steady_clock::now();
  // The measured time includes writing objdump's whole listing to objdump.txt.
  const bool objdump_ok =
      run("powerpc-linux-gnu-objdump -D '" + elf.string() + "' > '" + (work / "objdump.txt").string() + "'");
  const double t_objdump = seconds_since(t1);

  std::printf("text:                 %.2f MB (%llu bytes)\n", double(text_bytes) / 1e6,
              static_cast<unsigned long long>(text_bytes));
  std::printf("functions:            %llu\n", static_cast<unsigned long long>(stats.functions));
  std::printf("instructions:         %llu\n", static_cast<unsigned long long>(stats.instructions));
  std::printf("jump tables:          %llu\n", static_cast<unsigned long long>(stats.jump_tables));
  std::printf("warnings:             %llu\n", static_cast<unsigned long long>(stats.warnings));
  std::printf("build + generate:     %.3f s\n", t_recomp);
  if (objdump_ok)
  {
    // A ratio below 1.0 means build plus generate took less time than objdump's disassembly.
    std::printf("objdump -D:           %.3f s   (ratio %.2f)\n", t_objdump, t_recomp / t_objdump);
    std::printf("figure: Program::build + generate, %.1f MB of code | %.2f of the time (%.2f s) | objdump -D %.2f s | <= 1.0\n",
                double(text_bytes) / 1e6, t_recomp / t_objdump, t_recomp, t_objdump);
  }
  else
    std::printf("objdump -D:           not run\n");
  std::printf("peak memory:          %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
  std::printf("generated:            %.1f MB, %.1f bytes per guest instruction\n", double(generated) / 1e6,
              stats.instructions ? double(generated) / double(stats.instructions) : 0.0);
  return 0;
}
