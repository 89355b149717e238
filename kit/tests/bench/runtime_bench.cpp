// Run speed of recompiled programs against qemu-ppc and a native build of the
// same C, and the cost of compiling the generated sources with the package's
// flags: per file compile time and peak memory, wall time with several jobs
// and how well those jobs overlap. Two programs: the workload of
// kit/tests/programs/bench.c (a long run) and a large generated program of
// many functions. Each run is timed in three rounds and its figure is the
// fastest. Prints figures; asserts nothing.
//   bench_runtime [--quick] [--jobs N] [WORK_DIR]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "large_program.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
  int rc = -1;
  double seconds = 0;
  double cpu = 0;
  long peak_kib = 0;
};

// Runs the command through /bin/sh -c so that redirections and leading variable assignments in it
// work. Returns -1 when the spawn fails; otherwise the caller must reap the pid with wait4.
pid_t spawn_shell(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  return pid;
}

// Wall time runs from the given start up to the moment the child is reaped. CPU time adds user and
// system time from the rusage that wait4 filled in. A child killed by a signal gets rc -1, the
// same as a failed spawn.
Run finish(int status, const rusage& usage, std::chrono::steady_clock::time_point start) {
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  // On Linux, ru_maxrss is in kilobytes, so the field name and the later division by 1024 give
  // MiB.
  r.peak_kib = usage.ru_maxrss;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Runs a shell command, measuring wall time, CPU time and peak memory.
Run measure(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = spawn_shell(command);
  // A failed spawn returns a default Run, with rc -1 and zero times.
  if (pid < 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return finish(status, usage, start);
}

// Runs the commands with up to jobs at a time; one Run per command.
std::vector<Run> measure_parallel(const std::vector<std::string>& commands, unsigned jobs, double* wall) {
  std::vector<Run> runs(commands.size());
  // Maps each live child's pid to its command index and its start time, so a reaped pid can be
  // filed under the right slot and timed from its own start.
  std::map<pid_t, std::pair<size_t, std::chrono::steady_clock::time_point>> running;
  auto start = std::chrono::steady_clock::now();
  size_t next = 0;
  // jobs must be at least 1: with 0 nothing is ever spawned and this loop never ends, so main
  // raises 0 to 1.
  while (next < commands.size() || !running.empty()) {
    while (next < commands.size() && running.size() < jobs) {
      pid_t pid = spawn_shell(commands[next]);
      // A command that fails to spawn keeps its default Run, with rc -1, and the loop still moves
      // on to the next one.
      if (pid > 0) running[pid] = {next, std::chrono::steady_clock::now()};
      ++next;
    }
    int status = 0;
    rusage usage{};
    // Blocks until any child exits. This lets a new command start as soon as one slot frees up,
    // not when a whole batch is done.
    pid_t pid = wait4(-1, &status, 0, &usage);
    // wait4 fails once no child is left to wait for, and that ends the loop.
    if (pid < 0) break;
    auto it = running.find(pid);
    // A pid not in the map is not one of these commands and is ignored.
    if (it == running.end()) continue;
    runs[it->second.first] = finish(status, usage, it->second.second);
    running.erase(it);
  }
  *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return runs;
}

// Single quotes keep a path with spaces as one shell word.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// A missing or unreadable file reads as an empty string. The output comparison depends on this,
// since it treats empty qemu output as a mismatch.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The numbers one bench_program call leaves behind for main's summary lines. Times are in seconds
// and memory is in MiB.
struct Figures {
  double qemu = 0, recompiled = 0, native = 0;  // fastest rounds
  bool same = false;
  size_t files = 0, instructions = 0;
  uintmax_t largest_bytes = 0;
  double largest_seconds = 0, largest_mib = 0, peak_mib = 0, compile_wall = 0, efficiency = 0;
};

// Builds src for the PowerPC and natively, recompiles and compiles it, runs
// all three. False when a step fails.
bool bench_program(const std::string& name, const fs::path& src, const std::string& defines, const fs::path& work,
                   unsigned jobs, Figures& f) {
  const fs::path srcdir = KICKWELL_SOURCE_DIR, bin = KICKWELL_TEST_BIN;
  const fs::path sdk = srcdir / "kit" / "sdk", programs = srcdir / "kit" / "tests" / "programs";
  const std::string flags = KICKWELL_KIT_FLAGS, cxx = KICKWELL_KIT_CXX;
  fs::path dir = work / name;
  // Starts from an empty directory so that no object or output from an earlier run is reused.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::printf("\n== %s\n", name.c_str());
  std::fflush(stdout);
  // build.sh leaves stem.elf, stem.dol and stem.symbols.txt in dir. The ELF is run under qemu, and
  // the DOL and symbols feed the recompiler.
  std::string build = "KW_ELF2DOL=" + q(bin / "kw-elf2dol") + " bash " + q(srcdir / "tools" / "ppcprog" / "build.sh") +
                      " " + q(src) + " " + q(dir) + " -I" + q(programs) + " " + defines + " > " + q(dir / "ppc.log") +
                      " 2>&1";
  if (measure(build).rc != 0) {
    std::printf("cross build failed, see %s\n", (dir / "ppc.log").c_str());
    return false;
  }
  std::string stem = src.stem().string();
  fs::path gen = dir / "generated";
  if (measure(q(bin / "kw-recomp-gen") + " " + q(dir / (stem + ".dol")) + " " + q(dir / (stem + ".symbols.txt")) + " " +
              q(gen))
          .rc != 0) {
    std::printf("recompiling failed\n");
    return false;
  }
  f.instructions = ppcprog::generated_instructions(gen);

  std::vector<fs::path> sources;
  for (auto& e : fs::directory_iterator(gen))
    if (e.path().extension() == ".cpp") sources.push_back(e.path());
  // Sorting fixes the row order. runs[i] still matches sources[i] because measure_parallel stores
  // each result at its command's index.
  std::sort(sources.begin(), sources.end());
  std::vector<std::string> compiles;
  std::vector<fs::path> objects;
  for (auto& s : sources) {
    objects.push_back(dir / (s.stem().string() + ".o"));
    compiles.push_back(cxx + " " + flags + " -I" + q(sdk) + " -I" + q(gen) + " -c " + q(s) + " -o " + q(objects.back()));
  }
  double wall = 0;
  std::vector<Run> runs = measure_parallel(compiles, jobs, &wall);
  double cpu = 0;
  std::printf("%-24s %10s %10s %10s %10s\n", "generated file", "bytes", "wall s", "cpu s", "peak MiB");
  for (size_t i = 0; i < sources.size(); ++i) {
    uintmax_t size = fs::file_size(sources[i]);
    const Run& r = runs[i];
    std::printf("%-24s %10ju %10.2f %10.2f %10.1f%s\n", sources[i].filename().c_str(), size, r.seconds, r.cpu,
                r.peak_kib / 1024.0, r.rc ? "  FAILED" : "");
    // Stops at the first failed compile, right after printing its row.
    if (r.rc) return false;
    cpu += r.cpu;
    // Takes the largest file by source size in bytes. With strict > the first of equal sizes, in
    // sorted order, wins.
    if (size > f.largest_bytes) f.largest_bytes = size, f.largest_seconds = r.cpu, f.largest_mib = r.peak_kib / 1024.0;
    f.peak_mib = std::max(f.peak_mib, r.peak_kib / 1024.0);
  }
  f.files = sources.size();
  f.compile_wall = wall;
  size_t slots = std::min<size_t>(jobs, sources.size());
  // Compiler CPU divided by the CPU the busy slots could have used. Example: 60 s of CPU, 10 s of
  // wall time and 8 slots give 60 / 80 = 75%. With 3 files and 8 jobs only 3 slots count.
  f.efficiency = slots ? cpu / (wall * double(slots)) : 0;
  std::printf("%zu files, %zu instructions: %.2f s wall with %u jobs, %.2f s of compiler CPU, efficiency %.0f%%\n",
              sources.size(), f.instructions, wall, jobs, cpu, 100 * f.efficiency);

  // The link also compiles host_main, the runtime and guest memory from source, with the same
  // flags as the generated objects.
  std::string link = cxx + " " + flags + " -I" + q(sdk) + " -I" + q(gen) + " -o " + q(dir / "recompiled");
  for (auto& o : objects) link += " " + q(o);
  link += " " + q(srcdir / "kit" / "tests" / "support" / "host_main.cpp") + " " + q(sdk / "ppc" / "runtime.cpp") + " " +
          q(sdk / "ppc" / "guest_memory.cpp");
  // The reference build compiles the same C with the same defines, so all three runs do the same
  // work.
  std::string native = "gcc -O2 -march=native -ffp-contract=fast -I" + q(programs) + " " + defines + " -o " +
                       q(dir / "native") + " " + q(src);
  // Because of short-circuit evaluation, the native build is not tried when the link fails.
  if (measure(link + " > " + q(dir / "link.log") + " 2>&1").rc != 0 ||
      measure(native + " > " + q(dir / "native.log") + " 2>&1").rc != 0) {
    std::printf("host build failed, see %s\n", dir.c_str());
    return false;
  }

  // Rounds interleave the three so that a busy spell of a shared machine hits
  // them alike; each figure is its fastest round, the one least disturbed.
  // Every round's output is compared, not only the last one's.
  constexpr int kRounds = 3;
  Run emu[kRounds], rec[kRounds], nat[kRounds];
  f.same = true;
  for (int i = 0; i < kRounds; ++i) {
    // qemu runs the ELF, while the recompiled binary takes the DOL as its argument. The native
    // build needs no input.
    emu[i] = measure("qemu-ppc -cpu 750 " + q(dir / (stem + ".elf")) + " > " + q(dir / "qemu.out"));
    rec[i] = measure(q(dir / "recompiled") + " " + q(dir / (stem + ".dol")) + " > " + q(dir / "rec.out"));
    nat[i] = measure(q(dir / "native") + " > " + q(dir / "native.out"));
    std::string expected = read_file(dir / "qemu.out");
    // qemu's output is the reference. Empty output counts as a mismatch, so a run that printed
    // nothing is not reported as agreeing.
    f.same = f.same && !expected.empty() && read_file(dir / "rec.out") == expected &&
             read_file(dir / "native.out") == expected;
  }
  // Prints one row and leaves its fastest round in fastest, starting from round 1. Peak memory is
  // the largest across the rounds.
  auto row = [](const char* what, const Run (&r)[kRounds], double& fastest) {
    std::printf("%-14s", what);
    long peak = 0;
    fastest = r[0].seconds;
    for (const Run& x : r) {
      std::printf(" %10.3f", x.seconds);
      fastest = std::min(fastest, x.seconds);
      peak = std::max(peak, x.peak_kib);
    }
    std::printf(" %10.1f\n", peak / 1024.0);
  };
  std::printf("%-14s %10s %10s %10s %10s\n", "run", "round 1", "round 2", "round 3", "peak MiB");
  row("qemu-ppc", emu, f.qemu);
  row("recompiled", rec, f.recompiled);
  row("native", nat, f.native);
  std::printf("output: %s\n", f.same ? "the same from all three" : "DIFFERS");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  // hardware_concurrency may return 0; the check below raises that to 1.
  unsigned jobs = std::thread::hardware_concurrency();
  fs::path work = fs::temp_directory_path() / "bench_runtime";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) jobs = unsigned(std::atoi(argv[++i]));
    else work = argv[i];
  }
  if (jobs == 0) jobs = 1;
  fs::create_directories(work);
  const fs::path programs = fs::path(KICKWELL_SOURCE_DIR) / "kit" / "tests" / "programs";
  std::printf("working in %s, compiling with %u jobs%s\n", work.c_str(), jobs, quick ? " (quick run)" : "");

  Figures small, large;
  bool ok_small = bench_program("workload", programs / "bench.c", quick ? "-DKW_ROUNDS=400" : "-DKW_ROUNDS=16000",
                                work, jobs, small);
  fs::path big = work / "large.c";
  {
    std::ofstream out(big);
    // The quick run uses smaller sizes for both arguments.
    out << ppcprog::large_program(quick ? 1500 : 6000, quick ? 300 : 3000);
  }
  bool ok_large = bench_program("large", big, "", work, jobs, large);

  // One line per figure for scripts/bench.sh: name | now | reference | goal.
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  if (ok_small) {
    std::printf("figure: workload recompiled vs native | %.2fx native (%.2f s vs %.2f s)%s | native gcc -O2 -march=native | <= 2x native\n",
                ratio(small.recompiled, small.native), small.recompiled, small.native, small.same ? "" : ", OUTPUT DIFFERS");
    std::printf("figure: workload recompiled vs qemu-ppc | %.2fx faster (%.2f s vs %.2f s) | qemu-ppc -cpu 750 | >= 3x faster\n",
                ratio(small.qemu, small.recompiled), small.recompiled, small.qemu);
  }
  if (ok_large) {
    std::printf("figure: large program (%zu instructions) recompiled vs native | %.2fx native (%.2f s vs %.2f s)%s | native gcc -O2 -march=native | <= 2x native\n",
                large.instructions, ratio(large.recompiled, large.native), large.recompiled, large.native,
                large.same ? "" : ", OUTPUT DIFFERS");
    std::printf("figure: large program recompiled vs qemu-ppc | %.2fx faster (%.2f s vs %.2f s) | qemu-ppc -cpu 750 | >= 3x faster\n",
                ratio(large.qemu, large.recompiled), large.recompiled, large.qemu);
    std::printf("figure: compile of the large program's %zu files, %u jobs | %.1f s wall | %zu instructions | <= 45 s for 943,000 instructions at 8 jobs\n",
                large.files, jobs, large.compile_wall, large.instructions);
    std::printf("figure: peak memory per compile | %.0f MiB (largest file %.1f MB: %.1f s, %.0f MiB) | | <= 400 MB\n",
                large.peak_mib, large.largest_bytes / 1e6, large.largest_seconds, large.largest_mib);
    std::printf("figure: parallel compile efficiency, large program | %.0f%% at %u jobs | compiler CPU / (jobs x wall) | >= 85%% at 8 jobs\n",
                100 * large.efficiency, jobs);
  }
  // Exits 1 only when a program's build or compile chain failed. Output that differs is printed
  // but does not change the exit code.
  return ok_small && ok_large ? 0 : 1;
}
