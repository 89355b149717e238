// UTF-8 text meets the operating system here: paths, stdio streams, the
// command line and the system's error texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace os {

// The bytes taken as UTF-8 and turned into a native path, unchanged otherwise
// (no normalisation, separators as given).
std::filesystem::path utf8_path(const std::string& text);

// The path's UTF-8 form, byte for byte, separators as stored.
std::string utf8(const std::filesystem::path& path);

// fopen on a UTF-8 path; null on failure. The stream is not inherited by
// child processes.
FILE* fopen_utf8(const std::string& path, const char* mode);

// Opens an existing regular file for reading, without ever blocking on what
// is not one (a FIFO, a device). Null otherwise; *reason then says what the
// path is when it opened but is not a regular file, and is empty when it did
// not open at all. Not inherited by child processes.
FILE* fopen_regular(const std::string& path, std::string* reason = nullptr);

// Whole files read at once are small (descriptions, stamps, executables):
// anything larger is refused rather than exhausting memory.
constexpr uint64_t kReadFileLimit = uint64_t(1) << 30;

// The whole content of a regular file of at most `limit` bytes. False with
// "cannot open PATH" when it cannot be opened and "cannot read PATH" when it
// is not a regular file, too large or a read fails; never throws.
bool read_file(const std::string& path, std::string* out, std::string* error = nullptr,
               uint64_t limit = kReadFileLimit);

// Seeks and positions beyond 2 GiB on every platform (stdio's long is 32 bits
// on Windows).
int fseek64(FILE* f, int64_t offset, int origin);
int64_t ftell64(FILE* f);

// The process's command line as UTF-8. On Windows it is read again from the
// system (argv there is in the ANSI code page); when that fails or gives
// another count, copies of argv.
std::vector<std::string> utf8_args(int argc, char** argv);

// The system's message for an error code of the system category (errno on
// POSIX, GetLastError() on Windows), without trailing line breaks.
std::string system_message(int code);

// The message of any error code; system codes through system_message.
std::string error_message(const std::error_code& ec);

}  // namespace os
