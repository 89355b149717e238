// What a build tells its caller while it runs, and how it is asked to run.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace installer {

// A build's progress: lines of text, and a fraction from 0 to 1. The progress
// callback may be called from the compile workers' threads, one call at a time.
struct Reporter {
  std::function<void(const std::string& line)> line;
  std::function<void(double fraction)> progress;
};

struct BuildOptions {
  unsigned jobs = 0;                      // parallel compilers; 0: one per hardware thread
  bool keep = false;                      // keep the work folder after a successful build
  const std::atomic<bool>* cancel = nullptr;  // polled between stages and after each compile
};

}  // namespace installer
