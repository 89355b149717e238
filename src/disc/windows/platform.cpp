/*
 * Windows forms of the platform helpers: 64-bit seeks through _fseeki64 and _ftelli64 that return
 * false on failure, and lowering the calling thread to background priority.
 */
#include "disc/platform.h"

#include <windows.h>

#include <climits>

namespace disc::platform {

bool seek(FILE* f, unsigned long long offset) {
  // Offsets above LLONG_MAX cannot be passed to the signed seek, so they fail without seeking.
  if (offset > (unsigned long long)LLONG_MAX) return false;
  return _fseeki64(f, (long long)offset, SEEK_SET) == 0;
}

bool seek_end(FILE* f, unsigned long long* length) {
  if (_fseeki64(f, 0, SEEK_END) != 0) return false;
  long long pos = _ftelli64(f);
  if (pos < 0) return false;
  *length = (unsigned long long)pos;
  return true;
}

void background_thread() { SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN); }

}  // namespace disc::platform
