/*
 * Turns argument lists into Windows command lines and runs many commands on worker threads, each
 * through run_process with the current folder. windows_command_line quotes only the arguments that
 * need it and escapes backslashes and quotes inside them. run_parallel's workers share an atomic
 * index, so each command is taken by one worker only. Results reach on_done under a mutex, one at
 * a time. A false return from on_done, or a worker that cannot start, sets a shared stop flag that
 * keeps any further command from starting.
 */
#include "installer/process.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "os/threads.h"

namespace installer {
namespace {

bool needs_quotes(const std::string& arg) {
  // An empty argument must be quoted, or it would vanish from the command line.
  if (arg.empty()) return true;
  for (char c : arg) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"') return true;
  }
  return false;
}

}  // namespace

std::string windows_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    const std::string& arg = args[i];
    if (!needs_quotes(arg)) {
      line += arg;
      continue;
    }
    line += '"';
    // Backslashes are held back and only counted until the next other character shows whether they
    // stand before a quote.
    size_t slashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      // Backslashes count only before a quote: there each one is doubled and
      // the quote escaped.
      line.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
      slashes = 0;
      // Example: x\" (x, one backslash, a quote) becomes x\\\": the one backslash doubled, then an
      // escaping backslash and the quote.
      line += c;
    }
    line.append(2 * slashes, '\\');
    line += '"';
  }
  return line;
}

bool run_parallel(const std::vector<std::vector<std::string>>& commands, unsigned jobs,
                  const std::function<bool(uint64_t, const ProcessResult&)>& on_done, std::string* error) {
  if (jobs == 0) jobs = 1;
  std::atomic<uint64_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> all_ok{true};
  std::mutex done_mutex;
  const uint64_t count = commands.size();

  auto worker = [&] {
    for (;;) {
      if (stop.load()) return;
      // fetch_add gives each index to exactly one worker; indices past count only end the worker.
      const uint64_t i = next.fetch_add(1);
      if (i >= count) return;
      const ProcessResult result = run_process(commands[size_t(i)], {});
      // The lock also orders the all_ok update with the callback, so on_done never runs on two
      // threads at once.
      std::lock_guard<std::mutex> lock(done_mutex);
      if (result.exit_code != 0) all_ok.store(false);
      if (!on_done(i, result)) stop.store(true);
    }
  };

  std::vector<std::thread> workers(jobs);
  std::string refused;
  unsigned started = 0;
  while (started < jobs && os::start_thread(&workers[started], worker, &refused)) ++started;
  // Without all its workers the run stops: the callers size their work by
  // the slots they asked for, and what runs already finishes.
  if (started < jobs) stop.store(true);
  for (unsigned w = 0; w < started; ++w) workers[w].join();
  if (started < jobs) {
    if (error) *error = refused;
    return false;
  }
  // next >= count shows every command was taken. A stop from a callback makes the result false
  // even when all the commands that ran exited with 0.
  return all_ok.load() && !stop.load() && next.load() >= count;
}

}  // namespace installer
