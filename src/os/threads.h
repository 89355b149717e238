// Starting threads without exceptions.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace os {

// Starts fn on a new thread stored in *thread; false with a sentence in
// *error when the system refuses.
bool start_thread(std::thread* thread, std::function<void()> fn, std::string* error = nullptr);

// Starts fn on a detached thread.
bool start_detached(std::function<void()> fn, std::string* error = nullptr);

// For tests: makes every later start fail as if the system had refused.
void refuse_threads_for_testing(bool refuse);

}  // namespace os
