#include "launcher/file_url.h"

#include <system_error>

#include "os/text.h"

namespace kickwell {

std::string file_url(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  return "file://" + percent_encode_path(os::utf8(absolute.lexically_normal()));
}

}  // namespace kickwell
