/*
 * Works out whether the game needs building by comparing the built game's version stamp with the
 * package. game_path picks the library or the program by pkg.game_library. built_version reads the
 * stamp's first line, from the .version file or from the program's --version output. why_build
 * splits that line back into version and commit, in the format version_line writes, and turns any
 * mismatch into a sentence; is_installed is true when there is no reason.
 */
#include "installer/build_state.h"

#include <system_error>

#include "installer/process.h"
#include "os/text.h"

namespace installer {
namespace {

// Everything before the first CR or LF; with neither, find_first_of gives npos and substr keeps
// the whole text, so "Kickwell 2.1: G (g)\r\nx" becomes "Kickwell 2.1: G (g)".
std::string first_line(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

// ("1.0", "") gives "1.0"; ("1.0", "ab") gives "1.0, commit ab".
std::string with_commit(const std::string& version, const std::string& commit) {
  return commit.empty() ? version : version + ", commit " + commit;
}

}  // namespace

std::filesystem::path game_path(const Package& pkg, const GameInfo& info) {
  if (pkg.game_library) return pkg.root / "build" / "game" / os::utf8_path(info.executable + pkg.library_suffix);
  return pkg.root / os::utf8_path(info.executable + pkg.executable_suffix);
}

// why_build reads this back: it matches the "Kickwell VERSION:" head and takes the commit from
// after ", commit ".
std::string version_line(const Package& pkg, const GameInfo& info) {
  std::string line = "Kickwell " + pkg.version + ": " + info.title + " (" + info.id + ")";
  if (!pkg.commit.empty()) line += ", commit " + pkg.commit;
  return line;
}

std::filesystem::path version_file(const std::filesystem::path& game) {
  std::filesystem::path p = game;
  p += ".version";
  return p;
}

// The error_code form of exists reports failure as false instead of throwing, so an unreadable
// path counts as no build; a missing stamp file or a non-zero exit also gives "".
std::string built_version(const Package& pkg, const GameInfo& info) {
  const std::filesystem::path p = game_path(pkg, info);
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return {};
  if (pkg.game_library) {
    std::string text;
    if (!os::read_file(os::utf8(version_file(p)), &text)) return {};
    return first_line(text);
  }
  const ProcessResult r = run_process({os::utf8(p), "--version"});
  if (r.exit_code != 0) return {};
  return first_line(r.output);
}

std::string why_build(const Package& pkg, const GameInfo& info) {
  const std::filesystem::path p = game_path(pkg, info);
  std::error_code ec;
  // Checked before built_version, so a missing game gets its own reason rather than the "not
  // complete" one.
  if (!std::filesystem::exists(p, ec)) return "it is not built yet";
  const std::string v = built_version(pkg, info);
  if (v.empty()) {
    const std::string name = os::utf8(p.filename());
    return pkg.game_library ? "it is not built completely (" + name + ")"
                            : "its program does not start (" + name + ")";
  }
  const std::string kCommit = ", commit ";
  const size_t at = v.find(kCommit);
  const std::string commit = at == std::string::npos ? std::string() : v.substr(at + kCommit.size());
  const std::string head = "Kickwell " + pkg.version + ":";
  // The colon in head keeps "Kickwell 2.1:" from matching a stamp of 2.10. A package without a
  // commit accepts any commit in the stamp.
  if (v.compare(0, head.size(), head) == 0 && (pkg.commit.empty() || commit == pkg.commit)) return {};

  // Example: a stamp of "Kickwell 2.0: G (g), commit 9f" with package 2.1, commit ab gives "it was
  // built by Kickwell 2.0, commit 9f, and this is Kickwell 2.1, commit ab"; a stamp without the
  // "Kickwell " prefix shows as "?".
  std::string old_version = "?";
  const std::string kPrefix = "Kickwell ";
  if (v.compare(0, kPrefix.size(), kPrefix) == 0) {
    const size_t colon = v.find(':');
    old_version = colon == std::string::npos ? v.substr(kPrefix.size())
                                             : v.substr(kPrefix.size(), colon - kPrefix.size());
  }
  return "it was built by Kickwell " + with_commit(old_version, commit) + ", and this is Kickwell " +
         with_commit(pkg.version, pkg.commit);
}

bool is_installed(const Package& pkg, const GameInfo& info) { return why_build(pkg, info).empty(); }

}  // namespace installer
