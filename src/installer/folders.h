// Removing a whole folder tree only where the builder owns it.
#pragma once

#include <filesystem>

namespace installer {

// True when folder is a direct child of parent (compared lexically) with an
// ordinary name: not ".", "..", nor holding a separator.
bool is_child_folder(const std::filesystem::path& folder, const std::filesystem::path& parent);

// Removes folder with everything below it, but only when is_child_folder
// holds; anything else is left alone. False when nothing was removed for that
// reason; failures of the removal itself are not reported.
bool remove_child_folder(const std::filesystem::path& folder, const std::filesystem::path& parent);

}  // namespace installer
