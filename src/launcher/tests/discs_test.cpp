/*
 * Checks how companion disc images are found in the same folder as a game image.
 * Game::gr2002_beside looks for a disc with a matching ID, extension and one of several sound
 * archives. gr4_rev_a::find looks for one with the image's ID and a given main.dol digest.
 * make_disc builds each candidate, with a seed choosing its DOL, so every test sets up a folder in
 * which each disc misses exactly one requirement.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launcher/game.h"
#include "launcher/rev_a.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::make_disc;
using testing_support::TempDir;

// Discs made with this seed carry the DOL whose digest dol_sha1_of(kRevASeed) returns; seed 1
// gives a different DOL under the same ID.
constexpr unsigned kRevASeed = 7;

// Turns paths into strings so they can be compared with the strings the finders return.
std::string s(const fs::path& p) { return p.string(); }

TEST(Gr2002Beside, EachRegionalArchiveAndWhatIsSkipped) {
  // Each of the four archive paths alone is enough; each pass uses a fresh folder, so only that
  // archive is present.
  for (const char* archive : {"gr3us/sound/SE/gr3.sdir", "gr3/sound/SE/gr3.sdir", "gr3eu/sound/SE/gr3.sdir",
                              "gr3jp/sound/SE/gr3.sdir"}) {
    TempDir dir("kw-2002");
    ASSERT_TRUE(make_disc(dir / "game.iso", "GQXJ3K", 1));
    ASSERT_TRUE(make_disc(dir / "gr2002.ISO", "GQXE8P", 3, {archive}, "Goalrush 2002"));
    EXPECT_EQ(kickwell::Game::gr2002_beside(s(dir / "game.iso")), s(dir / "gr2002.ISO")) << archive;
  }

  // Each candidate here misses one requirement: it is the image itself, has another ID, lacks the
  // archive, has an extension not accepted, is not a disc, or is a folder. An empty path also
  // gives "".
  TempDir dir("kw-2002");
  ASSERT_TRUE(make_disc(dir / "game.iso", "GQXJ3K", 1, {"gr3us/sound/SE/gr3.sdir"}));  // the image itself
  ASSERT_TRUE(make_disc(dir / "other-id.iso", "GABCDE", 3, {"gr3us/sound/SE/gr3.sdir"}));
  ASSERT_TRUE(make_disc(dir / "no-archive.gcm", "GQXE8P", 3, {"gr3us/sound/other.bin"}));
  ASSERT_TRUE(make_disc(dir / "wrong-ext.img", "GQXE8P", 3, {"gr3us/sound/SE/gr3.sdir"}));
  testing_support::write_file(dir / "junk.iso", "not a disc");
  fs::create_directory(dir / "folder.iso");
  EXPECT_EQ(kickwell::Game::gr2002_beside(s(dir / "game.iso")), "");
  EXPECT_EQ(kickwell::Game::gr2002_beside(""), "");

  // A match in a subfolder is still not found, while a .ciso beside the image is, unlike for Rev
  // A.
  ASSERT_TRUE(make_disc(dir / "sub" / "x.iso", "GQXE8P", 3, {"gr3us/sound/SE/gr3.sdir"}));  // not recursive
  EXPECT_EQ(kickwell::Game::gr2002_beside(s(dir / "game.iso")), "");
  ASSERT_TRUE(make_disc(dir / "gr2002.ciso", "GQXE8P", 3, {"gr3eu/sound/SE/gr3.sdir"}));
  EXPECT_EQ(kickwell::Game::gr2002_beside(s(dir / "game.iso")), s(dir / "gr2002.ciso"));
}

TEST(RevA, FoundOnlyWithTheRightIdDigestAndExtension) {
  const std::string digest = launcher_test::dol_sha1_of(kRevASeed);
  TempDir dir("kw-reva");
  // The image itself is a Rev A disc: never returned.
  ASSERT_TRUE(make_disc(dir / "game.iso", "GQXJ3K", kRevASeed));
  ASSERT_TRUE(make_disc(dir / "supported.iso", "GQXJ3K", 1));    // right ID, other main.dol
  ASSERT_TRUE(make_disc(dir / "other-id.iso", "GQXE8P", kRevASeed));
  ASSERT_TRUE(make_disc(dir / "reva.ciso", "GQXJ3K", kRevASeed));  // .ciso is never considered
  EXPECT_EQ(gr4_rev_a::find(s(dir / "game.iso"), digest), "");

  ASSERT_TRUE(make_disc(dir / "RevA.BIN", "GQXJ3K", kRevASeed));
  EXPECT_EQ(gr4_rev_a::find(s(dir / "game.iso"), digest), s(dir / "RevA.BIN"));
  EXPECT_EQ(gr4_rev_a::find(s(dir / "game.iso"), ""), "");
  EXPECT_EQ(gr4_rev_a::find(s(dir / "game.iso"), std::string(40, '0')), "");
  EXPECT_EQ(gr4_rev_a::find(s(dir / "missing-folder" / "game.iso"), digest), "");
}

// The expected answer is whichever match directory_iterator lists first, so the test holds
// whatever order the file system gives.
TEST(RevA, TwoCopiesGiveTheOneListedFirst) {
  const std::string digest = launcher_test::dol_sha1_of(kRevASeed);
  TempDir dir("kw-reva");
  ASSERT_TRUE(make_disc(dir / "game.iso", "GQXJ3K", 1));
  ASSERT_TRUE(make_disc(dir / "a.iso", "GQXJ3K", kRevASeed));
  ASSERT_TRUE(make_disc(dir / "b.gcm", "GQXJ3K", kRevASeed));
  std::string first;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name == "a.iso" || name == "b.gcm") {
      first = e.path().string();
      break;
    }
  }
  EXPECT_EQ(gr4_rev_a::find(s(dir / "game.iso"), digest), first);
}

// An image named without a folder lies in the current folder.
TEST(CompanionDiscs, BareFileNameLooksInTheCurrentFolder) {
  TempDir dir("kw-bare");
  ASSERT_TRUE(make_disc(dir / "game.iso", "GQXJ3K", 1));
  ASSERT_TRUE(make_disc(dir / "gr2002.iso", "GQXE8P", 3, {"gr3/sound/SE/gr3.sdir"}));
  ASSERT_TRUE(make_disc(dir / "reva.gcm", "GQXJ3K", kRevASeed));
  // The working folder is restored before any check, and only file names are compared, so the test
  // accepts either relative or absolute returned paths.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const std::string gr2002 = kickwell::Game::gr2002_beside("game.iso");
  const std::string rev_a = gr4_rev_a::find("game.iso", launcher_test::dol_sha1_of(kRevASeed));
  fs::current_path(before);
  EXPECT_EQ(fs::path(gr2002).filename(), "gr2002.iso");
  EXPECT_EQ(fs::path(rev_a).filename(), "reva.gcm");
}

}  // namespace
