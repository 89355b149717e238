/*
 * Posix versions of the reader's 64-bit seek, end-of-file length and background-priority calls,
 * built on fseeko and ftello.
 */
#include "disc/platform.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace disc::platform {

bool seek(FILE* f, unsigned long long offset) {
  // off_t is signed, so an offset above LLONG_MAX would turn negative; such an offset is refused
  // instead.
  if (offset > (unsigned long long)LLONG_MAX) return false;
  return fseeko(f, off_t(offset), SEEK_SET) == 0;
}

bool seek_end(FILE* f, unsigned long long* length) {
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  off_t pos = ftello(f);
  if (pos < 0) return false;
  *length = (unsigned long long)pos;
  return true;
}

void background_thread() {
#ifdef __linux__
  // Per-thread nice value: only this thread yields to the rest.
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
#endif
}

}  // namespace disc::platform
