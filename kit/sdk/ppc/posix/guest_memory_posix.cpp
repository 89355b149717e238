// Guest memory on POSIX: a shared memory object mapped twice (RAM and its
// mirror) inside a 4 GiB reservation.
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ppc/guest_memory_internal.h"

namespace ppc::detail {

namespace {
// Returns a nameless file descriptor, or -1 with errno set: memfd_create on Linux, otherwise a
// temporary file unlinked at once so it lives only as long as its descriptor and mappings.
int anonymous_file() {
#if defined(__linux__)
  int fd = memfd_create("kickwell-guest-ram", MFD_CLOEXEC);
  if (fd >= 0) return fd;
#endif
  char name[] = "/tmp/kickwell-guest-XXXXXX";
  int tmp = mkstemp(name);
  if (tmp >= 0) unlink(name);
  return tmp;
}
}  // namespace

u8* platform_map_guest(std::string* error) {
  // Reads errno when called, so errno must still hold the failing call's code.
  auto fail = [&](const char* what) -> u8* {
    if (error) *error = std::string("cannot map guest memory (") + what + "): " + std::strerror(errno);
    return nullptr;
  };
  const size_t space = size_t(1) << 32;
  // A PROT_NONE reservation covering every 32-bit offset from base, so the fixed mappings below
  // always fit inside it.
  void* reserved = mmap(nullptr, space, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return fail("address space");
  u8* base = static_cast<u8*>(reserved);
  int fd = anonymous_file();
  if (fd < 0 || ftruncate(fd, kRamSize) != 0) {
    if (fd >= 0) close(fd);
    munmap(reserved, space);
    return fail("RAM");
  }
  // MAP_SHARED on the same file offset 0 makes RAM and its mirror one set of pages; the locked
  // cache gets private anonymous pages.
  bool ok = mmap(base + kRamStart, kRamSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED &&
            mmap(base + kMirrorStart, kRamSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED &&
            mmap(base + kLockedCacheStart, kLockedCacheSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
  // close may change errno, and the mappings keep the file alive after it.
  int saved = errno;
  close(fd);
  if (!ok) {
    munmap(reserved, space);
    errno = saved;
    return fail("windows");
  }
  return base;
}

}  // namespace ppc::detail
#endif
