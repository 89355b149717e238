#include "launcher/file_url.h"

#include "os/text.h"

namespace kickwell {

std::string file_url(const std::filesystem::path& path) { return "file:///" + os::utf8(path); }

}  // namespace kickwell
