// The files that lie beside a disc image: where the companion discs are looked for.
#pragma once

#include <string>
#include <vector>

namespace kickwell {

struct SiblingFile {
  std::string path;       // UTF-8
  std::string extension;  // lower case, with its dot
};

// The regular files (links followed) in the folder that holds image, in the
// order the directory lists them, without the image itself. An image given by
// a bare file name lies in the current folder. An unreadable folder gives none.
std::vector<SiblingFile> files_beside(const std::string& image);

}  // namespace kickwell
