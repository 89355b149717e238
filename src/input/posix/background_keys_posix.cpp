// No system-wide key state here: SDL's own state (which reads released
// without the focus) is all there is.
#include "input/background_keys.h"

namespace input {

bool background_keyboard_supported() { return false; }

bool background_key_down(SDL_Scancode) { return false; }

}  // namespace input
