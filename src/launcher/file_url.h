// How the system's opener is given a local folder or file.
#pragma once

#include <filesystem>
#include <string>

namespace kickwell {

// A file URL for the path: on POSIX "file://" and the absolute path with every
// byte outside the unreserved set and "/" percent-encoded; on Windows
// "file:///" and the path as it stands, which the shell takes as given.
std::string file_url(const std::filesystem::path& path);

// Percent-encodes every byte of text except letters, digits, "-._~" and "/".
std::string percent_encode_path(const std::string& text);

}  // namespace kickwell
