// The launcher's few platform calls besides the console.
#pragma once

#include <filesystem>
#include <string>

namespace kickwell::platform {

// Loads a library by its absolute path, never to be unloaded; null with the
// system's reason in *reason on failure.
void* load_library(const std::filesystem::path& path, std::string* reason);
void* find_symbol(void* library, const char* name);

// Points standard output and error at the file (appending), unbuffered.
bool redirect_output(const std::filesystem::path& file);

// Whether a Shift key is held right now (false when that cannot be told).
bool shift_held();

}  // namespace kickwell::platform
