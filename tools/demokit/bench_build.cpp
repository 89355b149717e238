// bench_build: the demo kit's build, stage by stage, and how well the compile
// stage runs in parallel. Efficiency at N jobs is the sum of the single
// compile times divided by N (the ideal wall time), against the wall time.
// Prints figures only; never run as a test.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "demo_package.h"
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

void lay_out_package(const fs::path& root, const fs::path& demo) {
  demokit::lay_out_package(root, fs::path(KICKWELL_SOURCE_DIR) / "kit", demo);
}

}  // namespace

int main() {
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
  installer::Reporter reporter{[&](const std::string& l) { marks.push_back({l, Clock::now()}); }, [](double) {}};
  const auto t0 = Clock::now();
  if (!installer::find_compiler(pkg, "", reporter, &cxx, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto t1 = Clock::now();
  const auto found = installer::find_images(pkg, {}, reporter);
  if (found.empty()) return 1;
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
  for (size_t i = 0; i < sources.size(); ++i)
    commands.push_back(installer::compile_command(pkg, game, cxx, generated, sources[i],
                                                  os::utf8(work / "obj" / ("bench_" + std::to_string(i) + ".o"))));
  double single = 0;
  for (const auto& c : commands) {
    const auto a = Clock::now();
    installer::run_process(c);
    single += seconds(a, Clock::now());
  }
  std::printf("%zu compiles, one at a time: %.3f s in all\n\n", commands.size(), single);
  std::printf("%5s %10s %12s %11s\n", "jobs", "wall (s)", "ideal (s)", "efficiency");
  for (unsigned jobs : {1u, 2u, 4u, 8u}) {
    const auto a = Clock::now();
    installer::run_parallel(commands, jobs, [](uint64_t, const installer::ProcessResult&) { return true; });
    const double wall = seconds(a, Clock::now());
    const double ideal = single / jobs;
    std::printf("%5u %10.3f %12.3f %10.0f%%\n", jobs, wall, ideal, 100.0 * ideal / wall);
    if (jobs == 8)
      std::printf("figure: parallel compile efficiency, demo kit's %zu files | %.0f%% at 8 jobs | one at a time %.1f s | >= 85%% at 8 jobs (a game of real size)\n",
                  commands.size(), 100.0 * ideal / wall, single);
  }
  std::printf("\n(ideal = sum of single compile times / jobs; this machine has %u hardware threads)\n",
              std::thread::hardware_concurrency());
  return 0;
}
