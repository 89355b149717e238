/*
 * Starts threads so that a refusal comes back as false with a sentence instead of an exception. A
 * test flag makes every start fail that way.
 */
#include "os/threads.h"

#include <atomic>
#include <system_error>

namespace os {

namespace {
std::atomic<bool> g_refuse{false};
}

void refuse_threads_for_testing(bool refuse) { g_refuse = refuse; }

bool start_thread(std::thread* thread, std::function<void()> fn, std::string* error) {
  // std::thread reports a refused start only by throwing; keep that here.
  try {
    // Thrown as the same system_error a real failed start raises, so both cases share one catch
    // path.
    if (g_refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    *thread = std::thread(std::move(fn));
    return true;
  } catch (const std::system_error& e) {
    if (error) *error = std::string("cannot start a thread: ") + e.code().message();
    return false;
  }
}

bool start_detached(std::function<void()> fn, std::string* error) {
  std::thread t;
  if (!start_thread(&t, std::move(fn), error)) return false;
  // Detached only after a successful start; on failure nothing is left to detach.
  t.detach();
  return true;
}

}  // namespace os
