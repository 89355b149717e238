/*
 * Decides which package game each disc image holds, and explains every reject in one sentence.
 * identify_image matches the header game ID together with the SHA-1 of main.dol, then falls back
 * to the SHA-1 alone; why_not_supported runs a fixed order of checks, from the file type to a
 * look-alike title. find_images either checks the paths it is given, or scans the remembered
 * images and then the ISO and private folders through judge, which consults an ImageMemo keyed by
 * path, size and write time before reading a file. check_release is the stricter test a build
 * uses: only an exact, non-empty SHA-1 match passes.
 */
#include "installer/images.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "disc/image.h"
#include "disc/sha1.h"
#include "os/folders.h"
#include "os/text.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

// Extensions compare without case: "DISC.ISO" yields ".iso".
std::string extension_of(const fs::path& p) { return lower(os::utf8(p.extension())); }

// These formats are recognised only so they can be rejected with advice; find_images still passes
// them to judge, so their reason gets reported.
bool is_compressed(const std::string& ext) {
  return ext == ".rvz" || ext == ".gcz" || ext == ".wia" || ext == ".wbfs";
}

// The error_code form means an unreadable or missing path gives false instead of throwing.
bool is_regular(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(os::utf8_path(path), ec);
}

// Used only to filter .bin files before they are judged.
bool opens(const std::string& path) {
  disc::Image image;
  return image.open(path);
}

// find_file's offset and size are discarded; only whether the file is present matters.
bool has_file(const disc::Image& image, const char* name) {
  unsigned long long offset = 0;
  unsigned int size = 0;
  return image.find_file(name, &offset, &size);
}

// Letters and digits only, lower case: how titles and disc names compare.
std::string normalised(const std::string& s) {
  // Bytes of 0x80 and above are dropped before isalnum, so UTF-8 text cannot depend on the locale;
  // for example "Some Game: Part 2" becomes "somegamepart2".
  std::string out;
  for (unsigned char c : s)
    if (c < 0x80 && std::isalnum(c)) out += char(std::tolower(c));
  return out;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The package game whose title matches the disc header's game name.
const GameInfo* same_game(const Package& pkg, const disc::Image& image) {
  // The buffer is one byte longer than the read, so the name stays null-terminated even when all
  // 63 bytes are used.
  char name[64] = {};
  if (!image.read(0x20, name, 63)) return nullptr;
  std::string disc_name = normalised(name);
  // Names with fewer than six letters and digits never match, so a very short header name cannot
  // prefix-match a title.
  if (disc_name.size() < 6) return nullptr;
  // Exact matches are tried first, so an exact title wins over an earlier game whose title only
  // shares a prefix.
  for (const GameInfo& g : pkg.games)
    if (normalised(g.title) == disc_name) return &g;
  for (const GameInfo& g : pkg.games) {
    std::string t = normalised(g.title);
    // The prefix test runs both ways: "abcdef" on the disc matches the title "abcdefgh", and the
    // reverse also matches; the first such game in package order wins.
    if (starts_with(t, disc_name) || starts_with(disc_name, t)) return &g;
  }
  return nullptr;
}

// Keeps at most one image per game: whichever is added first stays.
bool has_entry(const std::vector<std::pair<const GameInfo*, std::string>>& found, const GameInfo* g) {
  for (const auto& e : found)
    if (e.first == g) return true;
  return false;
}

// A file of the folders: whether it is a disc image to judge at all, and the
// game it holds or why it holds none.
struct Judgement {
  // Stays true except for a .bin that does not open as an image.
  bool candidate = true;
  const GameInfo* game = nullptr;
  std::string reason;
};

Judgement judge_by_reading(const Package& pkg, const std::string& path, bool bin) {
  Judgement j;
  // Only .bin files are opened first: one that fails becomes a non-candidate and is skipped
  // without a report, while the other extensions always get a reason.
  if (bin && !opens(path)) {
    j.candidate = false;
    return j;
  }
  j.game = identify_image(pkg, path);
  if (!j.game) j.reason = why_not_supported(pkg, path);
  return j;
}

Judgement judge(const Package& pkg, const std::string& path, bool bin, ImageMemo* memo) {
  // Without a memo, every call reads the file.
  if (!memo) return judge_by_reading(pkg, path, bin);
  // Only regular files are remembered: a FIFO or a folder is never read anyway.
  std::error_code ec;
  const fs::path p = os::utf8_path(path);
  if (!fs::is_regular_file(p, ec)) return judge_by_reading(pkg, path, bin);
  // If the size or write time cannot be read, the file is judged by reading it and nothing is
  // cached.
  const uint64_t size = fs::file_size(p, ec);
  if (ec) return judge_by_reading(pkg, path, bin);
  const fs::file_time_type modified = fs::last_write_time(p, ec);
  if (ec) return judge_by_reading(pkg, path, bin);
  auto known = memo->entries.find(path);
  // A cached entry is used only when both the size and the write time equal the stored ones.
  if (known != memo->entries.end() && known->second.size == size && known->second.modified == modified) {
    Judgement j;
    j.candidate = known->second.candidate;
    j.reason = known->second.reason;
    // The game is stored by ID and resolved again against the current package; if that ID is gone,
    // j.game stays null and the check below falls through to a fresh read.
    for (const GameInfo& g : pkg.games)
      if (!known->second.game.empty() && g.id == known->second.game) j.game = &g;
    if (j.game || known->second.game.empty()) return j;
  }
  // Counts only the files actually read, that is, the cache misses.
  ++memo->reads;
  Judgement j = judge_by_reading(pkg, path, bin);
  // The entry for this path string is replaced after each read.
  memo->entries[path] = ImageMemo::Entry{size, modified, j.candidate, j.game ? j.game->id : "", j.reason};
  return j;
}

}  // namespace

const GameInfo* identify_image(const Package& pkg, const std::string& path) {
  disc::Image image;
  if (!image.open(path)) return nullptr;
  std::string sha = disc::dol_sha1(image);
  for (const GameInfo& g : pkg.games)
    if (g.id == image.game_id && (g.dol_sha1.empty() || g.dol_sha1 == sha)) return &g;
  // The second pass ignores the header ID, so an image whose header shows another ID but holds a
  // known executable is still found; an empty hash is skipped so it cannot match games whose
  // dol_sha1 is empty.
  if (!sha.empty())
    for (const GameInfo& g : pkg.games)
      if (g.dol_sha1 == sha) return &g;
  return nullptr;
}

std::string why_not_supported(const Package& pkg, const std::string& path) {
  std::error_code ec;
  // With the error_code form, a missing path gives file_type::not_found instead of throwing.
  const fs::file_type type = fs::status(os::utf8_path(path), ec).type();
  if (type != fs::file_type::regular) {
    // A FIFO or a device is never opened: reading it could wait for ever.
    if (type == fs::file_type::not_found || type == fs::file_type::directory || type == fs::file_type::none)
      return "no such file; skipped";
    return "not a regular file; skipped";
  }
  if (is_compressed(extension_of(os::utf8_path(path))))
    return "a compressed image; convert it to .iso with Dolphin (see ISO/README.txt)";
  disc::Image image;
  std::string open_error;
  if (!image.open(path, &open_error)) {
    // A disc image that is damaged says so in the reader's own words; only
    // what is no disc image at all gets the general sentence.
    const std::string reason = open_error.substr(std::min(open_error.size(), path.size() + 2));
    if (reason == "the .ciso image is cut short" || reason == "not a valid .ciso image") return reason + "; skipped";
    return "not a GameCube or Triforce disc image; skipped";
  }
  const std::string& id = image.game_id;
  // Companion discs are recognised by ID and by files they contain, and get an informational
  // sentence instead of "skipped".
  if (id.compare(0, 3, "GQX") == 0 && has_file(image, "gr3us/sound/SE/gr3.sdir"))
    return "Goalrush 2002: the announcer's calls of the new teams come from it (nothing to build)";
  if (id == "GQXJ3K" && has_file(image, "aramdata/aramdata.bin") && !has_file(image, "excel/personal_data.tbb"))
    return "Goalrush 4 (2005, Rev A): the new teams' calls and select panels and the music of 2005 come from it "
           "(nothing to build)";
  // The supported ID with an unreadable executable is a damaged copy, not
  // another release.
  for (const GameInfo& g : pkg.games) {
    std::vector<unsigned char> dol;
    // Only an image with a supported ID reaches the read here, so a read_dol failure marks it as
    // damaged.
    if (g.id == id && !image.read_dol(&dol))
      return "it is " + id + ", but its main.dol cannot be read (the image is incomplete or damaged); skipped";
  }
  if (const GameInfo* g = same_game(pkg, image))
    return "it is " + id + ", another release of " + g->title + " than Kickwell supports (" + g->id + "); skipped";
  std::string list;
  // Lists every supported game in package order, separated by ", ".
  for (const GameInfo& g : pkg.games) {
    if (!list.empty()) list += ", ";
    list += g.title + " (" + g.id + ")";
  }
  return "its game is " + id + ", which Kickwell doesn't support (it supports " + list + "); skipped";
}

std::vector<std::pair<const GameInfo*, std::string>> find_images(const Package& pkg,
                                                                 const std::vector<std::string>& paths,
                                                                 const Reporter& reporter, ImageMemo* memo) {
  std::vector<std::pair<const GameInfo*, std::string>> found;
  // With explicit paths, neither the memo nor the folders are used.
  if (!paths.empty()) {
    for (const std::string& given : paths) {
      std::error_code ec;
      fs::path abs = fs::absolute(os::utf8_path(given), ec);
      // If absolute fails, the path is kept as typed; otherwise it is normalised so reports show
      // one form.
      std::string text = ec ? given : os::utf8(abs.lexically_normal());
      if (const GameInfo* g = identify_image(pkg, text)) {
        if (!has_entry(found, g)) found.emplace_back(g, text);
      } else {
        reporter.line(text + ": " + why_not_supported(pkg, text));
      }
    }
    return found;
  }

  const fs::path user = pkg.root / "user";
  for (const GameInfo& g : pkg.games) {
    // Remembered images come first, one per game; the folder scans below skip any game already
    // found, so a valid remembered image wins.
    std::string remembered = app::remembered_image(user, g.id);
    // Passing false for bin skips the .bin open filter, and the image must be judged to hold
    // exactly this game g.
    if (!remembered.empty() && is_regular(remembered) && judge(pkg, remembered, false, memo).game == &g)
      found.emplace_back(&g, remembered);
  }

  for (const char* folder : {"ISO", "private"}) {
    fs::path dir = pkg.root / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    // skip_permission_denied plus the error_code mean an iteration error ends the scan of that
    // folder instead of throwing.
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& entry = it->path();
      std::string ext = extension_of(entry);
      std::string full = os::utf8(entry);
      // Files with any other extension are ignored without a report.
      if (ext != ".ciso" && ext != ".iso" && ext != ".gcm" && ext != ".bin" && !is_compressed(ext)) continue;
      const Judgement j = judge(pkg, full, ext == ".bin", memo);
      if (!j.candidate) continue;
      if (j.game) {
        if (!has_entry(found, j.game)) found.emplace_back(j.game, full);
      } else {
        reporter.line(os::utf8(entry.filename()) + ": " + j.reason);
      }
    }
  }
  // The pointers point into pkg.games, so their address order is package order; std::less<> gives
  // a total order on pointers.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  return found;
}

bool check_release(const GameInfo& info, const std::string& path, std::string* error,
                   std::vector<unsigned char>* dol) {
  disc::Image image;
  std::string open_error;
  if (!image.open(path, &open_error)) {
    if (error) *error = open_error;
    return false;
  }
  std::vector<unsigned char> bytes;
  if (!image.read_dol(&bytes)) {
    if (error) *error = path + ": cannot read its main.dol (the image is incomplete or damaged)";
    return false;
  }
  // The hex text is compared exactly, so a dol_sha1 written in another letter case does not match.
  std::string hex = disc::to_hex(disc::sha1(bytes.data(), bytes.size()));
  // An empty dol_sha1 never passes here, unlike in identify_image.
  if (!info.dol_sha1.empty() && hex == info.dol_sha1) {
    if (dol) *dol = std::move(bytes);
    return true;
  }
  if (error)
    *error = path + ": its main.dol (SHA-1 " + hex + ") is not the supported release of " + info.title +
             " (SHA-1 " + info.dol_sha1 + "): another version or region, or a damaged or changed image";
  return false;
}

}  // namespace installer
