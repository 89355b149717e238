/*
 * Percent-encodes a path byte by byte for a file URL: unreserved characters and '/' pass through,
 * and every other byte becomes '%' and two upper-case hex digits, so a space becomes %20.
 */
#include "launcher/file_url.h"

namespace kickwell {

std::string percent_encode_path(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace kickwell
