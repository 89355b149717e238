// Building and installing one game of the package from the user's disc
// image: extract main.dol, recompile it, compile everything in parallel, link,
// move the result into place, stamp it and remember the image.
#pragma once

#include <string>
#include <vector>

#include "installer/package.h"
#include "installer/reporter.h"

namespace installer {

// Builds info from image with the compiler cxx. Both reporter callbacks must
// be set. False with one message in *error (when given); "cancelled" when the
// options' cancel flag stopped it. A failed build leaves the previous game
// and its stamp as they were.
bool install_game(const Package& pkg, const GameInfo& info, const std::string& image, const std::string& cxx,
                  const BuildOptions& options, const Reporter& reporter, std::string* error = nullptr);

// The text as the body of a C string literal: backslashes, quotes and control
// characters escaped, so a package value cannot break out of its definition.
std::string c_string_body(const std::string& text);

// The sources of a build, in compile order: common, game, game_library.cpp
// (game-library mode) and the generated .cpp files sorted by name.
std::vector<std::string> build_sources(const Package& pkg, const GameInfo& info, const std::string& generated);

// The compile command of one source into its object file.
std::vector<std::string> compile_command(const Package& pkg, const GameInfo& info, const std::string& cxx,
                                         const std::string& generated, const std::string& source,
                                         const std::string& object);

// The link command of the objects into output.
std::vector<std::string> link_command(const Package& pkg, const std::string& cxx,
                                      const std::vector<std::string>& objects, const std::string& output);

}  // namespace installer
