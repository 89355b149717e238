/*
 * Linux versions of the folder helpers: the executable's folder from /proc/self/exe, the driver
 * cache variable, and a user folder's lock taken with flock on a file that stays open for the rest
 * of the process.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "os/folders.h"
#include "os/text.h"

namespace app {

std::filesystem::path executable_dir() {
  std::vector<char> buffer(260, '\0');
  for (;;) {
    // readlink neither adds a terminating null nor reports a cut, so the buffer doubles from 260
    // bytes until the result comes out shorter than it.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) {
      std::error_code ec;
      // When the link cannot be read the current folder is used; if that also fails, ec makes it
      // an empty path.
      return std::filesystem::current_path(ec);
    }
    // A result that fills the buffer may have been cut.
    if (size_t(n) >= buffer.size()) {
      buffer.assign(buffer.size() * 2, '\0');
      continue;
    }
    return std::filesystem::path(std::string(buffer.data(), size_t(n))).parent_path();
  }
}

void keep_driver_cache_in(const std::filesystem::path& folder) {
  const char* const kVar = "__GL_SHADER_DISK_CACHE_PATH";
  // An existing value is kept; the setenv with overwrite 0 keeps it too, and a folder that cannot
  // be created is ignored.
  if (std::getenv(kVar) != nullptr) return;
  const std::filesystem::path target = folder / "gpu-cache";
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  ::setenv(kVar, target.c_str(), 0);
}

bool lock_user_dir(const std::filesystem::path& folder, const std::string& name,
                   const std::function<void(std::chrono::milliseconds)>& sleep) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / os::utf8_path(".lock-" + name);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A lock file that cannot be opened counts as success.
  if (fd < 0) return true;  // runs without a lock
  // 30 attempts 100 ms apart, about 3 s in all.
  for (int attempt = 0; attempt < 30; ++attempt) {
    // The descriptor is never closed on success, because closing it would release the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // held until the process ends
    if (errno != EWOULDBLOCK) return true;                // no locking on this file system
    if (sleep) sleep(std::chrono::milliseconds(100));
  }
  ::close(fd);
  return false;
}

}  // namespace app
