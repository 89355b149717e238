#include "os/folders.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <toml++/toml.h>

#include "os/atomic_write.h"
#include "os/text.h"

namespace app {
namespace {

const char* const kImagesComment = "# The disc image each game was installed from (written by the installer).\n";

std::filesystem::path images_file(const std::filesystem::path& user_dir) { return user_dir / "images.toml"; }

toml::table read_images(const std::filesystem::path& user_dir) {
  std::ifstream in(images_file(user_dir), std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) return {};
  return std::move(parsed).table();
}

}  // namespace

std::filesystem::path home_dir() { return executable_dir(); }

std::string remembered_image(const std::filesystem::path& user_dir, const std::string& game_id) {
  const toml::table table = read_images(user_dir);
  if (const toml::node* node = table.get(game_id)) {
    if (const auto* s = node->as_string()) return s->get();
  }
  return "";
}

bool remember_image(const std::filesystem::path& user_dir, const std::string& game_id,
                    const std::string& image_path, std::string* error) {
  toml::table table = read_images(user_dir);
  table.insert_or_assign(game_id, image_path);
  std::ostringstream text;
  text << kImagesComment << table << '\n';
  const std::string file = os::utf8(images_file(user_dir));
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
