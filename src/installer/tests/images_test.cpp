/*
 * Tests how the installer recognises disc images for a two-game package, using raw and CISO images
 * that mkdisc writes into a temporary folder. The fixture gives each game the digest of a DOL made
 * with a different fill byte, so a test picks the matching game just by choosing the fill.
 * identify_image, why_not_supported and check_release are tested on single paths. find_images is
 * tested on given paths and on folder search, with remembered images, with an ImageMemo that
 * counts reads, and with FIFOs where the platform has them. Every reporter line is collected in
 * the fixture's lines vector for comparison.
 */
#include "installer/images.h"

#include <gtest/gtest.h>

#include "disc/sha1.h"
#include "mkdisc.h"
#include "os/folders.h"
#include "testing/testing.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using testing_support::TempDir;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Builds a DOL with one 64-byte section filled with fill. Different fills give different SHA-1
// digests: fill 1 matches game 0, fill 2 matches game 1, and any other fill matches neither.
Bytes dol_with(unsigned char fill) { return mkdisc::simple_dol({{true, 0x80003100, Bytes(64, fill)}}); }
// Hex SHA-1 in the same form the package keeps in dol_sha1, so expected digests and error texts
// are built through it.
std::string hex(const Bytes& b) { return disc::to_hex(disc::sha1(b.data(), b.size())); }

class ImagesTest : public ::testing::Test {
 protected:
  ImagesTest() {
    // The temporary folder is also the package root, so folder searches and remembered images only
    // see what each test creates there.
    pkg.root = dir.path();
    // Tests compare results with &pkg.games[i], so the vector must not be resized after this.
    pkg.games.resize(2);
    pkg.games[0].id = "GQXJ3K";
    pkg.games[0].title = "Goalrush 4";
    pkg.games[0].dol_sha1 = hex(dol_with(1));
    pkg.games[1].id = "GQXE01";
    pkg.games[1].title = "Goalrush 4 Extra";
    pkg.games[1].dol_sha1 = hex(dol_with(2));
  }
  // A raw image at rel under the package root; returns its path.
  std::string image(const std::string& rel, const std::string& id, const Bytes& dol, const std::string& name = "",
                    const std::vector<std::string>& files = {}) {
    mkdisc::Disc d;
    d.id = id;
    d.name = name;
    d.dol = dol;
    // Every extra file holds the same three bytes; only its path matters, because the rejection
    // cases below differ by which files the disc holds.
    for (const std::string& f : files) d.files.push_back({f, Bytes{1, 2, 3}});
    // make_preferred turns forward slashes in rel into the platform's separator, so the returned
    // path matches the paths the installer reports.
    fs::path p = (dir / rel).make_preferred();
    fs::create_directories(p.parent_path());
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a failed write the path is still returned and later checks fail.
    EXPECT_TRUE(mkdisc::write_raw(d, p.string(), &error)) << error;
    return p.string();
  }
  std::vector<std::string> lines;
  // The progress callback is null; none of these tests report progress.
  installer::Reporter reporter{[this](const std::string& l) { lines.push_back(l); }, nullptr};
  TempDir dir{"kw-images"};
  installer::Package pkg;
};

// The DOL digest decides the game, and the header ID only narrows the choice: a foreign ID
// carrying game 1's DOL still finds game 1, while the right ID with an unknown DOL finds nothing.
TEST_F(ImagesTest, IdentifiesByDigestNarrowedByTheHeaderId) {
  struct Case {
    const char* what;
    std::string id;
    Bytes dol;
    int game;  // -1: none
  } cases[] = {
      {"the supported disc", "GQXJ3K", dol_with(1), 0},
      {"the second game", "GQXE01", dol_with(2), 1},
      {"another header ID with the game's executable", "ZZZZ99", dol_with(2), 1},
      {"the right ID with another executable", "GQXJ3K", dol_with(3), -1},
      {"a disc without a DOL", "GQXJ3K", {}, -1},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same d.iso, so nothing from an earlier case is left for the next
    // one.
    std::string p = image("d.iso", c.id, c.dol);
    const installer::GameInfo* g = installer::identify_image(pkg, p);
    // -1 maps to nullptr, otherwise to the address of that game in pkg, so the test checks
    // identity and not just equal contents.
    EXPECT_EQ(g, c.game < 0 ? nullptr : &pkg.games[size_t(c.game)]) << c.what;
  }
  // A game without a digest is known by its ID alone, but never passes the release check.
  pkg.games[0].dol_sha1.clear();
  // Fill 9 matches no digest, yet once game 0's digest is cleared, the ID alone picks it.
  std::string p = image("d.iso", "GQXJ3K", dol_with(9));
  EXPECT_EQ(installer::identify_image(pkg, p), &pkg.games[0]);
  std::string error;
  // The null DOL pointer is allowed here; only the verdict is checked.
  EXPECT_FALSE(installer::check_release(pkg.games[0], p, &error, nullptr));
  // The .iso extension is not enough: a file without a disc header is not identified.
  testing_support::write_file(dir / "text.iso", "not a disc");
  EXPECT_EQ(installer::identify_image(pkg, (dir / "text.iso").string()), nullptr);
}

TEST_F(ImagesTest, ExplainsEveryKindOfRejectedImage) {
  // The upper-case .RVZ extension is still reported as compressed, so extension matching ignores
  // case.
  testing_support::write_file(dir / "copy.RVZ", "anything");
  testing_support::write_file(dir / "text.iso", "not a disc");
  // A folder named like an image gets the same reason as a missing file.
  fs::create_directories(dir / "folder.iso");
  // Damaged copies of the supported disc: a CISO image cut short, and a raw
  // one that ends inside its main.dol.
  {
    mkdisc::Disc d;
    d.dol = dol_with(1);
    d.name = "Goalrush 4";
    std::string error;
    ASSERT_TRUE(mkdisc::write_ciso(d, (dir / "short.ciso").string(), 0x8000, &error)) << error;
    // Cutting off one byte makes the CISO image short, and it must be reported as cut short rather
    // than as not a disc.
    fs::resize_file(dir / "short.ciso", fs::file_size(dir / "short.ciso") - 1);
  }
  const std::string cut = image("cut.iso", "GQXJ3K", dol_with(1), "Goalrush 4");
  // The header stays readable, so the reason still names GQXJ3K, but reading main.dol fails.
  fs::resize_file(cut, 0x8000 + 0x110);
  // Two cases expect this text. It lists every package game with its ID, in package order.
  const std::string kOther = "its game is GALE01, which Kickwell doesn't support (it supports Goalrush 4 (GQXJ3K), "
                             "Goalrush 4 Extra (GQXE01)); skipped";
  struct Case {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"missing", (dir / "none.iso").string(), "no such file; skipped"},
      {"a folder", (dir / "folder.iso").string(), "no such file; skipped"},
      {"compressed", (dir / "copy.RVZ").string(),
       "a compressed image; convert it to .iso with Dolphin (see ISO/README.txt)"},
      {"not a disc", (dir / "text.iso").string(), "not a GameCube or Triforce disc image; skipped"},
      {"a CISO image cut short", (dir / "short.ciso").string(), "the .ciso image is cut short; skipped"},
      {"the supported ID, its main.dol cut off", cut,
       "it is GQXJ3K, but its main.dol cannot be read (the image is incomplete or damaged); skipped"},
      {"Goalrush 2002", image("a.iso", "GQXE8P", dol_with(5), "", {"gr3us/sound/SE/gr3.sdir"}),
       "Goalrush 2002: the announcer's calls of the new teams come from it (nothing to build)"},
      {"Rev A", image("b.iso", "GQXJ3K", dol_with(5), "Goalrush 4", {"aramdata/aramdata.bin"}),
       "Goalrush 4 (2005, Rev A): the new teams' calls and select panels and the music of 2005 come from it "
       "(nothing to build)"},
      {"another release", image("c.iso", "GQXJ3K", dol_with(5), "GOALRUSH 4 Ver.Ostra",
                                {"aramdata/aramdata.bin", "excel/personal_data.tbb"}),
       "it is GQXJ3K, another release of Goalrush 4 than Kickwell supports (GQXJ3K); skipped"},
      {"a name that is the start of a title", image("d.iso", "GQXJ3P", dol_with(5), "Goal-rush"),
       "it is GQXJ3P, another release of Goalrush 4 than Kickwell supports (GQXJ3K); skipped"},
      {"an exact title beats an earlier prefix", image("e.iso", "GQXE02", dol_with(5), "Goalrush 4 extra!"),
       "it is GQXE02, another release of Goalrush 4 Extra than Kickwell supports (GQXE01); skipped"},
      {"a name too short to compare", image("f.iso", "GALE01", dol_with(5), "Goal!"), kOther},
      {"another game", image("g.iso", "GALE01", dol_with(5), "Super Smash"), kOther},
  };
  // The expected reasons show that disc names are compared loosely with the game titles.
  // "Goal-rush" counts as another release of the first game. An exact title beats an earlier
  // prefix match. A name as short as "Goal!" is not compared and gets the generic unsupported
  // text.
  for (const Case& c : cases) EXPECT_EQ(installer::why_not_supported(pkg, c.path), c.reason) << c.what;
}

TEST_F(ImagesTest, CheckReleaseHandsOverTheDolOrSaysWhy) {
  std::string good = image("good.iso", "GQXJ3K", dol_with(1));
  Bytes dol{9, 9};
  // The sentinel shows whether a successful call leaves the error untouched.
  std::string error = "untouched";
  // dol starts with other bytes, and on success it is replaced by the extracted DOL.
  ASSERT_TRUE(installer::check_release(pkg.games[0], good, &error, &dol));
  EXPECT_EQ(dol, dol_with(1));
  EXPECT_EQ(error, "untouched");
  // Both out pointers may be null.
  EXPECT_TRUE(installer::check_release(pkg.games[0], good, nullptr, nullptr));

  std::string other = image("other.iso", "GQXJ3K", dol_with(4));
  // Fill 4 has a digest that differs from game 0's, so the release check fails and names both
  // digests.
  ASSERT_FALSE(installer::check_release(pkg.games[0], other, &error, &dol));
  EXPECT_EQ(error, other + ": its main.dol (SHA-1 " + hex(dol_with(4)) +
                       ") is not the supported release of Goalrush 4 (SHA-1 " + pkg.games[0].dol_sha1 +
                       "): another version or region, or a damaged or changed image");
  // dol still holds the DOL from the earlier successful call.
  EXPECT_EQ(dol, dol_with(1));  // untouched on failure
  // An image written with an empty DOL has no main.dol to read.
  std::string no_dol = image("nodol.iso", "GQXJ3K", {});
  ASSERT_FALSE(installer::check_release(pkg.games[0], no_dol, &error, nullptr));
  EXPECT_EQ(error, no_dol + ": cannot read its main.dol (the image is incomplete or damaged)");
  std::string missing = (dir / "none.iso").string();
  ASSERT_FALSE(installer::check_release(pkg.games[0], missing, &error, nullptr));
  // A missing file fails at opening, before any DOL is read.
  EXPECT_EQ(error, missing + ": cannot open");
}

// Given paths are kept in the order given, with only the first image of each game. A later
// duplicate is dropped without a line; an unsupported image gets one line.
TEST_F(ImagesTest, GivenPathsKeepTheFirstImageOfEachGame) {
  std::string second_game = image("x/two.iso", "GQXE01", dol_with(2));
  std::string first = image("x/one.iso", "GQXJ3K", dol_with(1));
  std::string again = image("x/one-again.iso", "GQXJ3K", dol_with(1));
  std::string foreign = image("x/foreign.iso", "GALE01", dol_with(7), "Super Smash");
  // The folder sub is never created, so this path only reaches foreign.iso if it is normalised
  // lexically before use; the reported path is the normalised one.
  std::string crooked = (dir / "x" / "sub" / ".." / "foreign.iso").string();
  auto found = installer::find_images(pkg, {second_game, first, again, crooked}, reporter);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], std::make_pair(static_cast<const installer::GameInfo*>(&pkg.games[1]), second_game));
  EXPECT_EQ(found[1], std::make_pair(static_cast<const installer::GameInfo*>(&pkg.games[0]), first));
  // The duplicate of game 0 produces no line, so the foreign image's line is the only one.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], fs::path(foreign).lexically_normal().string() + ": " + installer::why_not_supported(pkg, foreign));
}

TEST_F(ImagesTest, FolderSearchPrefersTheRememberedImage) {
  std::string remembered = image("elsewhere/mine.iso", "GQXJ3K", dol_with(1));
  // The remembered path is stored under the package's user folder, keyed by game ID.
  ASSERT_TRUE(app::remember_image(dir / "user", "GQXJ3K", remembered));
  // ISO/copy.iso holds the same game, but the remembered image is preferred.
  image("ISO/copy.iso", "GQXJ3K", dol_with(1));
  // Nested folders under private are searched, and .gcm counts as an image.
  std::string second = image("private/deep/er/two.gcm", "GQXE01", dol_with(2));
  image("ISO/foreign.BIN", "GALE01", dol_with(7), "Super Smash");
  // A .bin file that is not a disc is skipped without a line, while foreign.BIN, a real disc of
  // another game, gets one.
  testing_support::write_file(dir / "ISO/notes.bin", "not a disc, and not worth a line");
  testing_support::write_file(dir / "ISO/readme.txt", "ignored");
  testing_support::write_file(dir / "private/x.RVZ", "compressed");
  // A folder with an image name is reported the same way as a missing file.
  fs::create_directories(dir / "ISO/folder.iso");

  auto found = installer::find_images(pkg, {}, reporter);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first, &pkg.games[0]);
  EXPECT_EQ(found[0].second, remembered);
  EXPECT_EQ(found[1].first, &pkg.games[1]);
  EXPECT_EQ(found[1].second, second);
  // Sorted so the comparison does not depend on the order files are visited. In folder search a
  // line starts with the file name alone.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "folder.iso: no such file; skipped",
                       "foreign.BIN: its game is GALE01, which Kickwell doesn't support (it supports Goalrush 4 "
                       "(GQXJ3K), Goalrush 4 Extra (GQXE01)); skipped",
                       "x.RVZ: a compressed image; convert it to .iso with Dolphin (see ISO/README.txt)",
                   }));
}

TEST_F(ImagesTest, AMemoReadsOnlyImagesThatAreNewOrChanged) {
  const std::string other = image("ISO/other.iso", "GZZE01", dol_with(7), "Another Game");
  testing_support::write_file(dir / "ISO/notes.bin", "not a disc");
  const std::string second = image("private/two.gcm", "GQXE01", dol_with(2));
  const std::string reason =
      "other.iso: its game is GZZE01, which Kickwell doesn't support (it supports Goalrush 4 (GQXJ3K), Goalrush 4 "
      "Extra (GQXE01)); skipped";
  // The memo lives across calls of look, which clears only the lines.
  installer::ImageMemo memo;
  auto look = [&] {
    lines.clear();
    return installer::find_images(pkg, {}, reporter, &memo);
  };
  using Found = std::vector<std::pair<const installer::GameInfo*, std::string>>;

  EXPECT_EQ(look(), (Found{{&pkg.games[1], second}}));
  // The first search reads all three candidates: other.iso, notes.bin and two.gcm.
  EXPECT_EQ(memo.reads, 3u);
  EXPECT_EQ(lines, (std::vector<std::string>{reason}));
  // Unchanged files: the same answer and the same lines, nothing read.
  EXPECT_EQ(look(), (Found{{&pkg.games[1], second}}));
  EXPECT_EQ(memo.reads, 3u);
  // The line for the unchanged unsupported file is repeated from memory without reading it.
  EXPECT_EQ(lines, (std::vector<std::string>{reason}));

  // Rewritten in place with the supported game, of the same size: its new
  // time tells.
  const fs::file_time_type before = fs::last_write_time(other);
  // Now holds the supported game; the expected result shows its size equals the old image's.
  image("ISO/other.iso", "GQXJ3K", dol_with(1));
  // Moving the time five seconds on makes the change visible even where file times are coarse.
  fs::last_write_time(other, before + std::chrono::seconds(5));
  EXPECT_EQ(look(), (Found{{&pkg.games[0], other}, {&pkg.games[1], second}}));
  // Only other.iso is read again; as game 0 it is listed first and no longer gives a line.
  EXPECT_EQ(memo.reads, 4u);
  EXPECT_TRUE(lines.empty());

  // Grown with its time put back: its size tells.
  const fs::file_time_type notes_time = fs::last_write_time(dir / "ISO/notes.bin");
  // The text is longer but its time is put back, so only the size differs.
  testing_support::write_file(dir / "ISO/notes.bin", "not a disc, and longer");
  fs::last_write_time(dir / "ISO/notes.bin", notes_time);
  look();
  EXPECT_EQ(memo.reads, 5u);

  // A file that is gone is not found from memory.
  fs::remove(second);
  // No read is counted for the removal, and the gone file is not listed.
  EXPECT_EQ(look(), (Found{{&pkg.games[0], other}}));
  EXPECT_EQ(memo.reads, 5u);
}

#ifndef _WIN32
TEST_F(ImagesTest, AFifoIsSkippedWithItsReasonAndNeverOpened) {
  // Opening a FIFO without a writer would wait for ever.
  fs::create_directories(dir / "ISO");
  // Two of the FIFOs have image names inside ISO. Only fifo.iso gets a line, just as a .bin that
  // is not a disc gets none.
  for (const char* name : {"ISO/fifo.iso", "ISO/fifo.bin", "given.iso"})
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0) << name;
  std::string good = image("ISO/good.iso", "GQXJ3K", dol_with(1));
  auto found = installer::find_images(pkg, {}, reporter);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].second, good);
  EXPECT_EQ(lines, (std::vector<std::string>{"fifo.iso: not a regular file; skipped"}));

  lines.clear();
  const std::string given = (dir / "given.iso").string();
  EXPECT_TRUE(installer::find_images(pkg, {given}, reporter).empty());
  // A given path is reported in full, not by its file name.
  EXPECT_EQ(lines, (std::vector<std::string>{given + ": not a regular file; skipped"}));
  std::string error;
  EXPECT_FALSE(installer::check_release(pkg.games[0], given, &error, nullptr));
  // check_release words the same case differently.
  EXPECT_EQ(error, given + ": it is not a regular file");
}
#endif

TEST_F(ImagesTest, FolderSearchWithoutFolders) {
  // There is no ISO folder and nothing remembered, so the search finds nothing and reports
  // nothing.
  auto none = installer::find_images(pkg, {}, reporter);
  EXPECT_TRUE(none.empty());
  // A remembered image that is gone, or holds another game, is not offered.
  std::string two = image("two.iso", "GQXE01", dol_with(2));
  ASSERT_TRUE(app::remember_image(dir / "user", "GQXJ3K", two));
  // Both IDs point at one image, which holds game 1. The GQXJ3K entry is dropped without a line
  // because its image holds another game.
  ASSERT_TRUE(app::remember_image(dir / "user", "GQXE01", two));
  auto found = installer::find_images(pkg, {}, reporter);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, &pkg.games[1]);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
