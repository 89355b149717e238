/*
 * Turns a disc image into an installed game. install_game runs fixed stages: clear and recreate
 * build/ID, extract and verify main.dol, recompile it into C++ under build/ID/generated, compile
 * every source in parallel into build/ID/obj, link inside build/ID, then rename the result over
 * the target and stamp it. The cancel flag is checked between stages and after each compile.
 * build_sources, compile_command and link_command only assemble argument lists; run_parallel and
 * run_process execute them.
 */
#include "installer/install.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "disc/image.h"
#include "installer/build_state.h"
#include "installer/compiler.h"
#include "installer/folders.h"
#include "installer/images.h"
#include "installer/process.h"
#include "os/atomic_write.h"
#include "os/folders.h"
#include "os/text.h"
#include "recomp/config.h"
#include "recomp/dol.h"
#include "recomp/generate.h"
#include "recomp/program.h"
#include "recomp/symbols.h"

namespace installer {
namespace {

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// A null cancel pointer means the build cannot be cancelled.
bool cancelled(const BuildOptions& options) { return options.cancel && options.cancel->load(); }

std::string define(const char* name, const std::string& value) {
  // The quotes belong to the argument, so the macro expands to a string literal: define("X",
  // "a\"b") gives -DX="a\"b".
  return std::string("-D") + name + "=\"" + c_string_body(value) + "\"";
}

}  // namespace

std::string c_string_body(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c < 0x20 || c == 0x7f) {
      // Three octal digits always, so a following digit cannot extend it.
      char buf[5];
      // The buffer holds the backslash, three digits and the terminator; for example, a newline
      // followed by '7' becomes "\0127". Bytes of 0x80 and above pass unchanged, so UTF-8 titles
      // are kept.
      std::snprintf(buf, sizeof buf, "\\%03o", unsigned(c));
      out += buf;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

std::vector<std::string> build_sources(const Package& pkg, const GameInfo& info, const std::string& generated) {
  std::vector<std::string> sources;
  const std::filesystem::path common = pkg.sdk / "games" / "common";
  // A game's own list replaces the package list outright; the two are not merged.
  for (const std::string& s : info.common_sources.empty() ? pkg.common_sources : info.common_sources)
    sources.push_back(os::utf8(common / os::utf8_path(s)));
  for (const std::string& s : info.game_sources.empty() ? pkg.game_sources : info.game_sources)
    sources.push_back(os::utf8(info.dir / os::utf8_path(s)));
  if (pkg.game_library) sources.push_back(os::utf8(common / "game_library.cpp"));

  std::vector<std::filesystem::path> made;
  std::error_code ec;
  // An error while listing ends it quietly; a missing generated folder contributes no sources.
  for (std::filesystem::directory_iterator it(os::utf8_path(generated), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == ".cpp") made.push_back(it->path());
  }
  // directory_iterator order is unspecified, so sorting gives the same compile order on every run.
  std::sort(made.begin(), made.end());
  for (const std::filesystem::path& p : made) sources.push_back(os::utf8(p));
  return sources;
}

std::vector<std::string> compile_command(const Package& pkg, const GameInfo& info, const std::string& cxx,
                                         const std::string& generated, const std::string& source,
                                         const std::string& object) {
  std::vector<std::string> cmd = {cxx};
  cmd.insert(cmd.end(), pkg.cxx_flags.begin(), pkg.cxx_flags.end());
  cmd.push_back("-I" + os::utf8(pkg.sdk / "include"));
  cmd.push_back("-I" + generated);
  cmd.push_back("-I" + os::utf8(pkg.sdk / "games" / "common"));
  // The path is relative to the package root and uses forward slashes; its UTF-8 bytes are copied
  // into a std::string.
  const std::filesystem::path symbols = (info.dir / "config" / "symbols.txt").lexically_relative(pkg.root);
  const std::u8string rel = symbols.generic_u8string();
  cmd.push_back(define("KICKWELL_GAME_ID", info.id));
  cmd.push_back(define("KICKWELL_GAME_TITLE", info.title));
  cmd.push_back(define("KICKWELL_DOL_SHA1", info.dol_sha1));
  cmd.push_back(define("KICKWELL_SYMBOLS", std::string(rel.begin(), rel.end())));
  cmd.insert(cmd.end(), {"-c", source, "-o", object});
  return cmd;
}

std::vector<std::string> link_command(const Package& pkg, const std::string& cxx,
                                      const std::vector<std::string>& objects, const std::string& output) {
  std::vector<std::string> cmd = {cxx};
  cmd.insert(cmd.end(), objects.begin(), objects.end());
  cmd.insert(cmd.end(), pkg.link_flags.begin(), pkg.link_flags.end());
  if (pkg.game_library) cmd.push_back("-shared");
  // Wrapping the package libraries in a group lets references between them resolve whatever their
  // order; system libraries follow after the group.
  if (pkg.link_group) cmd.push_back("-Wl,--start-group");
  for (const std::string& lib : pkg.libs) cmd.push_back(os::utf8(pkg.sdk / os::utf8_path(lib)));
  if (pkg.link_group) cmd.push_back("-Wl,--end-group");
  cmd.insert(cmd.end(), pkg.system_libs.begin(), pkg.system_libs.end());
  cmd.insert(cmd.end(), {"-o", output});
  return cmd;
}

bool install_game(const Package& pkg, const GameInfo& info, const std::string& image, const std::string& cxx,
                  const BuildOptions& options, const Reporter& reporter, std::string* error) {
  const std::filesystem::path build = pkg.root / "build";
  const std::filesystem::path work = build / os::utf8_path(info.id);
  std::error_code ec;
  // The ID names a folder that is removed whole: only ever a child of build.
  if (!is_child_folder(work, build))
    return fail(error, "the game ID " + info.id + " cannot name a folder under " + os::utf8(build));
  remove_child_folder(work, build);
  // The error is ignored here; a failure shows up when main.dol cannot be written below.
  std::filesystem::create_directories(work / "obj", ec);

  reporter.line("Reading " + image);
  std::vector<unsigned char> dol;
  // check_release fills *error itself.
  if (!check_release(info, image, error, &dol)) return false;
  {
    disc::Image disc;
    std::string message;
    if (!disc.open(image, &message)) return fail(error, message);
    // identify_image can accept an image by its hash alone, so a differing header ID only produces
    // a note.
    if (disc.game_id != info.id)
      reporter.line("Its header says " + disc.game_id + ", but it holds " + info.id + "'s executable: fine.");
  }
  const std::filesystem::path dol_path = work / "main.dol";
  if (!os::write_file_atomically(os::utf8(dol_path), dol.data(), dol.size()))
    return fail(error, "cannot write " + os::utf8(dol_path));
  if (cancelled(options)) return fail(error, "cancelled");

  reporter.line("Recompiling " + info.title);
  const std::string generated = os::utf8(work / "generated");
  {
    recomp::Config config;
    // The game's recomp.toml supplies the settings; the paths are then overridden to point into
    // this build's folders.
    if (!config.load(os::utf8(info.dir / "recomp.toml"), error)) return false;
    config.dol = os::utf8(dol_path);
    config.symbols = os::utf8(info.dir / "config" / "symbols.txt");
    config.output_dir = generated;
    recomp::Dol program_dol;
    if (!program_dol.load(config.dol, error)) return false;
    recomp::SymbolFile symbols;
    if (!symbols.load(config.symbols, error)) return false;
    recomp::Program program;
    if (!program.build(program_dol, &symbols, config, error)) return false;
    if (!recomp::generate(program, generated, nullptr, error)) return false;
  }
  // main.dol is not needed after recompiling; a failed removal is ignored.
  std::filesystem::remove(dol_path, ec);
  if (cancelled(options)) return fail(error, "cancelled");

  const std::vector<std::string> sources = build_sources(pkg, info, generated);
  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> objects;
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string stem = os::utf8(os::utf8_path(sources[i]).stem());
    // The index prefix keeps objects apart when two sources share a stem: common main.cpp and a
    // game main.cpp become, say, 0_main.o and 6_main.o.
    const std::string object = os::utf8(work / "obj" / os::utf8_path(std::to_string(i) + "_" + stem + ".o"));
    commands.push_back(compile_command(pkg, info, cxx, generated, sources[i], object));
    objects.push_back(object);
  }

  unsigned jobs = options.jobs;
  // hardware_concurrency may return 0, so at least one job runs.
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  reporter.line("Compiling " + std::to_string(sources.size()) + " files (" + std::to_string(jobs) + " at a time)");
  reporter.progress(0.0);

  size_t done = 0;
  std::string failure, no_worker;
  const bool compiled = run_parallel(commands, jobs, [&](uint64_t i, const ProcessResult& r) {
    ++done;
    reporter.progress(double(done) / double(commands.size()));
    // The callback returns whether to go on: false after a failed compile or once the cancel flag
    // is raised.
    if (r.exit_code == 0) return !cancelled(options);
    // Only the end of a long error output is shown, as with every tool.
    failure = sources[size_t(i)] + ":\n" + tail(r.output);
    return false;
  }, &no_worker);
  // Cancellation is reported first, even when a compile also failed.
  if (cancelled(options)) return fail(error, "cancelled");
  if (!no_worker.empty()) return fail(error, "compiling failed: " + no_worker);
  if (!compiled) return fail(error, "compiling failed: " + failure);

  const std::filesystem::path target = game_path(pkg, info);
  // Linking into the work folder leaves the installed target untouched if the link fails.
  const std::filesystem::path linked = work / target.filename();
  reporter.line("Linking");
  const ProcessResult link = run_process(link_command(pkg, cxx, objects, os::utf8(linked)));
  if (link.exit_code != 0) return fail(error, "linking failed:\n" + tail(link.output));

  const std::filesystem::path stamp = version_file(target);
  // In library mode, the target's folder is made and its old stamp removed before the new library
  // moves in; the new stamp is written only after the rename succeeds.
  if (pkg.game_library) {
    std::filesystem::create_directories(target.parent_path(), ec);
    std::filesystem::remove(stamp, ec);
  }
  std::filesystem::rename(linked, target, ec);
  if (ec)
    return fail(error, "cannot replace " + os::utf8(target) + " (is the game running?): " + os::error_message(ec));
  if (pkg.game_library) {
    const std::string line = version_line(pkg, info) + "\n";
    if (!os::write_file_atomically(os::utf8(stamp), line)) return fail(error, "cannot write " + os::utf8(stamp));
  }

  std::string remember_error;
  // A failure to remember the image is only reported; the build still counts as done.
  if (!app::remember_image(pkg.root / "user", info.id, image, &remember_error)) reporter.line(remember_error);
  // With keep set, the work folder stays for inspection.
  if (!options.keep) remove_child_folder(work, build);
  reporter.line(info.title + " is ready: " + os::utf8(target));
  return true;
}

}  // namespace installer
