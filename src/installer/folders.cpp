/*
 * Guards whole-tree removal: a folder may be deleted only when, after lexical normalisation, it is
 * a direct child of the given parent and its last part is an ordinary name. is_child_folder
 * decides this from the path text alone, without touching the disk, and remove_child_folder runs
 * that check before calling remove_all.
 */
#include "installer/folders.h"

#include <system_error>

#include "os/text.h"

namespace installer {
namespace {

bool ordinary_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

}  // namespace

bool is_child_folder(const std::filesystem::path& folder, const std::filesystem::path& parent) {
  const std::filesystem::path f = folder.lexically_normal();
  const std::filesystem::path p = parent.lexically_normal();
  if (f.empty() || p.empty() || !f.has_filename()) return false;
  if (!ordinary_name(os::utf8(f.filename()))) return false;
  // The parent's own trailing separator must not decide the comparison.
  std::filesystem::path fp = f.parent_path();
  // "build/" normalises to a path with an empty filename, so its parent_path "build" is the folder
  // itself; "build" is used as it is.
  std::filesystem::path pp = p.has_filename() ? p : p.parent_path();
  return fp == pp;
}

bool remove_child_folder(const std::filesystem::path& folder, const std::filesystem::path& parent) {
  if (!is_child_folder(folder, parent)) return false;
  std::error_code ec;
  std::filesystem::remove_all(folder.lexically_normal(), ec);
  return true;
}

}  // namespace installer
