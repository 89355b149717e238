// The keyboard read from the system while another window has the focus.
#pragma once

#include <SDL3/SDL_scancode.h>

namespace input {

// Whether this system can read keys in the background at all.
bool background_keyboard_supported();

// Whether the key is down, asked of the system; false for keys it cannot map.
bool background_key_down(SDL_Scancode scancode);

}  // namespace input
