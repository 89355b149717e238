// Which of the package's games a disc image holds, why an image is not
// usable, where the user's images are, and the proof that an image holds
// exactly the supported release. A release is known by the SHA-1 of its
// main.dol; the game ID in the header only narrows the choice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "installer/package.h"
#include "installer/reporter.h"

namespace installer {

// The package game the image at path holds, or null (also when it does not open).
const GameInfo* identify_image(const Package& pkg, const std::string& path);

// One sentence, without the path, on why the image is not one of the package's
// games (companion discs and compressed images included).
std::string why_not_supported(const Package& pkg, const std::string& path);

// What folder look-ups learnt of each regular file they judged, by its path,
// size and modification time, so that a look-up repeated every few seconds
// reads only the images that are new or changed.
struct ImageMemo {
  struct Entry {
    uint64_t size = 0;
    std::filesystem::file_time_type modified;
    bool candidate = true;  // false: a .bin that is no disc image
    std::string game;       // the game's ID, or empty
    std::string reason;     // why it holds no game
  };
  std::map<std::string, Entry> entries;
  uint64_t reads = 0;  // files judged by reading them
};

// With paths: the first image given for each game, in the order given; every
// image that holds no game is reported as "PATH: REASON" with its absolute path.
// Without paths: the remembered image of each game, then the ISO and private
// folders under the package root (rejected candidates reported as
// "FILE NAME: REASON"), sorted in package order; with a memo, files it knows
// unchanged are not read again. reporter.line must be set.
std::vector<std::pair<const GameInfo*, std::string>> find_images(const Package& pkg,
                                                                 const std::vector<std::string>& paths,
                                                                 const Reporter& reporter, ImageMemo* memo = nullptr);

// True when the image's main.dol has exactly the game's dol_sha1; its bytes are
// then moved into *dol (when given). Otherwise *error (when given) says why.
bool check_release(const GameInfo& info, const std::string& path, std::string* error,
                   std::vector<unsigned char>* dol);

}  // namespace installer
