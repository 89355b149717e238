// Recompiled programs against real PowerPC execution: each C program is
// compiled for the 750, run under qemu-ppc for the expected output and exit
// code, recompiled into C++, compiled against the runtime with the package's
// flags (by g++ and by clang++) and run. Output bytes and exit codes must
// match. Two programs are also cross-compiled with mingw and run under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/testing.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

#ifndef _WIN32

// std::system runs the command through the shell. A command killed by a signal reports -1.
int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Uses the shell's command -v to check that a tool is on PATH.
bool have(const std::string& tool) { return shell("command -v " + tool + " >/dev/null 2>&1") == 0; }

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs jobs on a few threads; each job is independent.
void parallel(std::vector<std::function<void()>>& jobs) {
  // Between 2 and 8 threads. A hardware_concurrency result of 0 gives 2.
  unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < n; ++i)
    workers.emplace_back([&] {
      // The atomic post-increment hands each index to exactly one worker. Jobs therefore must not
      // depend on one another's order.
      for (size_t j; (j = next++) < jobs.size();) jobs[j]();
    });
  for (auto& w : workers) w.join();
}

const fs::path kSdk = ts::source_dir() / "kit" / "sdk";
// A few fixed seeds; KICKWELL_CSMITH_SEEDS="FIRST-LAST" or "A,B,C" runs others by hand.
std::vector<int> csmith_seeds() {
  std::vector<int> seeds = {1, 7, 42};
  const char* env = std::getenv("KICKWELL_CSMITH_SEEDS");
  if (!env || !*env) return seeds;
  seeds.clear();
  std::string text = env;
  size_t dash = text.find('-');
  if (dash != std::string::npos) {
    int first = std::atoi(text.substr(0, dash).c_str()), last = std::atoi(text.substr(dash + 1).c_str());
    for (int s = first; s <= last && seeds.size() < 10000; ++s) seeds.push_back(s);
  } else {
    for (size_t at = 0; at < text.size();) {
      size_t comma = text.find(',', at);
      if (comma == std::string::npos) comma = text.size();
      seeds.push_back(std::atoi(text.substr(at, comma - at).c_str()));
      at = comma + 1;
    }
  }
  return seeds;
}

struct Program {
  std::string name;
  fs::path elf, dol, symbols;
  // Set by the setup job when building fails. Every run of the program then reports it instead of
  // running.
  std::string setup_error;
};

// A host compiler with the flags the generated code is built with.
struct Toolchain {
  std::string name, cxx, flags;
  bool all_programs;  // else only the hand-written sequences
  // The runtime and guest-memory objects, built once for this toolchain and linked into every
  // program.
  std::vector<fs::path> objects;
  fs::path host_object;
};

struct Outcome {
  std::string expected, actual;
  int expected_rc = -1, actual_rc = -1;
  std::string error;
};

class Differential : public ::testing::Test {
 protected:
  // With any tool missing, setup returns before creating anything, and SetUp then skips every
  // test.
  static void SetUpTestSuite() {
    for (const char* tool : {"qemu-ppc", "powerpc-linux-gnu-gcc", "csmith"})
      if (!have(tool)) missing_ += std::string(missing_.empty() ? "" : ", ") + tool;
    if (!missing_.empty()) return;
    dir_ = new ts::TempDir("kw-diff");
    fs::path work = dir_->path();
    // The same configuration file is passed to every recompiler call, in both tests.
    ts::write_file(work / "recomp.toml", "file_count = 2\n");

    toolchains_ = {{"g++", KICKWELL_KIT_CXX, KICKWELL_KIT_FLAGS, true, {}, {}}};
    if (have("clang++")) {
      toolchains_.push_back({"clang++", "clang++", KICKWELL_KIT_FLAGS, true, {}, {}});
      // The guest-memory typing must hold without the package's aliasing flag too.
      toolchains_.push_back(
          {"clang++-strict-aliasing", "clang++", std::string(KICKWELL_KIT_FLAGS) + " -fstrict-aliasing", false, {}, {}});
    }
    std::vector<std::function<void()>> jobs;
    // The runtime once per compiler, shared by every program.
    for (Toolchain& tc : toolchains_) {
      fs::path dir = work / tc.name;
      fs::create_directories(dir);
      for (const char* src : {"ppc/runtime.cpp", "ppc/guest_memory.cpp"}) {
        fs::path in = kSdk / src, out = dir / (fs::path(src).stem().string() + ".o");
        tc.objects.push_back(out);
        // Capturing tc by reference is sound because toolchains_ is not resized after this loop.
        jobs.push_back([in, out, &tc] { compile_host(tc, in, out, {}); });
      }
      // host_main includes the generated header; any generated folder will
      // do, so it is compiled with the first program's (below).
      tc.host_object = dir / "host_main.o";
    }
    fs::path host = ts::source_dir() / "kit" / "tests" / "support" / "host_main.cpp";

    fs::path bin = ts::test_bin() / "ppcprog";
    for (const char* name : {"hello", "loops", "recursion", "switch", "float"})
      programs_.push_back({name, bin / (std::string(name) + ".elf"), bin / (std::string(name) + ".dol"),
                           bin / (std::string(name) + ".symbols.txt"), ""});
    // Programs of our own and csmith's, built here.
    std::vector<std::pair<std::string, fs::path>> sources = {
        {"mix", ts::source_dir() / "kit" / "tests" / "programs" / "mix.c"},
        {"sequences", ts::source_dir() / "kit" / "tests" / "programs" / "sequences.c"}};
    for (int seed : csmith_seeds()) {
      std::string name = "csmith" + std::to_string(seed);
      fs::path c = work / (name + ".c");
      sources.push_back({name, c});
    }
    // Jobs capture an index, not a reference. programs_ is still growing here, and growing can
    // reallocate it; the jobs only run after the last push.
    for (auto& [name, src] : sources) {
      programs_.push_back({name, work / "ppc" / (name + ".elf"), work / "ppc" / (name + ".dol"),
                           work / "ppc" / (name + ".symbols.txt"), ""});
      size_t index = programs_.size() - 1;
      jobs.push_back([index, name = name, src = src, work] {
        Program& p = programs_[index];
        if (name.rfind("csmith", 0) == 0) {
          // The seed is whatever follows the six-letter prefix, such as "42" in csmith42.
          std::string seed = name.substr(6);
          if (shell("csmith --seed " + seed + " --no-argc --no-float --max-funcs 6 --max-block-depth 3 -o " +
                    q(src) + " >/dev/null 2>&1") != 0) {
            p.setup_error = "csmith failed";
            return;
          }
        }
        // The -I points at the csmith directory so that csmith's generated #include finds the
        // freestanding header there. -w silences warnings in the random code.
        std::string cmd = "KW_ELF2DOL=" + q(ts::program("kw-elf2dol")) + " bash " +
                          q(ts::source_dir() / "tools" / "ppcprog" / "build.sh") + " " + q(src) + " " +
                          q(work / "ppc") + " -w -I" + q(ts::source_dir() / "kit" / "tests" / "csmith") + " > " +
                          q(work / (name + ".build.log")) + " 2>&1";
        if (shell(cmd) != 0) p.setup_error = "cross build failed: " + ts::read_file(work / (name + ".build.log"));
      });
    }
    // Runs the runtime compiles and all program builds in one parallel pass.
    parallel(jobs);
    host_source_ = host;
  }

  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "needs qemu-ppc and the PowerPC cross compiler (Linux only)";
#endif
    if (!missing_.empty()) GTEST_SKIP() << "missing tools: " << missing_;
  }

  // Output goes to a log next to the object. The log is read back only on failure and only when
  // asked for.
  static bool compile_host(const Toolchain& tc, const fs::path& in, const fs::path& out,
                           const std::vector<fs::path>& includes, std::string* log = nullptr) {
    std::string cmd = tc.cxx + " " + tc.flags + " -I" + q(kSdk);
    for (auto& i : includes) cmd += " -I" + q(i);
    fs::path log_file = out.string() + ".log";
    cmd += " -c " + q(in) + " -o " + q(out) + " > " + q(log_file) + " 2>&1";
    bool ok = shell(cmd) == 0;
    if (!ok && log) *log = ts::read_file(log_file);
    return ok;
  }

  // qemu's answer for one program.
  static void run_qemu(const Program& p, Outcome& o) {
    fs::path work = dir_->path() / ("qemu-" + p.name);
    fs::create_directories(work);
    // timeout exits with 124 when it has to kill qemu, and the test checks for that code.
    o.expected_rc = shell("timeout 60 qemu-ppc -cpu 750 " + q(p.elf) + " > " + q(work / "qemu.out"));
    o.expected = ts::read_file(work / "qemu.out");
  }

  // qemu's answer and ours for one program.
  static void run_recompiled(const Program& p, Toolchain& tc, Outcome& o) {
    if (!p.setup_error.empty()) {
      o.error = p.setup_error;
      return;
    }
    fs::path work = dir_->path() / tc.name / ("run-" + p.name);
    fs::create_directories(work);
    fs::path gen = work / "generated";
    if (shell(q(ts::program("kw-recomp-gen")) + " " + q(p.dol) + " " + q(p.symbols) + " " + q(gen) + " " +
              q(dir_->path() / "recomp.toml") + " > " + q(work / "gen.log") + " 2>&1") != 0) {
      o.error = "recompiler failed: " + ts::read_file(work / "gen.log");
      return;
    }
    std::vector<fs::path> objects;
    std::string log;
    for (auto& e : fs::directory_iterator(gen)) {
      if (e.path().extension() != ".cpp") continue;
      fs::path obj = work / (e.path().stem().string() + ".o");
      if (!compile_host(tc, e.path(), obj, {gen}, &log)) {
        // The first file that fails aborts the run, and its log is cut to 4000 characters.
        o.error = "generated code does not compile: " + log.substr(0, 4000);
        return;
      }
      objects.push_back(obj);
    }
    {
      // Whichever run reaches this point first compiles host_main for this toolchain against its
      // own generated folder. The lock keeps two runs from compiling it at once, and later runs
      // find the object already there.
      std::lock_guard<std::mutex> lock(host_mutex_);
      if (!fs::exists(tc.host_object) && !compile_host(tc, host_source_, tc.host_object, {gen}, &log)) {
        o.error = "host main does not compile: " + log;
        return;
      }
    }
    // The link uses only the compiler, without the package flags, over the generated objects, the
    // runtime objects and host_main.
    std::string link = tc.cxx + " -o " + q(work / "prog");
    for (auto& obj : objects) link += " " + q(obj);
    for (auto& obj : tc.objects) link += " " + q(obj);
    link += " " + q(tc.host_object);
    if (shell(link + " > " + q(work / "link.log") + " 2>&1") != 0) {
      o.error = "link failed: " + ts::read_file(work / "link.log");
      return;
    }
    // The recompiled program takes the DOL path and runs under the same 60 s limit as qemu.
    o.actual_rc = shell("timeout 60 " + q(work / "prog") + " " + q(p.dol) + " > " + q(work / "rec.out"));
    o.actual = ts::read_file(work / "rec.out");
  }

  // Shared by every test in the suite. The fields are filled once in SetUpTestSuite and read by
  // the tests.
  static inline std::string missing_;
  static inline ts::TempDir* dir_ = nullptr;
  static inline std::vector<Toolchain> toolchains_;
  static inline std::vector<Program> programs_;
  static inline fs::path host_source_;
  static inline std::mutex host_mutex_;
};

TEST_F(Differential, RecompiledProgramsMatchQemu) {
  std::vector<Outcome> expected(programs_.size());
  std::vector<std::function<void()>> jobs;
  for (size_t i = 0; i < programs_.size(); ++i)
    if (programs_[i].setup_error.empty()) jobs.push_back([&, i] { run_qemu(programs_[i], expected[i]); });
  parallel(jobs);
  // Every (compiler, program) pair.
  struct Run {
    size_t program, toolchain;
    Outcome o;
  };
  std::vector<Run> runs;
  for (size_t t = 0; t < toolchains_.size(); ++t)
    for (size_t i = 0; i < programs_.size(); ++i)
      if (toolchains_[t].all_programs || programs_[i].name == "sequences") runs.push_back({i, t, expected[i]});
  jobs.clear();
  // runs is complete before any reference into it is taken, so the references stay valid while the
  // jobs run.
  for (Run& r : runs) jobs.push_back([&r] { run_recompiled(programs_[r.program], toolchains_[r.toolchain], r.o); });
  parallel(jobs);
  for (const Run& r : runs) {
    SCOPED_TRACE(programs_[r.program].name + " built by " + toolchains_[r.toolchain].name);
    const Outcome& o = r.o;
    // Stops the test at the first pair that failed to build or run, showing its log.
    ASSERT_EQ(o.error, "");
    if (o.expected_rc == 124) {
      // Random programs may run for ages; that says nothing about us.
      std::printf("note: %s timed out under qemu; not compared\n", programs_[r.program].name.c_str());
      continue;
    }
    EXPECT_FALSE(o.expected.empty()) << "qemu printed nothing";
    EXPECT_EQ(o.actual, o.expected);
    EXPECT_EQ(o.actual_rc, o.expected_rc);
  }
}

// The same runtime built by mingw with the Windows package's flags, recompiled
// programs run under Wine. (Not mix.c: mingw's fma ignores directed rounding
// modes, see fpu.h.)
TEST_F(Differential, WindowsBuildMatchesQemuUnderWine) {
  const std::string mingw = "x86_64-w64-mingw32-g++-posix";
  fs::path wine_run = ts::source_dir() / "scripts" / "wine-run.sh";
  if (!have(mingw) || !fs::exists("/usr/lib/wine/wine64")) GTEST_SKIP() << "needs mingw-w64 and Wine";
  for (const char* name : {"csmith42", "sequences"}) {
    SCOPED_TRACE(name);
    auto it = std::find_if(programs_.begin(), programs_.end(), [&](const Program& p) { return p.name == name; });
    ASSERT_NE(it, programs_.end());
    ASSERT_EQ(it->setup_error, "");
    fs::path work = dir_->path() / "wine" / name;
    fs::path gen = work / "generated";
    fs::create_directories(work);
    ASSERT_EQ(shell(q(ts::program("kw-recomp-gen")) + " " + q(it->dol) + " " + q(it->symbols) + " " + q(gen) + " " +
                    q(dir_->path() / "recomp.toml")),
              0);
    // A single static compile-and-link with the Windows flags, so the exe needs no mingw runtime
    // DLLs under Wine.
    std::string cmd = mingw + " " + KICKWELL_KIT_WINDOWS_FLAGS + " -static -I" + q(kSdk) + " -I" + q(gen);
    for (auto& e : fs::directory_iterator(gen))
      if (e.path().extension() == ".cpp") cmd += " " + q(e.path());
    cmd += " " + q(host_source_) + " " + q(kSdk / "ppc" / "runtime.cpp") + " " + q(kSdk / "ppc" / "guest_memory.cpp");
    cmd += " -o " + q(work / "prog.exe") + " > " + q(work / "build.log") + " 2>&1";
    ASSERT_EQ(shell(cmd), 0) << ts::read_file(work / "build.log");

    int expected_rc = shell("qemu-ppc -cpu 750 " + q(it->elf) + " > " + q(work / "qemu.out"));
    // Wine maps the Linux root to drive Z:, so the DOL's absolute path is passed as Z:/....
    int actual_rc = shell("timeout 300 " + q(wine_run) + " " + q(work / "prog.exe") + " 'Z:" + it->dol.string() +
                          "' > " + q(work / "wine.out") + " 2>" + q(work / "wine.err"));
    EXPECT_EQ(ts::read_file(work / "wine.out"), ts::read_file(work / "qemu.out")) << ts::read_file(work / "wine.err");
    EXPECT_EQ(actual_rc, expected_rc);
  }
}

#else

// Non-Linux builds register one skipped test so that the suite still reports why it did not run.
TEST(Differential, NeedsLinux) { GTEST_SKIP() << "needs qemu-ppc and the PowerPC cross compiler (Linux only)"; }

#endif

}  // namespace
