// Playing: the built program loads a stand-in game library and enters it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launcher/options.h"
#include "os/folders.h"
#include "support.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::kickwell;
using launcher_test::run;
using testing_support::read_file;
using testing_support::TempDir;

const std::string kFirstLine = "[kickwell] Kickwell 1.1: playing Kickwell 1.1: Goalrush 4 (GQXJ3K)\n";

std::string game_output(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) out += "arg " + std::to_string(i) + ": " + args[i] + "\n";
  return out + "argv[argc] is null\ngame: on standard error\n";
}

// Erases the CR of each CR LF, so a log written with Windows line ends compares equal to the "\n"
// strings built here; text without CR LF comes back unchanged.
std::string crlf_free(std::string s) {
  for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
  return s;
}

TEST(RunGame, ArgumentsUserFolderAndLog) {
  TempDir tmp("kw-play");
  const fs::path home = tmp / "home";
  launcher_test::make_home(home, true);
  const std::string d1 = (tmp / "d1").string(), d2 = (tmp / "d2").string();

  launcher_test::set_env("KW_GAME_EXIT", "5");
  launcher_test::Run r = run({kickwell(), "--home", home.string(), "--play", "--data-dir", d1, "--user-dir", d2, "--fullscreen"});
  EXPECT_EQ(r.code, 5);
  // The launcher writes nothing to the terminal here; the game's output goes to the log instead.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // --home and --play are the launcher's; the folder pairs reach the game.
  const std::string first_run =
      kFirstLine + game_output({kickwell(), "--data-dir", d1, "--user-dir", d2, "--fullscreen"});
  EXPECT_EQ(crlf_free(read_file(fs::path(d2) / "log.txt")), first_run);
  EXPECT_EQ(read_file(fs::path(d2) / "names_edited.toml"), "[team.0]\n0 = \"Shipped\"\n");
  EXPECT_FALSE(fs::exists(d1));
  EXPECT_FALSE(fs::exists(home / "user" / "log.txt"));

  // --reboot continues the log and is passed on; a plain --play empties it.
  launcher_test::set_env("KW_GAME_EXIT", "0");
  // Without --play, --reboot still starts the game and is itself forwarded, as the expected
  // arguments below show.
  r = run({kickwell(), "--home", home.string(), "--reboot", "--user-dir", d2});
  EXPECT_EQ(r.code, 0);
  const std::string second = kFirstLine + game_output({kickwell(), "--reboot", "--user-dir", d2});
  EXPECT_EQ(crlf_free(read_file(fs::path(d2) / "log.txt")), first_run + second);
  // --launcher is dropped from the forwarded arguments, and this run starts the log afresh.
  r = run({kickwell(), "--home", home.string(), "--play", "--launcher", "--user-dir", d2});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(crlf_free(read_file(fs::path(d2) / "log.txt")), kFirstLine + game_output({kickwell(), "--user-dir", d2}));

  // The default folder, and a lone --data-dir that is not a pair.
  r = run({kickwell(), "--home", home.string(), "--play", "--data-dir"});
  // A --data-dir with nothing after it is forwarded as it stands, and the log falls back to
  // home/user.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(crlf_free(read_file(home / "user" / "log.txt")), kFirstLine + game_output({kickwell(), "--data-dir"}));
  EXPECT_TRUE(fs::exists(home / "user" / "names_edited.toml"));
  launcher_test::unset_env("KW_GAME_EXIT");
}

TEST(RunGame, NotReadyAndBrokenLibraries) {
  TempDir tmp("kw-play");
  const fs::path bare = tmp / "bare", noentry = tmp / "noentry", junk = tmp / "junk";
  launcher_test::make_home(bare, false);
  launcher_test::make_home(noentry, true, "kw-game-noentry");
  launcher_test::make_home(junk, true, "no-such-library");
  // The game library's file name, "gr4" plus this platform's library suffix.
  const std::string lib = std::string("gr4") + launcher_test::kLibrarySuffix;

  launcher_test::Run r = run({kickwell(), "--home", bare.string(), "--play"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "The game is not ready to play: it is not built yet. Start Kickwell (without --play) to build it.\n");
  EXPECT_FALSE(fs::exists(bare / "user" / "log.txt"));
  EXPECT_FALSE(fs::exists(bare / "user" / "names_edited.toml"));

  r = run({kickwell(), "--home", noentry.string(), "--play"});
  // Exit 7: the library loads but cannot be started, and the message naming its absolute path goes
  // to the log after the first line.
  EXPECT_EQ(r.code, 7);
  const fs::path noentry_lib = fs::absolute(noentry / "build" / "game" / lib);
  EXPECT_EQ(crlf_free(read_file(noentry / "user" / "log.txt")),
            kFirstLine + "The game in " + noentry_lib.string() + " cannot be started. Build it again on the Play page.\n");

  r = run({kickwell(), "--home", junk.string(), "--play"});
  EXPECT_EQ(r.code, 7);
  const std::string log = read_file(junk / "user" / "log.txt");
  const fs::path junk_lib = fs::absolute(junk / "build" / "game" / lib);
  // rfind(..., 0) == 0 tests for a prefix. Only the start and the ending are checked, because the
  // loader's own error text after the comma differs by platform.
  EXPECT_EQ(log.rfind(kFirstLine + "The game could not be loaded (" + junk_lib.string() + ", ", 0), 0u) << log;
  EXPECT_NE(log.find("). Build it again on the Play page."), std::string::npos) << log;
}

TEST(RunGame, DirectStartWithLauncherOptions) {
  TempDir tmp("kw-direct");
  const fs::path home = tmp / "home";
  launcher_test::make_home(home, true);
  const fs::path image = tmp / "game.iso";
  ASSERT_TRUE(launcher_test::make_disc(image, "GQXJ3K", launcher_test::kGameSeed));
  const fs::path user = home / "user";
  ASSERT_TRUE(app::remember_image(user, "GQXJ3K", image.string()));
  launcher_test::no_display();  // no keyboard to ask (Shift is not held), no window to open

  launcher_test::Run r = run({kickwell(), "--home", home.string()});
  // With the options left at their defaults, the launcher tries to open its window, and that fails
  // without a display.
  EXPECT_EQ(r.code, 1) << "start_directly is off by default";
  EXPECT_TRUE(launcher_test::window_could_not_open(r.err)) << r.err;

  // Turning both options on makes a plain start skip the window and run the game with the given
  // arguments.
  ASSERT_TRUE(kickwell::save_launcher_options(user, {true, true}));
  r = run({kickwell(), "--home", home.string(), "--windowed"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(crlf_free(read_file(user / "log.txt")), kFirstLine + game_output({kickwell(), "--windowed"}));

  // --launcher asks for the window even when the game would start directly, so this run fails like
  // the first one.
  r = run({kickwell(), "--home", home.string(), "--launcher"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(launcher_test::window_could_not_open(r.err)) << r.err;

  fs::remove(image);
  r = run({kickwell(), "--home", home.string()});
  // With the remembered image deleted, the direct start falls back to the window.
  EXPECT_EQ(r.code, 1) << "the remembered image is gone";
  EXPECT_TRUE(launcher_test::window_could_not_open(r.err)) << r.err;
}

}  // namespace
