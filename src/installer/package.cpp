/*
 * Reads sdk/package.toml and, for each listed game, its game.toml and optional sources.toml into a
 * Package, refusing values that would later name a path outside their folder. load_package fills a
 * local Package and moves it into *out only after every check passes, so *out is left unchanged on
 * failure. Missing keys, and keys holding the wrong TOML type, read as empty strings, empty lists
 * or the given default flag. Names that become folders or files go through is_plain_name, and the
 * toolchain compiler's path through inside_path.
 */
#include "installer/package.h"

#include <cctype>
#include <system_error>
#include <utility>

#include "os/text.h"
#include "os/toml.h"

namespace installer {
namespace {

const char* const kAdvice =
    "Kickwell must be run from its unpacked package folder: unpack the whole Kickwell archive first "
    "(on Windows, right-click the zip and choose Extract All), then run Kickwell from the folder it makes.";

bool parse_file(const std::filesystem::path& path, toml::table* table, std::string* error) {
  std::string text;
  if (!os::read_file(os::utf8(path), &text)) {
    if (error) *error = "cannot read " + os::utf8(path);
    return false;
  }
  toml::parse_result result = os::parse_toml(text);
  if (!result) {
    // Parse errors are prefixed with the file's path so the user knows which file is at fault.
    if (error) *error = os::utf8(path) + ": " + std::string(result.error().description());
    return false;
  }
  *table = std::move(result).table();
  return true;
}

// The key's node in a table that may be null.
const toml::node* at(const toml::table* t, const char* key) { return t ? t->get(key) : nullptr; }

// Non-string elements are dropped silently: ["a", 1, "b"] gives {"a", "b"}; a value that is not an
// array gives an empty list.
std::vector<std::string> strings(const toml::node* node) {
  std::vector<std::string> out;
  if (const toml::array* a = node ? node->as_array() : nullptr)
    for (const toml::node& e : *a)
      if (const auto* s = e.as_string()) out.push_back(s->get());
  return out;
}

std::string string_of(const toml::node* node) {
  if (const auto* s = node ? node->as_string() : nullptr) return s->get();
  return "";
}

// Integers are accepted as flags, 0 meaning false and any other value true; strings, floats and
// other types fall back to the default.
bool flag_of(const toml::node* node, bool fallback) {
  if (!node) return fallback;
  if (const auto* b = node->as_boolean()) return b->get();
  if (const auto* i = node->as_integer()) return i->get() != 0;
  return fallback;
}

// A section that is missing or not a table reads as an empty one.
const toml::table* section(const toml::table& t, const char* key) {
  const toml::node* node = t.get(key);
  return node ? node->as_table() : nullptr;
}

bool plain_or_fail(const std::filesystem::path& file, const char* what, const std::string& value,
                   std::string* error) {
  if (is_plain_name(value)) return true;
  if (error)
    *error = os::utf8(file) + ": " + what + " \"" + value + "\" is not a single plain file or folder name";
  return false;
}

// The work folder build/ID is removed whole, and build/game holds the
// installed library. Windows ignores case and trailing dots and blanks.
bool names_installed_folder(const std::string& id) {
  // Example: "GAME. " loses its trailing dot and blank, leaves four characters, lowers to "game"
  // and is refused; "games" passes.
  std::string bare = id;
  while (!bare.empty() && (bare.back() == '.' || bare.back() == ' ')) bare.pop_back();
  if (bare.size() != 4) return false;
  for (char& c : bare) c = char(std::tolower((unsigned char)c));
  return bare == "game";
}

// The compiler's path inside the toolchain folder: relative and never leaving it.
bool inside_path(const std::string& value) {
  size_t start = 0;
  for (;;) {
    size_t end = value.find_first_of("/\\", start);
    if (!is_plain_name(value.substr(start, end == std::string::npos ? std::string::npos : end - start)))
      return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

// Refuses empty, "." and "..", and any name with a separator, a colon or a control byte (below
// 0x20, or 0x7F); bytes of 0x80 and above pass, so UTF-8 names are allowed.
bool is_plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// The advice follows the error after a blank line.
std::string not_a_package_message(const std::string& error) { return error + "\n\n" + kAdvice; }

bool load_package(const std::filesystem::path& root, Package* out, std::string* error) {
  Package pkg;
  pkg.root = root;
  pkg.sdk = root / "sdk";
  const std::filesystem::path package_file = pkg.sdk / "package.toml";

  toml::table top;
  if (!parse_file(package_file, &top, error)) return false;

  pkg.version = string_of(at(&top, "version"));
  pkg.commit = string_of(at(&top, "commit"));
  auto tc = section(top, "toolchain");
  pkg.toolchain_url = string_of(at(tc, "url"));
  pkg.toolchain_sha256 = string_of(at(tc, "sha256"));
  pkg.toolchain_dir = string_of(at(tc, "dir"));
  pkg.toolchain_cxx = string_of(at(tc, "cxx"));
  pkg.toolchain_exclude = strings(at(tc, "exclude"));
  auto build = section(top, "build");
  pkg.cxx_candidates = strings(at(build, "cxx"));
  pkg.cxx_flags = strings(at(build, "cxx_flags"));
  pkg.link_flags = strings(at(build, "link_flags"));
  pkg.libs = strings(at(build, "libs"));
  pkg.system_libs = strings(at(build, "system_libs"));
  pkg.executable_suffix = string_of(at(build, "executable_suffix"));
  // link_group defaults to on and game_library to off when the key is absent or not a boolean or
  // integer.
  pkg.link_group = flag_of(at(build, "link_group"), true);
  pkg.game_library = flag_of(at(build, "game_library"), false);
  pkg.library_suffix = string_of(at(build, "library_suffix"));
  // The default lists stand in only for an absent key, not for a wrong one.
  pkg.common_sources = at(build, "common_sources")
                           ? strings(at(build, "common_sources"))
                           : std::vector<std::string>{"main.cpp", "arcade.cpp", "cabinet.cpp",
                                                      "camera_use.cpp", "game_log.cpp", "sdk_hle.cpp"};
  pkg.game_sources = at(build, "game_sources") ? strings(at(build, "game_sources"))
                                           : std::vector<std::string>{"patches.cpp", "status.cpp"};

  // A list given but empty, or holding no strings, fails here.
  if (pkg.common_sources.empty() || pkg.game_sources.empty()) {
    if (error) *error = os::utf8(package_file) + ": no game sources listed";
    return false;
  }
  // The toolchain folder is deleted and replaced whole when unpacking.
  if (!pkg.toolchain_url.empty()) {
    // The toolchain dir and cxx are checked only when a download URL is set.
    if (!plain_or_fail(package_file, "the toolchain dir", pkg.toolchain_dir, error)) return false;
    if (!inside_path(pkg.toolchain_cxx)) {
      if (error)
        *error = os::utf8(package_file) + ": the toolchain cxx \"" + pkg.toolchain_cxx +
                 "\" is not a relative path inside the toolchain folder";
      return false;
    }
  }

  // Each game name becomes a folder under sdk/games, so it must be a single plain name.
  for (const std::string& name : strings(at(&top, "games"))) {
    if (!plain_or_fail(package_file, "the game folder", name, error)) return false;
    GameInfo game;
    game.dir = pkg.sdk / "games" / os::utf8_path(name);
    const std::filesystem::path game_file = game.dir / "game.toml";
    toml::table g;
    if (!parse_file(game_file, &g, error)) return false;
    game.id = string_of(at(&g, "id"));
    game.title = string_of(at(&g, "title"));
    game.dol_sha1 = string_of(at(&g, "dol_sha1"));
    game.executable = string_of(at(&g, "executable"));
    // The ID names the work folder that every build removes; the executable
    // (with either suffix) names the built file.
    if (!plain_or_fail(game_file, "the id", game.id, error)) return false;
    if (names_installed_folder(game.id)) {
      if (error) *error = os::utf8(game_file) + ": the id \"" + game.id + "\" names the folder of the built game";
      return false;
    }
    // A suffix can bring in a separator, so both suffixed names are checked too: executable "x"
    // with suffix "/y" fails here.
    if (!plain_or_fail(game_file, "the executable", game.executable, error) ||
        !plain_or_fail(game_file, "the executable with its suffix", game.executable + pkg.executable_suffix,
                       error) ||
        !plain_or_fail(game_file, "the executable with its suffix", game.executable + pkg.library_suffix,
                       error))
      return false;

    const std::filesystem::path sources_file = game.dir / "sources.toml";
    std::error_code ec;
    // sources.toml is optional, and an error from exists counts as absent; when the file is
    // present, both lists are required and replace the package lists in build_sources.
    if (std::filesystem::exists(sources_file, ec) && !ec) {
      toml::table s;
      if (!parse_file(sources_file, &s, error)) return false;
      game.common_sources = strings(at(&s, "common_sources"));
      game.game_sources = strings(at(&s, "game_sources"));
      if (game.common_sources.empty() || game.game_sources.empty()) {
        if (error) *error = os::utf8(sources_file) + ": no game sources listed";
        return false;
      }
    }
    pkg.games.push_back(std::move(game));
  }
  // A package whose games list is missing, empty or holds no strings fails here.
  if (pkg.games.empty()) {
    if (error) *error = os::utf8(package_file) + ": no games";
    return false;
  }
  *out = std::move(pkg);
  return true;
}

}  // namespace installer
