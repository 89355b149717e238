/*
 * Keeps user_dir/images.toml, a table from game ID to the disc image path. Each lookup reads and
 * parses the whole file, and each store reads it, replaces one key and rewrites it atomically
 * under a header comment. A missing or unparsable file counts as an empty table. The default
 * lock_user_dir overload supplies a real sleep to the platform version.
 */
#include "os/folders.h"

#include <sstream>
#include <thread>

#include "os/atomic_write.h"
#include "os/text.h"
#include "os/toml.h"

namespace app {
namespace {

const char* const kImagesComment = "# The disc image each game was installed from (written by the installer).\n";

std::filesystem::path images_file(const std::filesystem::path& user_dir) { return user_dir / "images.toml"; }

// A file that cannot be read and one that is not valid TOML both give an empty table.
toml::table read_images(const std::filesystem::path& user_dir) {
  std::string text;
  if (!os::read_file(os::utf8(images_file(user_dir)), &text)) return {};
  toml::parse_result parsed = os::parse_toml(text);
  if (!parsed) return {};
  return std::move(parsed).table();
}

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    size_t n = 0;
    unsigned long v = 0;
    // Lead bytes: C2 to DF open two-byte forms (C0 and C1 could only be overlong), E0 to EF
    // three-byte and F0 to F4 four-byte; continuation bytes and F5 and above are rejected.
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, v = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the string is rejected.
      if (i + k >= s.size()) return false;
      const unsigned char d = (unsigned char)s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      // For E2 82 AC the value goes 0x2, then 0x82, then 0x20AC.
      v = v << 6 | (d & 0x3F);
    }
    // Two-byte forms need no check because their lead byte already excludes overlong values; F4 90
    // 80 80 gives 0x110000 and is rejected.
    if ((n == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (n == 3 && (v < 0x10000 || v > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::filesystem::path home_dir() { return executable_dir(); }

std::string remembered_image(const std::filesystem::path& user_dir, const std::string& game_id) {
  const toml::table table = read_images(user_dir);
  // A value that is not a string gives "" just as a missing key does.
  if (const toml::node* node = table.get(game_id)) {
    if (const auto* s = node->as_string()) return s->get();
  }
  return "";
}

bool remember_image(const std::filesystem::path& user_dir, const std::string& game_id,
                    const std::string& image_path, std::string* error) {
  // TOML holds only UTF-8 text: another path would be stored escaped, as a
  // different path that the next run cannot find.
  if (!is_utf8(image_path)) {
    if (error) *error = "cannot remember " + image_path + ": its path is not UTF-8 text, which images.toml cannot hold";
    return false;
  }
  toml::table table = read_images(user_dir);
  // Replaces any existing entry for the same ID; the other keys are kept.
  table.insert_or_assign(game_id, image_path);
  std::ostringstream text;
  text << kImagesComment << table << '\n';
  const std::string file = os::utf8(images_file(user_dir));
  // The writer's own reason is not passed on; the caller only gets "cannot write FILE".
  if (!os::write_file_atomically(file, text.str())) {
    if (error) *error = "cannot write " + file;
    return false;
  }
  return true;
}

bool lock_user_dir(const std::filesystem::path& folder, const std::string& name) {
  return lock_user_dir(folder, name, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
}

}  // namespace app
