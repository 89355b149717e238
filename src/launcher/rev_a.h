// The earlier release of the game (Rev A): the game plays its music when its
// disc lies beside the game's own image.
#pragma once

#include <string>

namespace disc {
class Image;
}

namespace gr4_rev_a {

// The SHA-1 of the Rev A disc's main.dol, as 40 lower-case hex digits; set at
// build time (empty: no disc is ever taken for Rev A).
extern const char* const kDolSha1;

// The first Rev A disc in the folder of the given image (never the image
// itself), or "". Only .iso, .gcm and .bin files are considered.
std::string find(const std::string& image_path);
// The same against another main.dol digest.
std::string find(const std::string& image_path, const std::string& dol_sha1);

// The Rev A disc beside the game's open image, opened once per process and
// kept until it exits; null when there is none.
const disc::Image* image(const disc::Image& game_image);

}  // namespace gr4_rev_a
