// Whole-file writes that a reader never sees half done: the data goes to
// PATH.tmp, is flushed to disk and then moved over the target.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace os {

// Sleeps between retries of the final move; tests pass one that does not
// really wait.
using RetrySleep = std::function<void(std::chrono::milliseconds)>;

// Writes exactly size bytes as the whole new content of path. On failure the
// target keeps its old content (or stays absent), the temporary file is
// removed, and error (when set) gets "cannot write PATH: REASON".
bool write_file_atomically(const std::string& path, const void* data, uint64_t size,
                           std::string* error = nullptr);

// The same with the sleep between retries of the move supplied by the caller.
bool write_file_atomically(const std::string& path, const void* data, uint64_t size,
                           std::string* error, const RetrySleep& sleep);

inline bool write_file_atomically(const std::string& path, std::string_view data,
                                  std::string* error = nullptr) {
  return write_file_atomically(path, data.data(), data.size(), error);
}

}  // namespace os
