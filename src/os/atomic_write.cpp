/*
 * The overload without a sleep supplies one that really waits and forwards to the overload that
 * takes it.
 */
#include "os/atomic_write.h"

#include <thread>

namespace os {

bool write_file_atomically(const std::string& path, const void* data, uint64_t size, std::string* error) {
  return write_file_atomically(path, data, size, error,
                               [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
}

}  // namespace os
