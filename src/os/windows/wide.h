// UTF-8 <-> UTF-16 through the system's own conversion (libstdc++'s path
// conversion throws on invalid text).
#pragma once

#include <windows.h>

#include <string>

namespace os::detail {

// The first call measures the converted length and the second fills the buffer; a failed
// measurement gives an empty string rather than an exception.
inline std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// The length is explicit, so no terminator is needed and embedded nulls are kept.
inline std::string narrow(const wchar_t* text, size_t size) {
  if (size == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(size), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, int(size), out.data(), n, nullptr, nullptr);
  return out;
}

inline std::string narrow(const std::wstring& text) { return narrow(text.data(), text.size()); }

}  // namespace os::detail
