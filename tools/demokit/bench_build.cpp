// bench_build: the demo kit's build, stage by stage, and how well the compile
// stage runs in parallel. Efficiency at N jobs is the sum of the single
// compile times divided by N (the ideal wall time), against the wall time.
//
// With --real-size it instead builds a generated program of a real game's size
// (about 943,000 instructions in 14,000 functions) through install_game, as a
// user's build runs: the compile stage's wall time, compiler CPU, the peak
// memory of the largest compile and the efficiency, compiler CPU / (jobs x
// wall). Takes minutes.
//   bench_build [--real-size [--jobs N] [--files N] [--functions N] [WORK_DIR]]
// Prints figures only; never run as a test.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "demo_package.h"
#include "disc/sha1.h"
#include "large_program.h"
#include "mkdisc.h"
#include "installer/compiler.h"
#include "installer/images.h"
#include "installer/install.h"
#include "installer/package.h"
#include "installer/process.h"
#include "os/text.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The kit is always the source tree's kit folder, so callers give only the destination and the
// folder holding game.toml, kwdemo.symbols.txt and kickwell-demo.iso.
void lay_out_package(const fs::path& root, const fs::path& demo) {
  demokit::lay_out_package(root, fs::path(KICKWELL_SOURCE_DIR) / "kit", demo);
}

// CPU seconds and peak memory of the children waited for so far (a
// compiler's own children included).
struct ChildUsage {
  // User plus system CPU seconds, summed over all children waited for.
  double cpu = 0;
  // The peak of the single largest child, not a sum. ru_maxrss is in KiB, so dividing by 1024
  // gives MiB.
  double peak_mib = 0;
};
// The counts grow over the process's life, so callers take the difference of two readings for CPU
// time. The peak only rises and cannot be subtracted that way.
ChildUsage child_usage() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6,
          u.ru_maxrss / 1024.0};
}

// The real-size program's build through install_game with the given jobs and
// recompiler file count. The generated sources stay in work.
int real_size(const fs::path& work, unsigned jobs, unsigned files, int functions) {
  const fs::path src = KICKWELL_SOURCE_DIR, bin = KICKWELL_TEST_BIN;
  // 26 cases per switch make the mean function about 67 instructions, as in
  // the game: 14,000 functions, about 943,000 instructions.
  constexpr int kCases = 26;
  const fs::path ppc = work / "ppc", demo = work / "demo", root = work / "package";
  const std::string program = ppcprog::large_program(functions, 1, kCases);
  // The cross build takes minutes: an earlier one of the same program stays.
  std::string earlier;
  os::read_file(os::utf8(ppc / "real.c"), &earlier);
  // The cross build is reused only when the saved real.c equals the newly generated text exactly
  // and both its outputs exist. Otherwise ppc is wiped and built again.
  const bool reuse = earlier == program && fs::exists(ppc / "real.dol") && fs::exists(ppc / "real.symbols.txt");
  // The demo and package folders are always rebuilt from scratch; only ppc may carry over from an
  // earlier run.
  fs::remove_all(demo);
  fs::remove_all(root);
  fs::create_directories(demo);
  const auto g0 = Clock::now();
  if (!reuse) {
    fs::remove_all(ppc);
    fs::create_directories(ppc);
    {
      std::ofstream out(ppc / "real.c", std::ios::binary);
      out << program;
    }
    const std::string cross = "KW_ELF2DOL='" + (bin / "kw-elf2dol").string() + "' bash '" +
                              (src / "tools" / "ppcprog" / "build.sh").string() + "' '" + (ppc / "real.c").string() +
                              "' '" + ppc.string() + "' -I'" + (src / "kit" / "tests" / "programs").string() +
                              "' > '" + (ppc / "build.log").string() + "' 2>&1";
    // On failure real.c is removed, so the next run cannot match it and mistake partial outputs
    // for a finished build.
    if (std::system(cross.c_str()) != 0) {
      fs::remove(ppc / "real.c");
      std::fprintf(stderr, "cross build failed, see %s\n", (ppc / "build.log").c_str());
      return 1;
    }
  }
  std::printf("program of %d functions built for the Gekko in %.1f s%s\n", functions, seconds(g0, Clock::now()),
              reuse ? " (the earlier build)" : "");
  // The children's peak memory counts the cross compiler too, which is larger
  // than any compile measured here: a fresh child process measures the build.
  if (!reuse) {
    // Output still buffered at the fork would otherwise be printed by both processes.
    std::fflush(stdout);
    // The parent waited for the cross build, so its RUSAGE_CHILDREN includes it. The parent only
    // waits and passes on the exit status. The new child has fresh child counts and does the
    // measurement.
    pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      return 1;
    }
    if (pid > 0) {
      int status = 0;
      // A failed wait, or a child killed by a signal, gives status 1.
      if (waitpid(pid, &status, 0) != pid) return 1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
  }

  // The demo kit's files, with this program as the disc's main.dol.
  mkdisc::Disc disc;
  disc.id = "KWDE01";
  disc.name = "Kickwell Demo";
  std::string dol, error;
  // A successful read of an empty file leaves error empty, hence the separate message for that
  // case.
  if (!os::read_file(os::utf8(ppc / "real.dol"), &dol, &error) || dol.empty()) {
    std::fprintf(stderr, "%s\n", error.empty() ? "the cross build left an empty DOL" : error.c_str());
    return 1;
  }
  disc.dol.assign(dol.begin(), dol.end());
  if (!mkdisc::write_raw(disc, (demo / "kickwell-demo.iso").string(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fs::copy_file(ppc / "real.symbols.txt", demo / "kwdemo.symbols.txt");
  {
    std::ofstream out(demo / "game.toml");
    // The SHA-1 is taken over the same bytes that were just written into the disc image as its
    // main.dol.
    out << "id = \"KWDE01\"\ntitle = \"Kickwell Demo\"\ndol_sha1 = \""
        << disc::to_hex(disc::sha1(disc.dol.data(), disc.dol.size())) << "\"\nexecutable = \"demo\"\n";
  }
  lay_out_package(root, demo);
  {
    // This truncates the recomp.toml that lay_out_package copied, leaving only the [output]
    // section with the file count.
    std::ofstream out(root / "sdk" / "games" / "demo" / "recomp.toml");
    out << "[output]\nfile_count = " << files << "\n";
  }

  installer::Package pkg;
  std::string cxx;
  if (!installer::load_package(root, &pkg, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::map<std::string, std::pair<Clock::time_point, ChildUsage>> marks;
  // Each message is stored under its first word with the time and child usage at arrival. A later
  // message with the same first word overwrites the entry, so each mark holds the last such
  // message.
  installer::Reporter reporter{[&](const std::string& l) { marks[l.substr(0, l.find(' '))] = {Clock::now(), child_usage()}; },
                               [](double) {}};
  if (!installer::find_compiler(pkg, "", reporter, &cxx, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The first image found is the one installed. With none found, the function returns 1 without a
  // message.
  const auto found = installer::find_images(pkg, {}, reporter);
  if (found.empty()) return 1;
  installer::BuildOptions options;
  // keep stays on because the generated folder under build is read below.
  options.keep = true;
  options.jobs = jobs;
  const auto t0 = Clock::now();
  if (!installer::install_game(pkg, pkg.games[0], found[0].second, cxx, options, reporter, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto t1 = Clock::now();
  // All three stage messages must have arrived, or there is nothing to measure and the function
  // returns 1.
  if (!marks.count("Recompiling") || !marks.count("Compiling") || !marks.count("Linking")) return 1;
  const auto& [c0, u0] = marks["Compiling"];
  const auto& [c1, u1] = marks["Linking"];
  // The compile stage runs from the Compiling mark to the Linking mark. Its CPU is the difference
  // between the two readings, so it counts the children waited for in between.
  const double wall = seconds(c0, c1), cpu = u1.cpu - u0.cpu;
  // The recompile stage runs from the Recompiling mark to the Compiling mark.
  const double recompile = seconds(marks["Recompiling"].first, c0);

  const fs::path generated = root / "build" / "KWDE01" / "generated";
  const size_t instructions = ppcprog::generated_instructions(generated);
  const size_t sources = installer::build_sources(pkg, pkg.games[0], os::utf8(generated)).size();
  uintmax_t largest = 0, header = fs::file_size(generated / "ppc_recomp_shared.h");
  for (auto& e : fs::directory_iterator(generated))
    if (e.path().extension() == ".cpp") largest = std::max(largest, fs::file_size(e.path()));
  // Jobs are capped at the number of sources, because fewer files cannot keep more workers busy.
  // For example, 300 s of CPU with 8 jobs, 16 sources and a 40 s wall gives 300 / (8 × 40) ≈ 0.94.
  const double efficiency = cpu / (double(std::min<size_t>(jobs, sources)) * wall);
  const double per_instruction = cpu / double(instructions);
  // At 8 jobs with this efficiency, for the game's 943,000 instructions.
  const double projected = per_instruction * 943000.0 / (8.0 * efficiency);

  std::printf("\nReal-size build with %s, %u jobs, file_count %u\n", cxx.c_str(), jobs, files);
  std::printf("%zu instructions, %zu sources (largest generated %.2f MB, shared header %.2f MB)\n", instructions,
              sources, largest / 1e6, header / 1e6);
  std::printf("%-34s %9.1f\n", "recompile (s)", recompile);
  std::printf("%-34s %9.1f\n", "compile stage wall (s)", wall);
  std::printf("%-34s %9.1f\n", "compiler CPU (s)", cpu);
  std::printf("%-34s %9.3f\n", "compiler CPU per instruction (ms)", 1000 * per_instruction);
  // This is the largest single child waited for up to the Linking mark. In this process the cross
  // build is not among them.
  std::printf("%-34s %9.0f\n", "peak memory of one compile (MiB)", u1.peak_mib);
  std::printf("%-34s %8.0f%%\n", "parallel efficiency", 100 * efficiency);
  std::printf("%-34s %9.1f\n", "whole install (s)", seconds(t0, t1));
  std::printf("figure: real-size build (%zu instructions, %u files), %u jobs | %.1f s wall, %.0f s compiler CPU (%.2f ms per instruction) | install_game, the package's flags | <= 45 s at 8 jobs\n",
              instructions, files, jobs, wall, cpu, 1000 * per_instruction);
  std::printf("figure: real-size build, %u files, projected to 8 jobs | %.0f s wall for 943,000 instructions (%s) | CPU per instruction / (8 x efficiency) | <= 45 s\n",
              files, projected, projected <= 45 ? "met" : "not met");
  std::printf("figure: real-size build, %u files, peak memory of the largest compile | %.0f MiB (%.2f MB file) | | <= 400 MB\n",
              files, u1.peak_mib, largest / 1e6);
  std::printf("figure: real-size build, %u files, parallel compile efficiency | %.0f%% at %u jobs | compiler CPU / (jobs x wall) | >= 85%% at 8 jobs\n",
              files, 100 * efficiency, jobs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool real = false;
  unsigned jobs = 8, files = 16;
  int functions = 14000;
  fs::path real_work = fs::temp_directory_path() / "bench_build_real";
  // Any argument not matched by an option becomes the work folder. This includes --jobs, --files
  // or --functions given last without a value.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--real-size")) real = true;
    else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) jobs = unsigned(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--files") && i + 1 < argc) files = unsigned(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--functions") && i + 1 < argc) functions = std::atoi(argv[++i]);
    else real_work = argv[i];
  }
  // Zero or negative values are raised to 1 before the real-size build.
  if (real) return real_size(real_work, std::max(1u, jobs), std::max(1u, files), std::max(1, functions));
  testing_support::TempDir dir("kw-bench");
  lay_out_package(dir.path(), KICKWELL_DEMOKIT_DIR);
  installer::Package pkg;
  std::string error, cxx;
  if (!installer::load_package(dir.path(), &pkg, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const installer::GameInfo& game = pkg.games[0];

  std::vector<std::pair<std::string, Clock::time_point>> marks;
  // Every reporter line is appended with its time. Consecutive marks bound the stages printed
  // below.
  installer::Reporter reporter{[&](const std::string& l) { marks.push_back({l, Clock::now()}); }, [](double) {}};
  const auto t0 = Clock::now();
  if (!installer::find_compiler(pkg, "", reporter, &cxx, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto t1 = Clock::now();
  const auto found = installer::find_images(pkg, {}, reporter);
  if (found.empty()) return 1;
  // The marks are cleared before install_game, so only its messages bound the stages.
  marks.clear();
  installer::BuildOptions options;
  options.keep = true;
  const auto t2 = Clock::now();
  if (!installer::install_game(pkg, game, found[0].second, cxx, options, reporter, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto t3 = Clock::now();

  std::printf("Build of the demo kit with %s\n\n", cxx.c_str());
  std::printf("%-34s %9s\n", "stage", "seconds");
  std::printf("%-34s %9.3f\n", "find the compiler (with probe)", seconds(t0, t1));
  // Names are paired with marks by position. Each stage ends at the next mark, so the last mark
  // only closes a stage, and fewer than five marks print fewer rows.
  const char* names[] = {"extract main.dol", "recompile", "compile (all at once)", "link, install, stamp"};
  for (size_t i = 0; i + 1 < marks.size() && i < 4; ++i)
    std::printf("%-34s %9.3f   (%s)\n", names[i], seconds(marks[i].second, marks[i + 1].second),
                marks[i].first.c_str());
  std::printf("%-34s %9.3f\n\n", "whole install", seconds(t2, t3));

  // The compile stage alone, from the kept work folder.
  const fs::path work = dir.path() / "build" / game.id;
  const std::string generated = os::utf8(work / "generated");
  const std::vector<std::string> sources = installer::build_sources(pkg, game, generated);
  std::vector<std::vector<std::string>> commands;
  // There is one compile command per source, and each writes its own bench_N.o in the obj folder.
  for (size_t i = 0; i < sources.size(); ++i)
    commands.push_back(installer::compile_command(pkg, game, cxx, generated, sources[i],
                                                  os::utf8(work / "obj" / ("bench_" + std::to_string(i) + ".o"))));
  // single is the sum of the one-at-a-time wall times, the work the parallel runs share out.
  double single = 0;
  for (const auto& c : commands) {
    const auto a = Clock::now();
    installer::run_process(c);
    single += seconds(a, Clock::now());
  }
  std::printf("%zu compiles, one at a time: %.3f s in all\n\n", commands.size(), single);
  std::printf("%5s %10s %12s %11s\n", "jobs", "wall (s)", "ideal (s)", "efficiency");
  // Every job count compiles all sources again, and results are not checked.
  for (unsigned jobs : {1u, 2u, 4u, 8u}) {
    const auto a = Clock::now();
    installer::run_parallel(commands, jobs, [](uint64_t, const installer::ProcessResult&) { return true; });
    const double wall = seconds(a, Clock::now());
    const double ideal = single / jobs;
    // For example, single = 40 s at 8 jobs gives an ideal of 5 s. A 6.25 s wall then prints 80%.
    std::printf("%5u %10.3f %12.3f %10.0f%%\n", jobs, wall, ideal, 100.0 * ideal / wall);
    if (jobs == 8)
      std::printf("figure: parallel compile efficiency, demo kit's %zu files | %.0f%% at 8 jobs | one at a time %.1f s | >= 85%% at 8 jobs (a game of real size)\n",
                  commands.size(), 100.0 * ideal / wall, single);
  }
  std::printf("\n(ideal = sum of single compile times / jobs; this machine has %u hardware threads)\n",
              std::thread::hardware_concurrency());
  return 0;
}
