// The menu's two embedded TrueType fonts (Rounded Mplus 1c, subset to the
// characters the program draws). The arrays are made by the build.
#pragma once

#include <cstdint>

namespace app::theme {

extern const unsigned char kMenuFontRegular[];
extern const uint32_t kMenuFontRegular_size;
extern const unsigned char kMenuFontExtraBold[];
extern const uint32_t kMenuFontExtraBold_size;

}  // namespace app::theme
