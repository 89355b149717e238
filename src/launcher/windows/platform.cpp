/*
 * Windows versions of the platform hooks: DLL loading and symbol lookup, sending stdout and stderr
 * to a file, and reading the Shift key.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/platform.h"

namespace kickwell::platform {

void* load_library(const std::filesystem::path& path, std::string* reason) {
  HMODULE h = LoadLibraryW(path.wstring().c_str());
  // The reason is only the numeric Windows error code, and it is set only when the load fails and
  // the caller passed a string.
  if (!h && reason) *reason = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(h);
}

void* find_symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

bool redirect_output(const std::filesystem::path& file) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Both streams are flushed first so buffered text goes to the old destination, then both append
  // to the same file unbuffered, so their lines keep their order.
  const bool out = _wfreopen(file.wstring().c_str(), L"ab", stdout) != nullptr;
  const bool err = _wfreopen(file.wstring().c_str(), L"ab", stderr) != nullptr;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return out && err;
}

// Bit 0x8000 is set while the key is down at the moment of the call.
bool shift_held() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }

}  // namespace kickwell::platform
