#include "installer/compiler.h"

namespace installer {

// Debian's bsdtar (libarchive-tools) reads zip archives as Windows' tar.exe does.
std::string system_tool(const std::string& name) {
  if (name == "tar") return "/usr/bin/bsdtar";
  return "/usr/bin/" + name;
}

}  // namespace installer
