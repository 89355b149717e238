// The file dialog's answer crosses threads and may outlive the launcher.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/file_dialog.h"

namespace {

using kickwell::FileDialog;

TEST(FileDialog, AnswerFromAnotherThreadIsTakenOnce) {
  FileDialog dialog;
  void* userdata = dialog.begin("/start/");
  ASSERT_NE(userdata, nullptr);
  EXPECT_TRUE(dialog.showing());
  // No second dialog while one is open.
  EXPECT_EQ(dialog.begin("/other/"), nullptr);

  std::thread answer([userdata] {
    const char* files[] = {"/discs/game.iso", nullptr};
    FileDialog::on_dialog(userdata, files, 0);
  });
  answer.join();
  EXPECT_FALSE(dialog.showing());
  std::string path;
  ASSERT_TRUE(dialog.take(&path));
  EXPECT_EQ(path, "/discs/game.iso");
  EXPECT_FALSE(dialog.take(&path));
}

TEST(FileDialog, CancelledOrFailedDialogLeavesNothing) {
  FileDialog dialog;
  const char* none[] = {nullptr};
  FileDialog::on_dialog(dialog.begin("/"), none, -1);  // cancelled
  std::string path = "unchanged";
  EXPECT_FALSE(dialog.take(&path));
  const char* empty[] = {"", nullptr};
  FileDialog::on_dialog(dialog.begin("/"), empty, -1);  // cancelled, as zenity reports it
  EXPECT_FALSE(dialog.take(&path));
  FileDialog::on_dialog(dialog.begin("/"), nullptr, -1);  // failed
  EXPECT_FALSE(dialog.take(&path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_FALSE(dialog.showing());
}

TEST(FileDialog, LaterAnswerWins) {
  FileDialog dialog;
  const char* first[] = {"/a.iso", nullptr};
  const char* second[] = {"/b.iso", nullptr};
  FileDialog::on_dialog(dialog.begin("/"), first, 0);
  FileDialog::on_dialog(dialog.begin("/"), second, 0);
  std::string path;
  ASSERT_TRUE(dialog.take(&path));
  EXPECT_EQ(path, "/b.iso");
}

TEST(FileDialog, AnswerAfterTheLauncherIsGone) {
  void* userdata = nullptr;
  {
    FileDialog dialog;
    userdata = dialog.begin("/start/");
  }
  // The dialog thread answers late: the sink is still alive and freed here.
  std::thread late([userdata] {
    const char* files[] = {"/late.iso", nullptr};
    FileDialog::on_dialog(userdata, files, 0);
  });
  late.join();
  SUCCEED();
}

}  // namespace
