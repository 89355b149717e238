/*
 * POSIX forms of the launcher's platform calls. Libraries go through dlopen and dlsym, and output
 * is redirected by replacing the standard descriptors. The Shift check asks X11 through libX11
 * loaded at run time, and returns false whenever the display, the library or its functions are not
 * there.
 */
#include "launcher/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kickwell::platform {

void* load_library(const std::filesystem::path& path, std::string* reason) {
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
  // with a reason rather than later. RTLD_LOCAL keeps its symbols from libraries loaded after it.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && reason) {
    const char* e = dlerror();
    *reason = e ? e : "unknown error";
  }
  return h;
}

void* find_symbol(void* library, const char* name) { return dlsym(library, name); }

bool redirect_output(const std::filesystem::path& file) {
  // Flushed first, so text already buffered reaches the old destination before the descriptors
  // change.
  std::fflush(stdout);
  std::fflush(stderr);
  // The descriptors themselves, so the game's children write there too.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The copies made by dup2 on 1 and 2 do not carry O_CLOEXEC, so child processes keep them after
  // the original descriptor is closed.
  const bool ok = dup2(fd, 1) >= 0 && dup2(fd, 2) >= 0;
  close(fd);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return ok;
}

bool shift_held() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  // libX11 at run time, so the program does not depend on it.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using QueryKeymap = int (*)(void*, char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  auto close_display = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  auto query = reinterpret_cast<QueryKeymap>(dlsym(x11, "XQueryKeymap"));
  auto keycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
  bool held = false;
  if (open_display && close_display && query && keycode) {
    if (void* d = open_display(nullptr)) {
      // XQueryKeymap fills 32 bytes, one bit for each keycode from 0 to 255; keycode 50 would be
      // byte 6, bit 2.
      char keys[32] = {};
      query(d, keys);
      for (unsigned long sym : {0xFFE1ul, 0xFFE2ul}) {  // Shift_L, Shift_R
        // A keycode of 0 means the keysym has no key on this keyboard, so that keysym is skipped.
        const unsigned code = keycode(d, sym);
        if (code && (keys[code / 8] & (1 << (code % 8)))) held = true;
      }
      close_display(d);
    }
  }
  dlclose(x11);
  return held;
}

}  // namespace kickwell::platform
