// Prints the cost of run_process against a shell starting the same program,
// and run_parallel's overhead against the ideal schedule.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "installer/process.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The number of spawns comes from the first argument and is 500 by default.
  const int spawns = argc > 1 ? std::atoi(argv[1]) : 500;
#ifdef _WIN32
  const std::vector<std::string> trivial = {std::string(KICKWELL_TEST_BIN) + "/kw-testchild.exe", "exit", "0"};
  const std::vector<std::string> sleeper = {std::string(KICKWELL_TEST_BIN) + "/kw-testchild.exe", "sleep", "200"};
#else
  const std::vector<std::string> trivial = {"/bin/true"};
  const std::vector<std::string> sleeper = {"sleep", "0.2"};
#endif

  auto start = std::chrono::steady_clock::now();
  // Each run_process call waits for its child before the next one starts. A nonzero exit stops the
  // benchmark with status 1.
  for (int i = 0; i < spawns; ++i) {
    if (installer::run_process(trivial).exit_code != 0) {
      std::fprintf(stderr, "%s failed\n", trivial[0].c_str());
      return 1;
    }
  }
  const double ours = seconds_since(start);
  std::printf("spawn: run_process %-22s %6d runs  %8.3f s  %7.1f us each\n", trivial[0].c_str(), spawns, ours,
              ours * 1e6 / spawns);
#ifndef _WIN32
  // One shell starts /bin/true the same number of times as the loop above. This is the reference
  // cost of a start without run_process, and ours / shell above 1 means run_process is slower.
  const std::string loop = "i=0; while [ $i -lt " + std::to_string(spawns) + " ]; do /bin/true; i=$((i+1)); done";
  start = std::chrono::steady_clock::now();
  // This is a single run_process call, so its own cost is spread over all the spawns in the loop.
  installer::run_process({"/bin/sh", "-c", loop});
  const double shell = seconds_since(start);
  std::printf("spawn: /bin/sh loop of /bin/true        %6d runs  %8.3f s  %7.1f us each  (run_process %.2fx)\n",
              spawns, shell, shell * 1e6 / spawns, ours / shell);
  std::printf("figure: run_process spawn | %.1f us each | /bin/sh loop %.1f us each | \n", ours * 1e6 / spawns,
              shell * 1e6 / spawns);
#endif

  // 32 commands of 0.2 s on 8 workers take four rounds, so the ideal time is 4 × 0.2 = 0.8 s.
  // Anything above that is printed as overhead.
  const std::vector<std::vector<std::string>> commands(32, sleeper);
  start = std::chrono::steady_clock::now();
  // The callback accepts every result. ok is what run_parallel returns, and false makes the exit
  // status 1.
  const bool ok = installer::run_parallel(commands, 8, [](uint64_t, const installer::ProcessResult&) { return true; });
  const double parallel = seconds_since(start);
  std::printf("run_parallel: 32 x sleep 0.2 on 8 workers  %.3f s  (ideal 0.800 s, overhead %.1f ms)%s\n", parallel,
              (parallel - 0.8) * 1e3, ok ? "" : "  [a command failed]");
  std::printf("figure: run_parallel, 32 x sleep 0.2 on 8 workers | %.3f s | ideal 0.800 s | \n", parallel);
  return ok ? 0 : 1;
}
