// Shut-down from inside our own modal loops, and errors in the user's commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "SettingsFloods.h"
#include "core/PluginFixture.h"
#include "platform/Application.h"
#include "ui/Config.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace sleevo {
namespace {

// The host closes while the settings dialog, opened from the cover menu, runs its loop: quit
// ends the loop first, writes cover.ini, and the loop returns without its form.
TEST(ShutDown, QuitFromInsideTheOptionsDialog) {
  testing::PlayerFolder player;
  player.WriteIni("[General]\r\nActive=1\r\n");
  player.Init();
  int depthInside = 0;
  headless::ModalScript = [&](TForm& form) {
    EXPECT_EQ(form.Name(), "ConfigForm");
    depthInside = Application::ModalDepth();
    ConfigForm->cbFront.SetChecked(false);
    player.Quit();  // what the host's close does while our loop is running
    return mrOk;
  };
  TMenuItem& options = formCover->Opcje1;
  options.Click();
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(Application::ModalDepth(), 0);
  EXPECT_EQ(ConfigForm, nullptr);
  const std::string ini = player.Ini();
  EXPECT_NE(ini.find("Active=1"), std::string::npos);
  // The dialog ended cancelled: its changes were not saved.
  EXPECT_EQ(ini.find("front_back=0"), std::string::npos);
}

TEST(ShutDown, EndModalLoopsCancelsEveryOpenDialog) {
  testing::PlayerFolder player;
  player.Init();
  int result = -1;
  headless::ModalScript = [&](TForm& form) {
    if (form.Name() == "ConfigForm") {
      ConfigForm->SpeedButton3.Click();  // the sites description dialog inside the settings
      return mrOk;
    }
    EXPECT_EQ(Application::ModalDepth(), 2);
    Application::EndModalLoops();
    return mrOk;
  };
  result = ConfigForm->ShowModal();
  EXPECT_EQ(result, mrCancel);
  EXPECT_FALSE(ConfigForm->Visible());
  EXPECT_EQ(Application::ModalDepth(), 0);
}

// A failing command is shown and logged, and the player goes on.
TEST(ShutDown, FailingMenuCommandIsReportedNotThrown) {
  testing::PlayerFolder player;
  player.WriteDefaultPicture();
  player.WriteIni("[General]\r\nActive=1\r\n");
  player.Init();
  TMenuItem& item = formCover->CoverMenu.Add("x", "x", [] { throw std::runtime_error("the command failed"); });
  EXPECT_NO_THROW(item.Click());
  ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u);
  EXPECT_EQ(headless::Record().MessageBoxes[0].Text, "the command failed");
  EXPECT_EQ(formCover->log.Lines().back(), "the command failed");
  // A timer's error is logged only.
  WatchTimer->OnTimer = [] { throw std::runtime_error("tick failed"); };
  EXPECT_NO_THROW(WatchTimer->Tick());
  EXPECT_EQ(formCover->log.Lines().back(), "tick failed");
  EXPECT_EQ(headless::Record().MessageBoxes.size(), 1u);
}

}  // namespace
}  // namespace sleevo

namespace sleevo {
namespace {

// Linux's /proc/self/mem opens but cannot be read from its start: a settings file that exists
// and cannot be read, even for root.
void MakeUnreadable(const std::string& path) {
  std::remove(path.c_str());
  ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
}

std::string LinkTarget(const std::string& path) {
  char buf[256] = {};
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// A file the user has that could not be read at start-up is not replaced at shut-down by
// defaults or an empty list; the next start reads it again.
TEST(ShutDown, UnreadableSettingsFilesAreNotOverwritten) {
  for (const char* name : {"cover.ini", "blacklist.txt"}) {
    SCOPED_TRACE(name);
    testing::PlayerFolder player;
    player.WriteIni("[General]\r\nActive=1\r\n");
    WriteFileAtomic(player.SleevoFile("blacklist.txt"), "A - B-FRONT\r\n");
    MakeUnreadable(player.SleevoFile(name));
    player.Init();
    const auto& lines = formCover->log.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(std::string("Cannot read \"") + player.SleevoFile(name)) == 0; }),
              lines.end());
    ConfigForm->Blacklist.Add("C - D-BACK");
    player.Quit();
    EXPECT_EQ(LinkTarget(player.SleevoFile(name)), "/proc/self/mem");
    // The other file is written as usual.
    if (std::string(name) == "cover.ini") {
      EXPECT_EQ(testing::ReadFile(player.SleevoFile("blacklist.txt")), "A - B-FRONT\r\nC - D-BACK\r\n");
    } else {
      EXPECT_NE(player.Ini().find("[grabbers_order]"), std::string::npos);
    }
  }
}

// A settings file far larger than any the plug-in writes is not read, and shut-down leaves it
// byte for byte as it was, as it leaves one that cannot be read.
TEST(ShutDown, OversizedSettingsFilesAreNotLoadedAndNotOverwritten) {
  for (const char* name : {"cover.ini", "blacklist.txt"}) {
    SCOPED_TRACE(name);
    const bool ini = std::string(name) == "cover.ini";
    testing::PlayerFolder player;
    player.WriteIni("[General]\r\nActive=1\r\n");
    WriteFileAtomic(player.SleevoFile("blacklist.txt"), "A - B-FRONT\r\n");
    const std::string big =
        ini ? testing::PaddedBeyond(kMaxIniFileSize, "[General]\r\nActive=1\r\n", "# note\r\n#\r\n\r\nx=1\r\n")
            : testing::PaddedBeyond(kMaxBlacklistFileSize, "", "\n");
    WriteFileAtomic(player.SleevoFile(name), big);
    player.Init();
    const auto& lines = formCover->log.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) {
                             return l.find("Cannot read \"" + player.SleevoFile(name) + "\": too large") == 0;
                           }),
              lines.end());
    if (!ini) {
      EXPECT_EQ(ConfigForm->Blacklist.Count(), 0);
    }
    ConfigForm->Blacklist.Add("C - D-BACK");
    player.Quit();
    EXPECT_TRUE(testing::ReadFile(player.SleevoFile(name)) == big);
    if (ini) {
      EXPECT_EQ(testing::ReadFile(player.SleevoFile("blacklist.txt")), "A - B-FRONT\r\nC - D-BACK\r\n");
    } else {
      EXPECT_NE(player.Ini().find("[grabbers_order]"), std::string::npos);
    }
  }
}

// Both files reach the disk before they replace the old ones, so a power cut cannot leave an
// empty or zero-filled settings file.
TEST(ShutDown, SettingsFilesAreSyncedBeforeTheyReplaceTheOld) {
  testing::PlayerFolder player;
  player.Init();
  const uint64_t before = FileSyncCount();
  player.Quit();
  EXPECT_EQ(FileSyncCount() - before, 2u);  // blacklist.txt and cover.ini
  EXPECT_TRUE(FileExists(player.SleevoFile("cover.ini")));
}

}  // namespace
}  // namespace sleevo
