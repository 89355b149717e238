/*
 * Reads and writes launcher.toml, which holds two options. Loading matches whole lines with blanks
 * stripped rather than parsing TOML, and saving rewrites the whole file with comments.
 */
#include "launcher/options.h"

#include <sstream>

#include "os/atomic_write.h"
#include "os/text.h"

namespace kickwell {

LauncherOptions load_launcher_options(const std::filesystem::path& folder) {
  LauncherOptions options;
  std::string text;
  if (!os::read_file(os::utf8(folder / "launcher.toml"), &text)) return options;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string bare;
    // Blanks are dropped anywhere in the line, so "start_directly = true" matches, while a
    // trailing comment, e.g. "start_directly = true # x", does not.
    for (char c : line) {
      if (c != ' ' && c != '\t' && c != '\r') bare += c;
    }
    // A later line never switches an option back to its default.
    if (bare == "start_directly=true") options.start_directly = true;
    if (bare == "check_updates=false") options.check_updates = false;
  }
  return options;
}

bool save_launcher_options(const std::filesystem::path& folder, const LauncherOptions& options,
                           std::string* error) {
  std::string text;
  text += "# Kickwell's own settings.\n";
  text += "# Start the game at once, without the launcher's window (hold Shift as it starts, or\n";
  text += "# start it with --launcher, to see the window).\n";
  text += std::string("start_directly = ") + (options.start_directly ? "true" : "false") + "\n";
  text += "# Ask GitHub for a newer version when the launcher's window opens (only the\n";
  text += "# version's number is fetched; nothing is downloaded or sent).\n";
  text += std::string("check_updates = ") + (options.check_updates ? "true" : "false") + "\n";
  std::error_code ec;
  // The folder is made first; its error is ignored because the write that follows reports any
  // failure.
  std::filesystem::create_directories(folder, ec);
  return os::write_file_atomically(os::utf8(folder / "launcher.toml"), text, error);
}

}  // namespace kickwell
