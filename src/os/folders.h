// The program's folders, the driver's shader cache, the disc image each game
// was installed from (images.toml) and the lock of a user folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace app {

// The folder of the running executable (the current folder when the system
// cannot tell).
std::filesystem::path executable_dir();

// The home folder: the executable's folder.
std::filesystem::path home_dir();

// Points the driver's shader disk cache at folder/gpu-cache unless the
// environment already names one.
void keep_driver_cache_in(const std::filesystem::path& folder);

// The image path remembered for the game ID in user_dir/images.toml, or "".
std::string remembered_image(const std::filesystem::path& user_dir, const std::string& game_id);

// Stores the game ID's image path in user_dir/images.toml, keeping every other
// entry. False with "cannot write PATH" when the file cannot be written, and
// with "cannot remember IMAGE: ..." when the path is not UTF-8 text.
bool remember_image(const std::filesystem::path& user_dir, const std::string& game_id,
                    const std::string& image_path, std::string* error = nullptr);

// Takes the running lock of a folder (the hidden file .lock-NAME in it) for
// the rest of the process. Waits about 3 s for another holder; false only when
// another process still holds it.
bool lock_user_dir(const std::filesystem::path& folder, const std::string& name);

// The same with the sleep between attempts supplied by the caller.
bool lock_user_dir(const std::filesystem::path& folder, const std::string& name,
                   const std::function<void(std::chrono::milliseconds)>& sleep);

}  // namespace app
