/*
 * Builds the path of a program in System32 under the SystemRoot folder, falling back to C:\Windows
 * when the variable is unset or cannot be read.
 */
#include <windows.h>

#include <string>

#include "installer/compiler.h"

namespace installer {

std::string system_tool(const std::string& name) {
  std::string root = "C:\\Windows";
  const DWORD n = GetEnvironmentVariableW(L"SystemRoot", nullptr, 0);
  if (n > 0) {
    std::wstring w(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(L"SystemRoot", w.data(), n);
    // The first call returns the size including the terminating null, and the second the length
    // without it, so got < n confirms the value fit.
    if (got > 0 && got < n) {
      w.resize(got);
      const int size = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
      std::string s(size_t(size > 0 ? size : 0), '\0');
      if (size > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), size, nullptr, nullptr);
      root = s;
    }
  }
  return root + "\\System32\\" + name + ".exe";
}

}  // namespace installer
