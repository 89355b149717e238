/*
 * Reads a whole regular file into a string under a size limit, and turns error codes into messages
 * with no trailing line breaks.
 */
#include "os/text.h"

#include <new>

namespace os {

std::string error_message(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return system_message(ec.value());
  std::string text = ec.message();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool read_file(const std::string& path, std::string* out, std::string* error, uint64_t limit) {
  std::string kind;
  FILE* f = fopen_regular(path, &kind);
  if (!f) {
    // An empty kind means the open itself failed; a non-empty one means the path opened but is not
    // a regular file.
    if (error) *error = (kind.empty() ? "cannot open " : "cannot read ") + path;
    return false;
  }
  std::string text;
  bool ok = true;
  char buf[65536];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    // Checked before appending, so text never passes the limit. With limit 70005 and a 70006-byte
    // file, the second chunk fails.
    if (text.size() + n > limit) {
      ok = false;
      break;
    }
    // A file that grows while it is read may still outrun memory.
    try {
      text.append(buf, n);
    } catch (const std::bad_alloc&) {
      ok = false;
      break;
    }
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  *out = std::move(text);
  return true;
}

}  // namespace os
