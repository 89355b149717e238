// Lays out a package folder for the demo kit the way the package target does,
// from the kit's sources and the demo files the build made.
#pragma once

#include <filesystem>

namespace demokit {

inline void lay_out_package(const std::filesystem::path& root, const std::filesystem::path& kit,
                            const std::filesystem::path& demo) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "sdk" / "include");
  fs::create_directories(root / "sdk" / "games" / "demo" / "config");
  fs::create_directories(root / "ISO");
  fs::copy_file(kit / "sdk" / "package.toml", root / "sdk" / "package.toml");
  fs::copy(kit / "sdk" / "ppc", root / "sdk" / "include" / "ppc", fs::copy_options::recursive);
  fs::copy(kit / "sdk" / "games" / "common", root / "sdk" / "games" / "common", fs::copy_options::recursive);
  for (const char* f : {"recomp.toml", "game.cpp"})
    fs::copy_file(kit / "sdk" / "games" / "demo" / f, root / "sdk" / "games" / "demo" / f);
  fs::copy_file(demo / "game.toml", root / "sdk" / "games" / "demo" / "game.toml");
  fs::copy_file(demo / "kwdemo.symbols.txt", root / "sdk" / "games" / "demo" / "config" / "symbols.txt");
  fs::copy_file(demo / "kickwell-demo.iso", root / "ISO" / "kickwell-demo.iso");
}

}  // namespace demokit
