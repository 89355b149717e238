/*
 * Finds the C++ compiler for the build, returning false with a message in *error when it cannot. A
 * requested compiler only has to run. Otherwise a package with a toolchain address gets a
 * downloaded toolchain under root/toolchain: fetched with curl, checked against its SHA-256,
 * listed with tar to refuse members that leave their folder, unpacked into a scratch folder and
 * renamed into place. Without an address, the first listed candidate that runs and passes a
 * version probe is used. CompilerTools can replace curl, tar and the sleep between retries;
 * progress lines go to the Reporter when it has one.
 */
#include "installer/compiler.h"

#include <system_error>
#include <thread>
#include <vector>

#include "installer/folders.h"
#include "installer/process.h"
#include "installer/sha256.h"
#include "os/atomic_write.h"
#include "os/text.h"

namespace installer {

// Clang also defines __GNUC__, so the GCC test needs !__clang__; Apple's clang is left out because
// its version numbers differ from upstream Clang's.
const char kCompilerProbe[] =
    "#if !defined(__apple_build_version__) && defined(__clang__) && __clang_major__ < 16\n"
    "#error Clang 16\n"
    "#elif !defined(__clang__) && defined(__GNUC__) && __GNUC__ < 12\n"
    "#error GCC 12\n"
    "#endif\n";

namespace {

// Only checks that "--version" exits with 0; the version itself is judged by the probe.
bool works(const std::string& compiler) { return run_process({compiler, "--version"}).exit_code == 0; }

void say(const Reporter& reporter, const std::string& line) {
  if (reporter.line) reporter.line(line);
}

// error may be null; returning false lets callers write "return fail(...)".
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// A member that would be written outside the unpacking folder: absolute,
// on a drive, or climbing out with "..".
bool escapes(const std::string& member) {
  // "a/../b" splits into "a", "..", "b" and escapes; "..x" does not. Because the loop runs while
  // start <= size, a trailing separator adds a final empty segment and the loop ends once start
  // passes the end.
  if (member.empty()) return false;
  if (member[0] == '/' || member[0] == '\\') return true;
  if (member.size() >= 2 && member[1] == ':') return true;
  size_t start = 0;
  while (start <= member.size()) {
    size_t end = member.find_first_of("/\\", start);
    if (end == std::string::npos) end = member.size();
    if (member.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// The first member of the archive that escapes its folder, or "" when none
// does; false with tar's output when the archive cannot be listed.
bool find_escaping_member(const std::string& tar, const std::string& archive, const std::string& cwd,
                          std::string* member, std::string* output) {
  // The archive is a name relative to cwd, the same folder the unpacking runs in.
  const ProcessResult r = run_process({tar, "-tf", archive}, cwd);
  if (r.exit_code != 0) {
    *output = r.output;
    return false;
  }
  size_t start = 0;
  while (start < r.output.size()) {
    size_t end = r.output.find('\n', start);
    if (end == std::string::npos) end = r.output.size();
    std::string name = r.output.substr(start, end - start);
    // Drops a CR left by CRLF line endings so the name compares as written.
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (escapes(name)) {
      *member = name;
      return true;
    }
    start = end + 1;
  }
  // true with an empty member means the listing worked and nothing escapes.
  member->clear();
  return true;
}

bool from_toolchain(const Package& pkg, const Reporter& reporter, std::string* cxx, std::string* error,
                    const CompilerTools& tools) {
  const std::filesystem::path folder = pkg.root / "toolchain";
  const std::filesystem::path compiler = folder / os::utf8_path(pkg.toolchain_dir) / os::utf8_path(pkg.toolchain_cxx);
  std::error_code ec;
  // An existing compiler is reused with no network access or checks.
  if (std::filesystem::exists(compiler, ec)) {
    *cxx = os::utf8(compiler);
    return true;
  }
  // Handed to curl as its last argument: an address that reads as an option
  // would change what curl does.
  if (pkg.toolchain_url.empty() || pkg.toolchain_url[0] == '-')
    return fail(error, "the package's toolchain address " + pkg.toolchain_url + " is not a web address");
  // toolchain_dir is joined into paths and names the top folder inside the archive; refusing
  // separators, colons, "." and ".." keeps the target inside the toolchain folder.
  if (pkg.toolchain_dir.empty() || pkg.toolchain_dir == "." || pkg.toolchain_dir == ".." ||
      pkg.toolchain_dir.find_first_of("/\\:") != std::string::npos)
    return fail(error, "the package's toolchain folder name " + pkg.toolchain_dir + " is not a plain folder name");
  // Checked before the download so an unwritable folder fails early with its advice.
  if (!check_writable(pkg.root, error)) return false;

  std::filesystem::create_directories(folder, ec);
  const std::string cwd = os::utf8(folder);
  const std::string archive_name = pkg.toolchain_dir + ".zip";
  const std::filesystem::path archive = folder / os::utf8_path(archive_name);
  const std::string curl = tools.curl.empty() ? system_tool("curl") : tools.curl;
  const std::string tar = tools.tar.empty() ? system_tool("tar") : tools.tar;

  // An archive left by an unpacking that failed, or by a run that ended
  // after its download, is whole: resuming it would only draw a refusal.
  const bool had_archive = std::filesystem::is_regular_file(archive, ec);
  // A leftover archive whose digest already matches skips the download.
  if (!had_archive || sha256_file(os::utf8(archive)) != pkg.toolchain_sha256) {
    say(reporter, "Downloading the compiler (once, about 190 MB): " + pkg.toolchain_url);
    // -f fails on HTTP errors, -L follows redirects, and "-C -" resumes from the size of any
    // partial file.
    const std::vector<std::string> download = {curl, "-fL", "--retry", "3", "-C", "-", "-o", archive_name,
                                               pkg.toolchain_url};
    ProcessResult r = run_process(download, cwd);
    // The server refused to resume (33), or the archive there could not be
    // resumed at all (a 416 answer to a whole or foreign file): start again.
    if (r.exit_code == 33 || (r.exit_code != 0 && had_archive)) {
      // The partial file is removed so the second try downloads from the start.
      std::filesystem::remove(archive, ec);
      r = run_process(download, cwd);
    }
    if (r.exit_code != 0)
      return fail(error, "cannot download " + pkg.toolchain_url +
                             " (check the internet connection and run Kickwell again):\n" + tail(r.output));

    say(reporter, "Checking the download");
    const std::string digest = sha256_file(os::utf8(archive));
    // The bad archive is removed so the next run does not try to resume it.
    if (digest != pkg.toolchain_sha256) {
      std::filesystem::remove(archive, ec);
      return fail(error, "the download's SHA-256 is " + digest + ", expected " + pkg.toolchain_sha256);
    }
  }

  say(reporter, "Unpacking the compiler");
  const std::filesystem::path unpacking = folder / "unpacking";
  // Clears what an earlier, interrupted unpacking left, so the rename sees only this archive's
  // contents.
  remove_child_folder(unpacking, folder);
  std::filesystem::create_directories(unpacking, ec);

  std::string detail;
  std::string member, listing;
  // Nothing is extracted unless the listing succeeds and names no escaping member; each failure
  // leaves its reason in detail.
  if (!find_escaping_member(tar, archive_name, cwd, &member, &listing)) {
    detail = tail(listing);
  } else if (!member.empty()) {
    detail = "the archive holds " + member + ", which lies outside its folder; nothing was unpacked";
  } else {
    std::vector<std::string> unpack = {tar, "-xf", archive_name, "-C", "unpacking"};
    for (const std::string& pattern : pkg.toolchain_exclude) {
      unpack.push_back("--exclude");
      unpack.push_back(pattern);
    }
    const ProcessResult r = run_process(unpack, cwd);
    if (r.exit_code == 0) {
      const std::filesystem::path target = folder / os::utf8_path(pkg.toolchain_dir);
      remove_child_folder(target, folder);
      std::error_code move_ec;
      bool moved = false;
      // Up to 40 tries 250 ms apart, about 10 seconds; tools.sleep lets a test skip the real wait.
      for (int attempt = 0; attempt < 40 && !moved; ++attempt) {
        std::filesystem::rename(unpacking / os::utf8_path(pkg.toolchain_dir), target, move_ec);
        if (!move_ec) {
          moved = true;
        } else if (tools.sleep) {
          tools.sleep(std::chrono::milliseconds(250));
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
      }
      if (!moved) detail = "cannot move it into place: " + os::error_message(move_ec);
    } else {
      detail = tail(r.output);
    }
  }
  // The scratch folder is removed whether the unpacking worked or not.
  remove_child_folder(unpacking, folder);

  // Success is judged by the compiler file being there; only then is the archive removed, so a
  // failed run leaves a whole archive for the next one.
  if (std::filesystem::exists(compiler, ec)) {
    std::filesystem::remove(archive, ec);
    *cxx = os::utf8(compiler);
    return true;
  }
  return fail(error, "cannot unpack the compiler into " + os::utf8(folder) + ":\n" + detail);
}

// When the probe file cannot be written, passes stays true and a running candidate is accepted on
// --version alone.
bool from_candidates(const Package& pkg, std::string* cxx, std::string* error) {
  const std::filesystem::path probe = pkg.root / "build" / "compiler-probe.cpp";
  const std::string probe_path = os::utf8(probe);
  std::string too_old;
  for (const std::string& candidate : pkg.cxx_candidates) {
    if (!works(candidate)) continue;
    bool passes = true;
    if (os::write_file_atomically(probe_path, kCompilerProbe, sizeof kCompilerProbe - 1)) {
      passes = run_process({candidate, "-std=c++20", "-fsyntax-only", probe_path}).exit_code == 0;
      std::error_code ec;
      std::filesystem::remove(probe, ec);
    }
    if (passes) {
      *cxx = candidate;
      return true;
    }
    // Remembers the first candidate that ran but failed the probe, for the final message.
    if (too_old.empty()) too_old = candidate;
  }
  std::string message = "no C++ compiler found (tried";
  for (const std::string& candidate : pkg.cxx_candidates) message += " " + candidate;
  message +=
      "). Install GCC 12 or later, or Clang 16 or later: on Ubuntu 22.04, sudo apt install g++-12; on newer "
      "systems, sudo apt install g++.";
  if (!too_old.empty()) message += " (" + too_old + " is too old.)";
  return fail(error, message);
}

}  // namespace

// Keeps the last count characters behind "...", so a long tool output shows its end.
std::string tail(const std::string& text, size_t count) {
  if (text.size() <= count) return text;
  return "..." + text.substr(text.size() - count);
}

bool check_writable(const std::filesystem::path& root, std::string* error) {
  const std::filesystem::path test = root / "build" / "write-test";
  std::string message;
  if (os::write_file_atomically(os::utf8(test), "ok", 2, &message)) {
    std::error_code ec;
    std::filesystem::remove(test, ec);
    return true;
  }
  std::string reason = message;
  // Keeps only what follows the last ": " of a "cannot write ..." message, then trims trailing
  // periods and spaces so it fits in parentheses: "cannot write X: Access is denied." becomes
  // "Access is denied".
  if (reason.rfind("cannot write ", 0) == 0) {
    const size_t at = reason.rfind(": ");
    if (at != std::string::npos) reason = reason.substr(at + 2);
  }
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  // make_preferred shows the folder with the platform's own separators.
  std::filesystem::path shown = root.lexically_normal();
  shown.make_preferred();
  return fail(error, "Kickwell cannot write to its folder, " + os::utf8(shown) + " (" + reason +
                         "). Move the Kickwell folder somewhere you can write to, such as your Documents folder "
                         "(not Program Files), and open it again.");
}

bool find_compiler(const Package& package, const std::string& requested, const Reporter& reporter,
                   std::string* cxx, std::string* error) {
  return find_compiler(package, requested, reporter, cxx, error, CompilerTools{});
}

bool find_compiler(const Package& package, const std::string& requested, const Reporter& reporter,
                   std::string* cxx, std::string* error, const CompilerTools& tools) {
  // A named compiler that does not run is an error; the package's toolchain and candidates are not
  // tried.
  if (!requested.empty()) {
    if (works(requested)) {
      *cxx = requested;
      return true;
    }
    return fail(error, "cannot run the compiler " + requested);
  }
  // A toolchain address chooses the download route even when the system has a compiler.
  if (!package.toolchain_url.empty()) return from_toolchain(package, reporter, cxx, error, tools);
  return from_candidates(package, cxx, error);
}

}  // namespace installer
