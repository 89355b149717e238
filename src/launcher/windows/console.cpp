/*
 * Gives a GUI process a console only when its stdout is not already a file, pipe or character
 * device. It attaches to the parent's console or, failing that, allocates one, then reopens stdout
 * and stderr on it with UTF-8 output. The result is true only when a new console was allocated.
 */
#include <windows.h>

#include <cstdio>

#include "launcher/console_internal.h"

namespace kickwell::detail {

bool attach_console() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(out);
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) return false;
  }
  bool own = false;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) own = AllocConsole() != 0;
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
  SetConsoleOutputCP(CP_UTF8);
  return own;
}

}  // namespace kickwell::detail
