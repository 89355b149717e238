/*
 * Remembers whether detail::attach_console opened a console of its own, so that end_console waits
 * for Enter only in that case.
 */
#include "launcher/console.h"

#include <cstdio>

#include "launcher/console_internal.h"

namespace kickwell {

namespace {
bool g_own_console = false;
}

void use_console() {
  if (detail::attach_console()) g_own_console = true;
}

void end_console() {
  if (!g_own_console) return;
  std::fputs("\nPress Enter to close.", stdout);
  std::fflush(stdout);
  FILE* in = std::fopen("CONIN$", "r");
  if (!in) return;
  std::fgetc(in);
  std::fclose(in);
}

}  // namespace kickwell
