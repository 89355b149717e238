#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "os/atomic_write.h"
#include "os/text.h"

namespace os {
namespace {

constexpr uint64_t kPiece = uint64_t(1) << 30;

bool write_all(int fd, const unsigned char* p, uint64_t size, int* err) {
  uint64_t done = 0;
  while (done < size) {
    const uint64_t want = size - done < kPiece ? size - done : kPiece;
    const ssize_t n = ::write(fd, p + done, size_t(want));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = n < 0 ? errno : EIO;
      return false;
    }
    done += uint64_t(n);
  }
  return true;
}

// True when fd is still the file named tmp: a writer that got the lock only
// after the previous one renamed the file would otherwise truncate the target.
bool still_named(int fd, const std::string& tmp) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(tmp.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The rename is durable only once the folder's entry is on disk too.
void sync_folder(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool write_file_atomically(const std::string& path, const void* data, uint64_t size, std::string* error,
                           const RetrySleep& sleep) {
  const std::filesystem::path target = utf8_path(path);
  std::error_code folder_ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), folder_ec);
  const std::string tmp = target.native() + ".tmp";

  std::string reason;
  bool remove_tmp = true;
  // Not truncated on open: another writer may hold it, and its data must stay
  // until the lock says the file is ours.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = system_message(errno);
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_named(fd, tmp)) {
    // Another writer is busy with it (or has just moved it onto the target),
    // as a sharing violation on Windows.
    reason = system_message(EWOULDBLOCK);
    remove_tmp = false;
    ::close(fd);
  } else {
    int err = 0;
    bool ok = true;
    if (::ftruncate(fd, 0) != 0) {
      err = errno;
      ok = false;
    }
    if (ok && size > 0) ok = write_all(fd, static_cast<const unsigned char*>(data), size, &err);
    if (ok && ::fsync(fd) != 0) {
      err = errno;
      ok = false;
    }
    if (!ok) {
      ::close(fd);
      reason = system_message(err);
    } else {
      // Moved while still locked, so no other writer can truncate it between
      // the flush and the move.
      for (int attempt = 1;; ++attempt) {
        if (::rename(tmp.c_str(), target.c_str()) == 0) {
          ::close(fd);
          sync_folder(target);
          return true;
        }
        const int e = errno;
        if ((e != EBUSY && e != ETXTBSY) || attempt == 11) {
          reason = system_message(e);
          ::close(fd);
          break;
        }
        if (sleep) sleep(std::chrono::milliseconds(10 * attempt));
      }
    }
  }

  if (remove_tmp) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
  }
  if (folder_ec) reason = error_message(folder_ec);
  if (error) *error = "cannot write " + path + ": " + reason;
  return false;
}

}  // namespace os
