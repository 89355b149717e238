// Child processes: every external program runs hidden, without standard
// input, with standard output and error captured together, and is waited for
// without a time limit. Children end with the launcher, however it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace installer {

struct ProcessResult {
  // The exit code; -1 when no process ran or its end could not be waited
  // for (the output then ends with the reason). A crash gives a negative code:
  // on Windows the system's code taken as signed, on POSIX -(128 + signal).
  int32_t exit_code = -1;
  // Standard output and error as the bytes reached the pipe; "cannot start "
  // and the program when it did not start.
  std::string output;
};

// Call once at start-up, before any thread or child: makes children's exits
// waitable whatever the parent passed on (an ignored SIGCHLD on POSIX).
void prepare_processes();

// Runs args (program first, each string one argument as the program receives
// it) in the folder cwd (empty: the current folder). A program without a
// folder part is looked up on the PATH.
ProcessResult run_process(const std::vector<std::string>& args, const std::string& cwd = {});

// Runs the commands on exactly `jobs` worker threads (0 counts as 1). on_done
// gets each finished command's index and result, one call at a time in the
// order the commands finish; returning false starts no further command.
// True when every command ran, exited with 0 and no callback said stop.
// False with a sentence in *error when a worker thread cannot be started.
bool run_parallel(const std::vector<std::vector<std::string>>& commands, unsigned jobs,
                  const std::function<bool(uint64_t, const ProcessResult&)>& on_done,
                  std::string* error = nullptr);

// The Windows command line for args, quoted so that the system's argument
// parser gives back exactly the given strings (UTF-8 here; Windows widens it).
std::string windows_command_line(const std::vector<std::string>& args);

}  // namespace installer
