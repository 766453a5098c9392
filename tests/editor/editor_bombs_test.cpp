// The editor opened on hostile pictures: each is refused with its path where the picture would
// be, nothing can be saved, and the editor's memory stays small.
#include <gtest/gtest.h>

#include <string>

#include "common/ChildRun.h"
#include "common/PictureBombs.h"
#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "ui/WindowsFixture.h"
#include "ui/frmEdit.h"

namespace sleevo {
namespace {

TEST(EditorBombs, EveryJpegBombIsRefusedAndNothingEscapesTheLoad) {
  testing::PluginWindows windows;
  testing::TempDir dir;
  const std::string good = dir.write("good.png", testing::MakePng(40, 30, 0x2080C0));
  for (const testing::Bomb& bomb : testing::JpegBombs()) {
    SCOPED_TRACE(bomb.name);
    const std::string path = dir.write("bomb.jpg", bomb.bytes);
    const testing::ChildResult r = testing::RunInChild([&] {
      FormEdit = new TFormEdit();
      TFormEdit& e = *FormEdit;
      e.Edit(good);
      e.Close();
      e.Edit(path);
      std::string outcome = e.ri1.HasPicture() ? "loaded " + e.lOryginalSize.Caption() : "refused";
      if (e.ri1.Caption().find(path) == std::string::npos) outcome += ", caption \"" + e.ri1.Caption() + "\"";
      if (e.Button2.Enabled()) outcome += ", can save";
      return outcome;
    });
    EXPECT_EQ(r.outcome, "refused");
    EXPECT_GE(r.peakGrowth, 0);
    EXPECT_LT(r.peakGrowth, testing::MemoryGoal(bomb.bytes));
  }
}

}  // namespace
}  // namespace sleevo
