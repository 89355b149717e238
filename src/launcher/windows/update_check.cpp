/*
 * Windows side of the update check: reads environment variables through the wide API and returns
 * them as UTF-8, and locates curl.exe in the system folder.
 */
#include <windows.h>

#include <string>

#include "launcher/update_check_internal.h"

namespace kickwell::detail {

std::string environment(const char* name) {
  std::wstring wname(name, name + strlen(name));
  // With no buffer the call returns the size including the terminating null; the second call
  // returns the length without it, so the resize drops the null.
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  if (value.empty()) return {};
  int len = WideCharToMultiByte(CP_UTF8, 0, value.data(), int(value.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, value.data(), int(value.size()), out.data(), len, nullptr, nullptr);
  return out;
}

std::string curl_tool() {
  std::string root = environment("SystemRoot");
  // An unset SystemRoot falls back to C:\Windows.
  if (root.empty()) root = "C:\\Windows";
  return root + "\\System32\\curl.exe";
}

}  // namespace kickwell::detail
