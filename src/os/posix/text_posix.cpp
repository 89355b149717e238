/*
 * POSIX versions of the text and file helpers. Paths are already byte strings, so the UTF-8
 * conversions return them unchanged. Opening adds close-on-exec; fopen_regular refuses anything
 * that is not a regular file before handing back a stream; seeking uses the 64-bit calls; system
 * messages lose their trailing line breaks.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os/text.h"

namespace os {

std::filesystem::path utf8_path(const std::string& text) { return std::filesystem::path(text); }

std::string utf8(const std::filesystem::path& path) { return path.native(); }

FILE* fopen_utf8(const std::string& path, const char* mode) {
  // "e": close-on-exec, so no child process inherits the stream.
  std::string m = mode ? mode : "";
  if (m.find('e') == std::string::npos) m += 'e';
  return std::fopen(path.c_str(), m.c_str());
}

FILE* fopen_regular(const std::string& path, std::string* reason) {
  // Without O_NONBLOCK the open itself would wait for a FIFO's writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // The reason stays empty when the open itself fails, so callers can tell that case from a wrong
  // file type.
  if (reason) reason->clear();
  if (fd < 0) return nullptr;
  struct stat st;
  const char* wrong = nullptr;
  if (::fstat(fd, &st) != 0) wrong = "cannot tell what it is";
  else if (S_ISDIR(st.st_mode)) wrong = "it is a folder";
  else if (!S_ISREG(st.st_mode)) wrong = "it is not a regular file";
  // O_NONBLOCK is cleared only after the type check, so reads from the stream wait normally.
  const int flags = wrong ? 0 : ::fcntl(fd, F_GETFL);
  if (!wrong && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) wrong = "it cannot be read";
  FILE* f = wrong ? nullptr : ::fdopen(fd, "rb");
  if (!f) {
    if (reason && wrong) *reason = wrong;
    ::close(fd);
  }
  return f;
}

int fseek64(FILE* f, int64_t offset, int origin) { return ::fseeko(f, off_t(offset), origin); }

int64_t ftell64(FILE* f) { return int64_t(::ftello(f)); }

std::vector<std::string> utf8_args(int argc, char** argv) {
  std::vector<std::string> out;
  // A null argv gives an empty list, and a null entry an empty string.
  for (int i = 0; i < argc && argv; ++i) out.emplace_back(argv[i] ? argv[i] : "");
  return out;
}

std::string system_message(int code) {
  std::string text = std::system_category().message(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace os
