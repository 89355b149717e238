/*
 * Windows versions of the folder helpers: finding the executable's folder, pointing the shader
 * disk cache variable at a folder, and taking a per-name exclusive lock file in a user folder that
 * lasts for the life of the process.
 */
#include <windows.h>

#include <vector>

#include "os/folders.h"
#include "os/text.h"

namespace app {

std::filesystem::path executable_dir() {
  std::vector<wchar_t> buffer(260, L'\0');
  for (;;) {
    // A path that does not fit is truncated and n equals the buffer size, so the buffer doubles
    // (260, 520, 1040, ...) and the call repeats.
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    // On failure the current folder is used instead; if that also fails, its error is dropped and
    // an empty path is returned.
    if (n == 0) {
      std::error_code ec;
      return std::filesystem::current_path(ec);
    }
    if (n >= buffer.size()) {
      buffer.assign(buffer.size() * 2, L'\0');
      continue;
    }
    return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
  }
}

void keep_driver_cache_in(const std::filesystem::path& folder) {
  const wchar_t* const kVar = L"__GL_SHADER_DISK_CACHE_PATH";
  // A variable that is already set is left as it is.
  if (GetEnvironmentVariableW(kVar, nullptr, 0) != 0) return;
  const std::filesystem::path target = folder / "gpu-cache";
  std::error_code ec;
  // A folder that cannot be created is ignored; the variable is set anyway.
  std::filesystem::create_directories(target, ec);
  SetEnvironmentVariableW(kVar, target.c_str());
}

bool lock_user_dir(const std::filesystem::path& folder, const std::string& name,
                   const std::function<void(std::chrono::milliseconds)>& sleep) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / os::utf8_path(".lock-" + name);
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN, nullptr);
  // A lock file that cannot be opened is not treated as contention, so the caller proceeds
  // unlocked.
  if (h == INVALID_HANDLE_VALUE) return true;  // runs without a lock
  // Up to 30 tries 100 ms apart, about three seconds, to lock byte 0 exclusively before reporting
  // that another process holds it.
  for (int attempt = 0; attempt < 30; ++attempt) {
    OVERLAPPED overlapped{};
    if (LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &overlapped)) {
      return true;  // the handle stays open: the lock lasts as long as the process
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return true;
    if (sleep) sleep(std::chrono::milliseconds(100));
  }
  CloseHandle(h);
  return false;
}

}  // namespace app
