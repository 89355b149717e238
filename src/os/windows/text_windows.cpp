/*
 * Windows versions of the UTF-8 text and file helpers: paths and fopen modes are widened to UTF-16
 * for the wide CRT and Win32 calls, and names coming back are narrowed to UTF-8. It also provides
 * 64-bit seek and tell, a reader that admits only regular disk files, UTF-8 arguments rebuilt from
 * the wide command line, and system error messages in UTF-8.
 */
#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include "os/text.h"
#include "os/windows/wide.h"

namespace os {

using detail::narrow;
using detail::widen;

std::filesystem::path utf8_path(const std::string& text) { return std::filesystem::path(widen(text)); }

std::string utf8(const std::filesystem::path& path) { return narrow(path.native()); }

FILE* fopen_utf8(const std::string& path, const char* mode) {
  return _wfopen(widen(path).c_str(), widen(mode ? mode : "").c_str());
}

FILE* fopen_regular(const std::string& path, std::string* reason) {
  if (reason) reason->clear();
  const std::wstring wide = widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // Folders are refused with a reason; a path whose attributes cannot be read falls through to
  // _wfopen, which then fails with reason left empty.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (reason) *reason = "it is a folder";
    return nullptr;
  }
  FILE* f = _wfopen(wide.c_str(), L"rb");
  if (!f) return nullptr;
  // Devices, pipes and consoles are not disk files, so they are closed and refused.
  if (GetFileType(HANDLE(_get_osfhandle(_fileno(f)))) != FILE_TYPE_DISK) {
    std::fclose(f);
    if (reason) *reason = "it is not a regular file";
    return nullptr;
  }
  return f;
}

int fseek64(FILE* f, int64_t offset, int origin) { return _fseeki64(f, offset, origin); }

int64_t ftell64(FILE* f) { return _ftelli64(f); }

std::vector<std::string> utf8_args(int argc, char** argv) {
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      // With length -1 the size includes the terminating null, so 1 means an empty argument; the
      // resize below drops the null.
      const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      if (size <= 1) {
        out.emplace_back();
        continue;
      }
      std::string s(size_t(size), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, s.data(), size, nullptr, nullptr);
      s.resize(size_t(size - 1));
      out.push_back(std::move(s));
    }
    LocalFree(wide);
    // If the wide count differs from argc, the caller's argv is used byte for byte instead.
    if (count == argc) return out;
  }
  std::vector<std::string> out;
  // Null entries in argv become empty strings.
  for (int i = 0; i < argc && argv; ++i) out.emplace_back(argv[i] ? argv[i] : "");
  return out;
}

std::string system_message(int code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, DWORD(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) text = narrow(buffer, n);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

}  // namespace os
