// Run speed of recompiled programs against qemu-ppc and a native build of the
// same C, and the compile time and peak memory of every generated file at the
// kit's flags. Prints a table; asserts nothing.
//   kw-runtime-bench [WORK_DIR]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
  int rc = -1;
  double seconds = 0;
  long peak_kib = 0;
};

// Runs a shell command, measuring wall time and the child's peak memory.
Run measure(const std::string& command) {
  Run r;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return r;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kib = usage.ru_maxrss;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
  const fs::path src = KICKWELL_SOURCE_DIR, bin = KICKWELL_TEST_BIN;
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kw-runtime-bench";
  const std::string flags = KICKWELL_KIT_FLAGS, cxx = KICKWELL_KIT_CXX;
  fs::create_directories(work);
  const fs::path programs = src / "kit" / "tests" / "programs", sdk = src / "kit" / "sdk";

  std::printf("building in %s\n", work.c_str());
  std::string build = "KW_ELF2DOL=" + q(bin / "kw-elf2dol") + " bash " + q(src / "tools" / "ppcprog" / "build.sh") + " " +
                      q(programs / "bench.c") + " " + q(work) + " > " + q(work / "ppc.log") + " 2>&1";
  if (measure(build).rc != 0) {
    std::printf("cross build failed, see %s\n", (work / "ppc.log").c_str());
    return 1;
  }
  fs::path gen = work / "generated";
  if (measure(q(bin / "kw-recomp-gen") + " " + q(work / "bench.dol") + " " + q(work / "bench.symbols.txt") + " " +
              q(gen))
          .rc != 0) {
    std::printf("recompiling failed\n");
    return 1;
  }

  std::printf("\n%-28s %10s %12s %12s\n", "generated file", "bytes", "compile s", "peak MiB");
  std::vector<fs::path> objects;
  uintmax_t largest = 0;
  std::string largest_name;
  for (auto& e : fs::directory_iterator(gen)) {
    if (e.path().extension() != ".cpp") continue;
    fs::path obj = work / (e.path().stem().string() + ".o");
    Run r = measure(cxx + " -std=c++20 " + flags + " -I" + q(sdk) + " -I" + q(gen) + " -c " + q(e.path()) + " -o " +
                    q(obj));
    uintmax_t size = fs::file_size(e.path());
    if (size > largest) largest = size, largest_name = e.path().filename().string();
    std::printf("%-28s %10ju %12.2f %12.1f%s\n", e.path().filename().c_str(), size, r.seconds, r.peak_kib / 1024.0,
                r.rc ? "  FAILED" : "");
    objects.push_back(obj);
  }
  std::printf("largest: %s (%ju bytes)\n", largest_name.c_str(), largest);

  std::string link = cxx + " -std=c++20 " + flags + " -I" + q(sdk) + " -I" + q(gen) + " -o " + q(work / "recompiled");
  for (auto& o : objects) link += " " + q(o);
  link += " " + q(src / "kit" / "tests" / "support" / "host_main.cpp") + " " + q(sdk / "ppc" / "runtime.cpp") + " " +
          q(sdk / "ppc" / "guest_memory.cpp");
  std::string native = "cc -O2 -o " + q(work / "native") + " " + q(programs / "bench.c");
  if (measure(link).rc != 0 || measure(native).rc != 0) {
    std::printf("host build failed\n");
    return 1;
  }

  Run emu = measure("qemu-ppc -cpu 750 " + q(work / "bench.elf") + " > " + q(work / "qemu.out"));
  Run rec = measure(q(work / "recompiled") + " " + q(work / "bench.dol") + " > " + q(work / "rec.out"));
  Run nat = measure(q(work / "native") + " > " + q(work / "native.out"));
  auto same = [&](const char* name) {
    std::FILE* a = std::fopen((work / "qemu.out").c_str(), "rb");
    std::FILE* b = std::fopen((work / name).c_str(), "rb");
    char x[64] = {}, y[64] = {};
    size_t n = a ? std::fread(x, 1, 63, a) : 0, m = b ? std::fread(y, 1, 63, b) : 0;
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    return n == m && std::string(x) == std::string(y);
  };
  std::printf("\n%-14s %10s %10s %8s\n", "run", "seconds", "peak MiB", "output");
  std::printf("%-14s %10.3f %10.1f %8s\n", "qemu-ppc", emu.seconds, emu.peak_kib / 1024.0, "ref");
  std::printf("%-14s %10.3f %10.1f %8s\n", "recompiled", rec.seconds, rec.peak_kib / 1024.0, same("rec.out") ? "same" : "DIFFERS");
  std::printf("%-14s %10.3f %10.1f %8s\n", "native x86-64", nat.seconds, nat.peak_kib / 1024.0, same("native.out") ? "same" : "DIFFERS");
  if (rec.seconds > 0 && nat.seconds > 0)
    std::printf("\nrecompiled is %.1fx faster than qemu-ppc and %.1fx slower than native\n", emu.seconds / rec.seconds,
                rec.seconds / nat.seconds);
  return 0;
}
