/*
 * Recognizes the earlier release's disc among the files beside the game's image. A candidate must
 * open, carry game id GQXJ3K and have a main.dol whose SHA-1 equals a digest fixed at build time.
 * image() runs this search once per process and keeps the opened disc for every later caller.
 */
#include "launcher/rev_a.h"

#include <cstdio>
#include <memory>

#include "disc/image.h"
#include "disc/sha1.h"
#include "launcher/discs.h"

#ifndef KICKWELL_REV_A_DOL_SHA1
#define KICKWELL_REV_A_DOL_SHA1 ""
#endif

namespace gr4_rev_a {

const char* const kDolSha1 = KICKWELL_REV_A_DOL_SHA1;

namespace {

bool is_rev_a(disc::Image& image, const std::string& path, const std::string& digest) {
  if (!image.open(path)) return false;
  if (image.game_id.size() != 6 || image.game_id != "GQXJ3K") return false;
  const std::string sha = disc::dol_sha1(image);
  // A digest of the wrong length from dol_sha1 never matches.
  return sha.size() == 40 && sha == digest;
}

}  // namespace

std::string find(const std::string& image_path, const std::string& dol_sha1) {
  // A digest that is not 40 characters long ends the search before any file is opened.
  if (dol_sha1.size() != 40) return {};
  for (const kickwell::SiblingFile& f : kickwell::files_beside(image_path)) {
    if (f.extension != ".iso" && f.extension != ".gcm" && f.extension != ".bin") continue;
    disc::Image candidate;
    if (is_rev_a(candidate, f.path, dol_sha1)) return f.path;
  }
  return {};
}

std::string find(const std::string& image_path) { return find(image_path, kDolSha1); }

const disc::Image* image(const disc::Image& game_image) {
  static std::unique_ptr<disc::Image> found;
  static bool searched = false;
  if (searched) return found.get();
  // Set before searching, so a failed search is not retried, and later calls with another
  // game_image get the first answer.
  searched = true;
  const std::string path = find(game_image.path);
  if (path.empty()) return nullptr;
  auto candidate = std::make_unique<disc::Image>();
  // find's candidate went out of scope, so the disc is opened again here to be kept. On a
  // mismatch, found stays null.
  if (is_rev_a(*candidate, path, kDolSha1)) {
    std::fprintf(stderr, "[gr4] Goalrush 4 (Rev A) beside the game: %s\n", path.c_str());
    found = std::move(candidate);
  }
  return found.get();
}

}  // namespace gr4_rev_a
