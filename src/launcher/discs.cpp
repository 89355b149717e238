/*
 * Lists the regular files in a disc image's folder, with their lower-cased extensions, and leaves
 * out the image itself. It never throws: an unreadable folder gives an empty list, an error while
 * iterating ends the list early, and an entry whose type check fails is skipped.
 */
#include "launcher/discs.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "os/text.h"

namespace kickwell {

std::vector<SiblingFile> files_beside(const std::string& image) {
  namespace fs = std::filesystem;
  std::vector<SiblingFile> out;
  if (image.empty()) return out;
  const fs::path self = os::utf8_path(image);
  fs::path folder = self.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    std::error_code e;
    if (!fs::is_regular_file(p, e)) continue;
    if (fs::equivalent(p, self, e)) continue;
    std::string ext = os::utf8(p.extension());
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    out.push_back({os::utf8(p), ext});
  }
  return out;
}

}  // namespace kickwell
