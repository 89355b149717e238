/*
 * Reports a launcher error in two places: on standard error, flushed at once, and in an SDL error
 * box.
 */
#include "launcher/message_box.h"

#include <SDL3/SDL_messagebox.h>

#include <cstdio>

namespace kickwell {

void error_box(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kickwell", text.c_str(), nullptr);
}

}  // namespace kickwell
