/*
 * Writes a buffer to a sibling ".tmp" file, flushes it, then renames it over the target, so the
 * target holds either the old contents or the whole new buffer. A folder that could not be created
 * is reported in place of the later write error it causes. The rename is retried on sharing, lock
 * and access-denied errors, with growing waits from the caller's sleep callback. Any failure
 * removes the temporary file and sets *error to "cannot write <path>: <reason>".
 */
#include <windows.h>

#include <thread>

#include "os/atomic_write.h"
#include "os/text.h"
#include "os/windows/wide.h"

namespace os {

bool write_file_atomically(const std::string& path, const void* data, uint64_t size, std::string* error,
                           const RetrySleep& sleep) {
  const std::filesystem::path target = utf8_path(path);
  std::error_code folder_ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), folder_ec);
  const std::wstring tmp = target.native() + L".tmp";

  std::string reason;
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = system_message(int(GetLastError()));
  } else {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint64_t done = 0;
    bool ok = true;
    while (done < size) {
      const uint64_t left = size - done;
      // Each WriteFile call takes at most 2^30 bytes because its count is a DWORD, so a 3.5 GiB
      // buffer goes out in four calls.
      const DWORD want = DWORD(left < (uint64_t(1) << 30) ? left : (uint64_t(1) << 30));
      DWORD wrote = 0;
      // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
      if (!WriteFile(h, p + done, want, &wrote, nullptr) || wrote == 0) {
        reason = system_message(int(GetLastError()));
        ok = false;
        break;
      }
      done += wrote;
    }
    if (ok && !FlushFileBuffers(h)) {
      reason = system_message(int(GetLastError()));
      ok = false;
    }
    // The handle was opened with no sharing, so it must be closed before MoveFileExW can rename
    // the file.
    CloseHandle(h);
    if (ok) {
      for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
          return true;
        }
        const DWORD e = GetLastError();
        const bool busy = e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
        // Waits follow attempts 1 to 10 at 10*attempt ms, 550 ms in all, before the eleventh and
        // last rename; any other error stops at once.
        if (!busy || attempt == 11) {
          reason = system_message(int(e));
          break;
        }
        // Without a sleep callback the retries run back to back.
        if (sleep) sleep(std::chrono::milliseconds(10 * attempt));
      }
    }
  }

  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(tmp), ec);
  if (folder_ec) reason = error_message(folder_ec);
  if (error) *error = "cannot write " + path + ": " + reason;
  return false;
}

}  // namespace os
