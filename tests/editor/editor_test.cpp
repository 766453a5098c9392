// The cover editor without a screen: its controls, cropping by values and by dragging, turns,
// brightness, quality, Save and its failures, and its place in the cover window and the plug-in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "core/PluginFixture.h"
#include "lookup/LookupFixture.h"
#include "platform/headless/Headless.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"
#include "ui/WindowsFixture.h"
#include "ui/frmEdit.h"

namespace sleevo {
namespace {

// Packs the channels as 0xRRGGBB with the top byte zero, which is the layout Near and the pixel
// checks compare.
uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

const uint32_t kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kBlue = Rgb(0, 0, 255), kWhite = Rgb(255, 255, 255);

// Four quarters of their own colour, so that a turn shows in the file: red top left, green top
// right, blue bottom left, white bottom right.
TBitmap Quarters(int w, int h) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  // Pixels are stored row by row. With an odd size, w/2 and h/2 round down, so the right and
  // bottom quarters get the extra column or row.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixels.push_back(y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
  return b;
}

TBitmap Plain(int w, int h, uint32_t colour) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  // size_t arithmetic keeps w*h from being computed in int.
  b.Pixels.assign(static_cast<size_t>(w) * h, colour);
  return b;
}

// Compares the three 8-bit channels and ignores the top byte. A tolerance of 48 per channel allows
// for JPEG loss around colour edges.
bool Near(uint32_t a, uint32_t b, int tolerance = 48) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// The plug-in's windows with the editor, and a covers folder.
class Editor : public ::testing::Test {
protected:
  // Each test gets its own editor. The global is reset to null after deletion so that no later
  // code sees a freed form.
  Editor() { FormEdit = new TFormEdit(); }
  ~Editor() override {
    delete FormEdit;
    FormEdit = nullptr;
  }
  // Writes the picture as a JPEG in the test folder, at quality 95 unless another is given, and
  // returns its path.
  std::string Cover(const std::string& name, const TBitmap& picture, int quality = 95) {
    const std::string path = dir.file(name);
    SaveJpegFile(picture, path, quality);
    return path;
  }
  // In the order left, top, right, bottom, matching the rectangles the tests expect.
  std::vector<int> Crop() const {
    const TFormEdit& e = *FormEdit;
    return {e.seLeft.Value(), e.seTop.Value(), e.seRight.Value(), e.seBottom.Value()};
  }

  testing::PluginWindows windows;
  testing::TempDir dir;
};

TEST_F(Editor, ControlsCaptionsAndRanges) {
  TFormEdit& e = *FormEdit;
  EXPECT_EQ(e.Caption(), "Cover editor");
  EXPECT_EQ(e.ClientWidth(), 756);
  EXPECT_EQ(e.ClientHeight(), 528);
  EXPECT_TRUE(e.StayOnTop);
  EXPECT_EQ(e.BorderStyle, TBorderStyle::bsToolWindow);
  EXPECT_EQ(e.Font().Name, "MS Sans Serif");
  EXPECT_EQ(e.Font().Size, 8);
  EXPECT_FALSE(e.Visible());
  const std::vector<std::pair<const TControl*, std::string>> captions = {
      {&e.Label1, "Oryginal"}, {&e.Label2, "Modified"}, {&e.GroupBox1, " Step 1: Crop "},
      {&e.GroupBox2, " Step 2: Rotate "}, {&e.Label4, "Angle:"}, {&e.lAngle, "0%"},
      {&e.GroupBox3, " Step 3: Set picture quality  "}, {&e.Label3, "JPEG quality:"}, {&e.lQuality, "60%"},
      {&e.Label5, "Brightness:"}, {&e.lBrightness, "0"}, {&e.GroupBox4, " Step 4: Save or Abort"},
      {&e.Button2, "Save"}, {&e.Button1, "Cancel"}};
  for (const auto& [control, caption] : captions) EXPECT_EQ(control->Caption(), caption) << control->Name();
  EXPECT_TRUE(e.Label1.Font().Bold && e.lOryginalSize.Font().Bold && e.Label2.Font().Bold && e.lModifiedSize.Font().Bold);
  for (const TRotateImage* view : {&e.ri1, &e.bmImage}) {
    EXPECT_EQ(view->Bounds().Width, 360);
    EXPECT_EQ(view->Bounds().Height, 360);
    EXPECT_TRUE(dynamic_cast<const TPanel*>(view->Parent())->Bevel);
  }
  EXPECT_FALSE(e.ri1.Enlarge);
  EXPECT_TRUE(e.bmImage.Enlarge);
  // Before any picture is loaded, the four crop fields read 0, step by 10 and sit in the crop
  // group.
  for (const TSpinEdit* se : {&e.seTop, &e.seLeft, &e.seRight, &e.seBottom}) {
    EXPECT_EQ(se->Value(), 0);
    EXPECT_EQ(se->Increment(), 10);
    EXPECT_EQ(se->Parent(), &e.GroupBox1);
  }
  // Laid out as a cross: top above, left and right side by side, bottom below.
  EXPECT_LT(e.seTop.Bounds().Top, e.seLeft.Bounds().Top);
  EXPECT_EQ(e.seLeft.Bounds().Top, e.seRight.Bounds().Top);
  EXPECT_LT(e.seLeft.Bounds().Left, e.seRight.Bounds().Left);
  EXPECT_GT(e.seBottom.Bounds().Top, e.seLeft.Bounds().Top);
  EXPECT_EQ(e.SpeedButton3.Hint, "Reset");
  EXPECT_TRUE(e.SpeedButton1.Flat && e.SpeedButton2.Flat && e.SpeedButton3.Flat);
  EXPECT_TRUE(e.SpeedButton1.Pictured() && e.SpeedButton2.Pictured() && e.SpeedButton3.Pictured());
  // The quality bar's positions 0..9 stand for 10%..100%, so the starting position 5 is the 60% in
  // lQuality's caption.
  EXPECT_EQ(e.tbQuality.Min(), 0);
  EXPECT_EQ(e.tbQuality.Max(), 9);
  EXPECT_EQ(e.tbQuality.Position(), 5);
  EXPECT_EQ(e.tbBrightness.Min(), -255);
  EXPECT_EQ(e.tbBrightness.Max(), 255);
  EXPECT_EQ(e.tbBrightness.Position(), 0);
  EXPECT_FALSE(e.tbBrightness.TickMarks);
}

TEST_F(Editor, OpeningLoadsThePictureAtFullSizeAndTakesAllOfIt) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Quarters(500, 400)));
  EXPECT_TRUE(e.Visible());
  EXPECT_EQ(e.lOryginalSize.Caption(), "500 x 400");
  EXPECT_EQ(e.lModifiedSize.Caption(), "500 x 400");
  // Opening takes the whole picture as the crop, and each field's upper limit is the picture's own
  // width or height.
  EXPECT_EQ(Crop(), (std::vector<int>{0, 0, 500, 400}));
  EXPECT_EQ(e.seLeft.MaxValue(), 500);
  EXPECT_EQ(e.seRight.MaxValue(), 500);
  EXPECT_EQ(e.seTop.MaxValue(), 400);
  EXPECT_EQ(e.seBottom.MaxValue(), 400);
  EXPECT_EQ(e.seLeft.MinValue(), 0);
  // The 500-pixel width against the 360-pixel view gives the factor. The left view's height then
  // becomes 400 / (500/360) = 288.
  EXPECT_DOUBLE_EQ(e.ScaleFactor, 500.0 / 360);
  EXPECT_EQ(e.bmImage.Picture().Width, 500);
  EXPECT_EQ(e.bmImage.Picture().Pixels, e.ri1.Picture().Pixels);
  // The left view reduces the picture to the view, from its top left corner.
  EXPECT_EQ(e.ri1.DestRect(), (TRect{0, 0, 360, 288}));
}

TEST_F(Editor, QuarterTurnsCountAndCancelOut) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Quarters(40, 20)));
  struct Case {
    std::string clicks;  // l: counter-clockwise button, r: clockwise button
    int angle;
    std::string label;
  };
  // SpeedButton1 adds 90 and SpeedButton2 takes 90 away, both modulo 360. The label shows (360 -
  // angle) % 360 followed by "%". So one left click gives 90 and "270%", and three left clicks
  // give 270 and "90%".
  const Case cases[] = {{"l", 90, "270%"}, {"r", 270, "90%"}, {"lr", 0, "0%"},   {"llll", 0, "0%"},
                        {"rrrr", 0, "0%"}, {"rr", 180, "180%"}, {"lll", 270, "90%"}};
  for (const Case& c : cases) {
    while (e.AngleDeg != 0) e.SpeedButton1.Click();
    for (char k : c.clicks) (k == 'l' ? e.SpeedButton1 : e.SpeedButton2).Click();
    EXPECT_EQ(e.AngleDeg, c.angle) << c.clicks;
    EXPECT_EQ(e.lAngle.Caption(), c.label) << c.clicks;
    EXPECT_EQ(e.bmImage.Angle(), c.angle) << c.clicks;
  }
}

TEST_F(Editor, CropOf300By200TurnedKeepsTheUnturnedSizeText) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Quarters(500, 400)));
  e.seLeft.SetValue(100);
  e.seTop.SetValue(50);
  e.seRight.SetValue(400);
  e.seBottom.SetValue(250);
  // Crop 100..400 by 50..250 leaves 300 x 200. The first pixel of the cut is the original's (100,
  // 50), and its last is (399, 249).
  EXPECT_EQ(e.lModifiedSize.Caption(), "300 x 200");
  const TBitmap cut = e.bmImage.Picture();
  ASSERT_EQ(cut.Width, 300);
  ASSERT_EQ(cut.Height, 200);
  EXPECT_EQ(cut.At(0, 0), e.ri1.Picture().At(100, 50));
  EXPECT_EQ(cut.At(299, 199), e.ri1.Picture().At(399, 249));
  for (int side : {1, 2}) {
    TSpeedButton& button = side == 1 ? e.SpeedButton1 : e.SpeedButton2;
    button.Click();
    EXPECT_EQ(e.bmImage.Result().Width, 200);
    EXPECT_EQ(e.bmImage.Result().Height, 300);
    // The turned result is 200 x 300, but the size text still gives the crop as it was before the
    // turn.
    EXPECT_EQ(e.lModifiedSize.Caption(), "300 x 200");
    // One clockwise click is 270 counter-clockwise: the cut's top left lands top right.
    const TBitmap& r = e.bmImage.Result();
    const uint32_t corner = side == 2 ? e.bmImage.Picture().At(0, 199) : e.bmImage.Picture().At(299, 0);
    EXPECT_EQ(r.At(0, 0), corner);
    (side == 1 ? e.SpeedButton2 : e.SpeedButton1).Click();
  }
}

TEST_F(Editor, BrightnessAndQualityLabels) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Plain(16, 16, Rgb(128, 128, 128))));
  for (auto [position, label] : {std::pair{40, "40"}, {-255, "-255"}, {255, "255"}, {0, "0"}}) {
    e.tbBrightness.SetPosition(position);
    EXPECT_EQ(e.lBrightness.Caption(), label);
    EXPECT_EQ(e.bmImage.Brightness(), position);
  }
  e.tbBrightness.SetPosition(255);
  // At +255, grey 128 saturates to white; at -255 it goes to black. The mask drops the top byte.
  EXPECT_EQ(e.bmImage.Result().At(3, 3) & 0xFFFFFF, 0xFFFFFFu);
  e.tbBrightness.SetPosition(-255);
  EXPECT_EQ(e.bmImage.Result().At(3, 3) & 0xFFFFFF, 0u);
  for (int position = 0; position <= 9; ++position) {
    e.tbQuality.SetPosition(position);
    EXPECT_EQ(e.lQuality.Caption(), std::to_string((position + 1) * 10) + "%");
  }
  // Neither bar is reset when the editor opens again; the brightness applies at once.
  e.tbQuality.SetPosition(2);
  e.tbBrightness.SetPosition(-255);
  e.Close();
  e.Edit(Cover("b.jpg", Plain(8, 8, Rgb(200, 200, 200))));
  EXPECT_EQ(e.tbQuality.Position(), 2);
  EXPECT_EQ(e.bmImage.Result().At(0, 0) & 0xFFFFFF, 0u);
}

TEST_F(Editor, CropValuesStayInThePictureAndANonRectangleKeepsTheLastCrop) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Quarters(500, 400)));
  // Values past the picture are held to its width and height, both through SetValue and through
  // typed text.
  e.seRight.SetValue(9999);
  e.seBottom.TypeText("9999");
  EXPECT_EQ(Crop(), (std::vector<int>{0, 0, 500, 400}));
  e.seLeft.StepUp();
  EXPECT_EQ(e.seLeft.Value(), 10);
  EXPECT_EQ(e.lModifiedSize.Caption(), "490 x 400");
  e.seRight.SetValue(300);
  const TBitmap before = e.bmImage.Picture();
  ASSERT_EQ(before.Width, 290);
  struct Step {
    TSpinEdit* edit;
    std::string typed;
  };
  // Typed 0 on the right, left moved onto right, top below bottom: no rectangle, nothing changes.
  for (const Step& s : {Step{&e.seRight, "0"}, Step{&e.seLeft, "300"}, Step{&e.seTop, "400"}}) {
    e.seLeft.SetValue(10);
    e.seRight.SetValue(300);
    e.seTop.SetValue(0);
    s.edit->TypeText(s.typed);
    EXPECT_EQ(e.lModifiedSize.Caption(), "290 x 400") << s.edit->Name();
    EXPECT_EQ(e.bmImage.Picture().Pixels, before.Pixels) << s.edit->Name();
  }
  // Text that is no number yet leaves the value; the arrows step by 10.
  e.seTop.SetValue(30);
  e.seTop.TypeText("");
  e.seTop.TypeText("-");
  EXPECT_EQ(e.seTop.Value(), 30);
  e.seTop.TypeText("-20");
  // A negative number is held to the minimum 0, and stepping down from 0 stays at 0.
  EXPECT_EQ(e.seTop.Value(), 0);
  e.seTop.StepDown();
  EXPECT_EQ(e.seTop.Value(), 0);
  // SpeedButton3 (Reset) restores the whole picture as the crop.
  e.SpeedButton3.Click();
  EXPECT_EQ(Crop(), (std::vector<int>{0, 0, 500, 400}));
  EXPECT_EQ(e.lModifiedSize.Caption(), "500 x 400");
}

TEST_F(Editor, DragsCropInPictureCoordinates) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Quarters(720, 540)));  // two picture pixels per view pixel
  ASSERT_DOUBLE_EQ(e.ScaleFactor, 2.0);
  e.ri1.MouseDown(TMouseButton::mbLeft, 0, 10, 20);
  e.ri1.MouseMove(0, 60, 70);
  // At scale 2, view point (10, 20) becomes picture point (20, 40), and (60, 70) becomes (120,
  // 140). That gives a 100 x 100 crop.
  EXPECT_EQ(Crop(), (std::vector<int>{20, 40, 120, 140}));
  EXPECT_EQ(e.lModifiedSize.Caption(), "100 x 100");
  // Left of or above the start point: nothing changes, and releasing there ends the drag.
  e.ri1.MouseMove(0, 5, 80);
  e.ri1.MouseMove(0, 80, 20);
  EXPECT_EQ(Crop(), (std::vector<int>{20, 40, 120, 140}));
  // Releasing the button ends the drag wherever the mouse is. Later moves change nothing.
  e.ri1.MouseUp(TMouseButton::mbLeft, 0, 0, 0);
  EXPECT_FALSE(e.CropDragging);
  e.ri1.MouseMove(0, 100, 100);
  EXPECT_EQ(Crop(), (std::vector<int>{20, 40, 120, 140}));
  // Past the right and bottom edges (the view holds the mouse): the values stop at the picture.
  e.ri1.MouseDown(TMouseButton::mbRight, 0, 300, 200);
  e.ri1.MouseMove(0, 700, 900);
  // The right button drags too. (700, 900) would be (1400, 1800) in the picture, so it is held to
  // 720 x 540. The release point (330, 230) then sets the final corner at (660, 460).
  EXPECT_EQ(Crop(), (std::vector<int>{600, 400, 720, 540}));
  e.ri1.MouseUp(TMouseButton::mbRight, 0, 330, 230);
  EXPECT_EQ(Crop(), (std::vector<int>{600, 400, 660, 460}));
  EXPECT_EQ(e.bmImage.Picture().Width, 60);
  EXPECT_EQ(e.bmImage.Picture().At(0, 0), e.ri1.Picture().At(600, 400));
}

TEST_F(Editor, ViewCoordinatesRoundHalfToEven) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Quarters(900, 300)));
  ASSERT_DOUBLE_EQ(e.ScaleFactor, 2.5);
  // At scale 2.5, view 1 gives 2.5, which rounds to 2. View 3 gives 7.5, which rounds to 8. View 5
  // gives 12.5, which rounds to 12, and view 7 gives 17.5, which rounds to 18. Halves go to the
  // even neighbour.
  for (auto [view, picture] : {std::pair{1, 2}, {3, 8}, {2, 5}, {5, 12}, {7, 18}, {0, 0}})
    EXPECT_EQ(e.ToPicture(view), picture) << view;
}

TEST_F(Editor, SmallPictureIsCroppedWhereThePointerIs) {
  // Shown at its own size: the pointer's view position is the picture position.
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("small.jpg", Quarters(200, 100)));
  // The left view does not enlarge, so a picture smaller than the view keeps scale 1.
  EXPECT_DOUBLE_EQ(e.ScaleFactor, 1.0);
  EXPECT_EQ(e.ri1.DestRect(), (TRect{0, 0, 200, 100}));
  e.ri1.MouseDown(TMouseButton::mbLeft, 0, 90, 40);
  e.ri1.MouseUp(TMouseButton::mbLeft, 0, 130, 90);
  EXPECT_EQ(Crop(), (std::vector<int>{90, 40, 130, 90}));
  // The red, green, blue and white quarters meet at (100, 50): the cut holds all four.
  const TBitmap& cut = e.bmImage.Picture();
  EXPECT_TRUE(Near(cut.At(2, 2), kRed));
  EXPECT_TRUE(Near(cut.At(37, 2), kGreen));
  EXPECT_TRUE(Near(cut.At(2, 47), kBlue));
  EXPECT_TRUE(Near(cut.At(37, 47), kWhite));
}

TEST_F(Editor, SaveWithoutChangeWritesThePictureAgainAtQuality60) {
  TBitmap original;
  original.Width = 320;
  original.Height = 240;
  // A smooth gradient, saved at quality 100. After the second encoding, the average per-channel
  // difference measures only what quality 60 loses.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) original.Pixels.push_back(Rgb(x * 255 / 319, y * 255 / 239, (x + y) % 256 / 2 + 64));
  const std::string path = Cover("cover.jpg", original, 100);
  formCover->ShowPicture(path);
  formCover->WaitForPicture();
  FormEdit->Edit(path);
  FormEdit->Button2.Click();
  formCover->WaitForPicture();
  EXPECT_FALSE(FormEdit->Visible());
  EXPECT_TRUE(headless::Record().MessageBoxes.empty());
  const std::string written = testing::ReadFile(path);
  const TBitmap back = DecodeJpeg(written);
  ASSERT_EQ(back.Width, 320);
  ASSERT_EQ(back.Height, 240);
  long long total = 0;
  for (size_t i = 0; i < back.Pixels.size(); ++i)
    for (int shift : {0, 8, 16}) total += std::abs(int((back.Pixels[i] >> shift) & 0xFF) - int((original.Pixels[i] >> shift) & 0xFF));
  EXPECT_LT(double(total) / (back.Pixels.size() * 3), 3.0) << "within what quality 60 loses";
  // Quality 60's luminance table starts at 13 (quality 100's at 1).
  const size_t dqt = written.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  EXPECT_EQ(uint8_t(written[dqt + 5]), 13);
  // Nothing is left beside the cover.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(Editor, SaveWritesTheCutTurnedAndTheCoverWindowShowsIt) {
  const std::string path = Cover("folder.jpg", Quarters(400, 200));
  formCover->ShowPicture(path);
  formCover->WaitForPicture();
  ASSERT_EQ(formCover->iCover.PictureWidth(), 400);
  formCover->Edytuj1.Click();
  TFormEdit& e = *FormEdit;
  ASSERT_TRUE(e.Visible());
  ASSERT_EQ(e.LoadedFile(), path);
  // The top half, from x 100 to 300: red on the left, green on the right; turned clockwise.
  e.seLeft.SetValue(100);
  e.seRight.SetValue(300);
  e.seBottom.SetValue(100);
  e.SpeedButton2.Click();
  // Position 9 is quality 100%.
  e.tbQuality.SetPosition(9);
  e.Button2.Click();
  formCover->WaitForPicture();
  EXPECT_FALSE(e.Visible());
  const TBitmap saved = LoadJpegFile(path);
  ASSERT_EQ(saved.Width, 100);
  ASSERT_EQ(saved.Height, 200);
  EXPECT_TRUE(Near(saved.At(50, 20), kRed)) << std::hex << saved.At(50, 20);
  EXPECT_TRUE(Near(saved.At(50, 180), kGreen)) << std::hex << saved.At(50, 180);
  EXPECT_EQ(formCover->iCover.PictureWidth(), 100);
  EXPECT_EQ(formCover->iCover.PictureHeight(), 200);
}

TEST_F(Editor, FailedSaveKeepsTheOldFileAndTheEditorWithItsState) {
  const std::string path = Cover("cover.jpg", Quarters(100, 80));
  const std::string old = testing::ReadFile(path);
  TFormEdit& e = *FormEdit;
  e.Edit(path);
  // Left 20 leaves 80 x 80 of the 100 x 80 picture, and the left button turns it to 90. Every
  // failing Save must leave this state as it is.
  e.seLeft.SetValue(20);
  e.SpeedButton1.Click();
  struct Case {
    std::string name;
    std::function<void()> spoil, mend;
  };
  const Case cases[] = {
      {"read-only", [&] { chmod(path.c_str(), 0444); }, [&] { chmod(path.c_str(), 0644); }},
      // The new picture cannot take the cover's name: a folder holds it meanwhile.
      {"name taken by a folder",
       [&] {
         std::filesystem::rename(path, path + ".away");
         std::filesystem::create_directory(path);
       },
       [&] {
         std::filesystem::remove_all(path);
         std::filesystem::rename(path + ".away", path);
       }},
  };
  for (const Case& c : cases) {
    headless::Reset();
    c.spoil();
    e.Button2.Click();
    formCover->WaitForPicture();
    c.mend();
    ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u) << c.name;
    const auto& box = headless::Record().MessageBoxes[0];
    EXPECT_NE(box.Text.find(path), std::string::npos) << box.Text;
    // Each failure gives one error box that names the cover's path. The editor stays open and the
    // file keeps its old bytes.
    EXPECT_EQ(box.Flags & MB_ICONERROR_, MB_ICONERROR_);
    EXPECT_TRUE(e.Visible()) << c.name;
    EXPECT_EQ(testing::ReadFile(path), old) << c.name;
    EXPECT_EQ(e.seLeft.Value(), 20);
    EXPECT_EQ(e.AngleDeg, 90);
    EXPECT_EQ(e.lModifiedSize.Caption(), "80 x 80");
  }
  // Nothing is left beside the cover.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  // Once the file is back in place, the same Save succeeds: the 80-pixel-wide cut is written and
  // the editor closes.
  e.Button2.Click();
  formCover->WaitForPicture();
  EXPECT_FALSE(e.Visible());
  EXPECT_EQ(LoadJpegFile(path).Width, 80);
}

TEST_F(Editor, EditCommandTakesOnlyTheUsersCoverAndReloadsForAnother) {
  // In its place in the menu.
  EXPECT_EQ(formCover->CoverMenu.VisibleCaptions(),
            (std::vector<std::string>{"Front", "Back", "Fullscreen", "Search in internet", "-", "Edit", "Attach cover to track", "Delete", "-",
                                      "Options", "Close"}));
  // With nothing shown, Edit opens nothing; with the default picture shown, it opens nothing
  // either.
  formCover->Edytuj1.Click();
  EXPECT_FALSE(FormEdit->Visible()) << "nothing shown yet";
  DefaultCoverFile = Cover("audioCover.jpg", Plain(40, 30, kBlue));
  formCover->ShowPicture(DefaultCoverFile);
  formCover->WaitForPicture();
  formCover->Edytuj1.Click();
  EXPECT_FALSE(FormEdit->Visible()) << "the default picture is never edited";

  const std::string a = Cover("a.jpg", Quarters(300, 200));
  const std::string b = Cover("b.jpg", Plain(120, 90, kGreen));
  formCover->ShowPicture(a);
  formCover->WaitForPicture();
  formCover->Edytuj1.Click();
  ASSERT_TRUE(FormEdit->Visible());
  FormEdit->seLeft.SetValue(100);
  formCover->ShowPicture(b);
  formCover->WaitForPicture();
  // Edit on another shown picture reloads the editor. The crop of 100 set on a is dropped, and a's
  // file is left alone.
  formCover->Edytuj1.Click();
  EXPECT_EQ(FormEdit->EditFileName, b);
  EXPECT_EQ(FormEdit->LoadedFile(), b);
  EXPECT_EQ(FormEdit->lOryginalSize.Caption(), "120 x 90");
  EXPECT_EQ(FormEdit->seLeft.Value(), 0);
  const std::string oldA = testing::ReadFile(a);
  FormEdit->Button2.Click();
  formCover->WaitForPicture();
  EXPECT_EQ(testing::ReadFile(a), oldA);
  EXPECT_EQ(LoadJpegFile(b).Width, 120);
  DefaultCoverFile.clear();
}

TEST_F(Editor, NewPictureOfTheSameSizeReplacesTheOldOne) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("a.jpg", Plain(64, 64, kRed)));
  // Cancel closes the editor. The same-sized picture opened next must still replace the old one in
  // the result view.
  e.Button1.Click();
  EXPECT_FALSE(e.Visible());
  e.Edit(Cover("b.jpg", Plain(64, 64, kBlue)));
  EXPECT_TRUE(Near(e.bmImage.Result().At(10, 10), kBlue));
}

TEST_F(Editor, PictureThatCannotBeLoadedShowsTheErrorAndCannotBeSaved) {
  TFormEdit& e = *FormEdit;
  e.Edit(Cover("good.jpg", Quarters(50, 50)));
  e.SpeedButton1.Click();
  e.Close();
  const std::string bad = dir.write("bad.jpg", "this is no JPEG");
  e.Edit(bad);
  EXPECT_TRUE(e.Visible());
  EXPECT_FALSE(e.ri1.HasPicture());
  EXPECT_FALSE(e.bmImage.HasPicture());
  EXPECT_NE(e.ri1.Caption().find("bad.jpg"), std::string::npos) << e.ri1.Caption();
  EXPECT_FALSE(e.Button2.Enabled());
  EXPECT_EQ(e.lOryginalSize.Caption(), "");
  EXPECT_EQ(e.lAngle.Caption(), "0%");
  // Calling the handler directly, past the disabled button, still writes nothing over the
  // unreadable file.
  e.Button2Click();
  EXPECT_EQ(testing::ReadFile(bad), "this is no JPEG");
  // Without a picture, neither crop values nor a drag produce a result.
  e.seRight.SetValue(10);
  e.ri1.MouseDown(TMouseButton::mbLeft, 0, 1, 1);
  e.ri1.MouseUp(TMouseButton::mbLeft, 0, 20, 20);
  EXPECT_FALSE(e.bmImage.HasPicture());
  // A good file afterwards brings everything back.
  e.Edit(Cover("good2.jpg", Quarters(60, 50)));
  EXPECT_TRUE(e.Button2.Enabled());
  EXPECT_EQ(e.ri1.Caption(), "");
  EXPECT_EQ(e.lModifiedSize.Caption(), "60 x 50");
}

// Edit on the file the editor holds keeps the work only while the file holds the picture that
// was loaded, judged by its bytes, not by its name.
TEST_F(Editor, EditAgainReloadsWhenTheFileChangedOnDisk) {
  TFormEdit& e = *FormEdit;
  const TBitmap first = Quarters(300, 200);
  const std::string path = Cover("a.jpg", first);
  struct Case {
    std::string name;
    std::function<void()> change;
    bool reloads;
    uint32_t topLeft;
  };
  // Written again with the same bytes, the file counts as unchanged and the crop of 100 is kept. A
  // different picture of the same size is reloaded, and the crop returns to 0.
  const Case cases[] = {
      {"untouched", [] {}, false, kRed},
      {"the same bytes written again", [&] { dir.write("a.jpg", testing::ReadFile(path)); }, false, kRed},
      {"another picture of the same size", [&] { Cover("a.jpg", Plain(300, 200, kBlue)); }, true, kBlue},
  };
  for (const Case& c : cases) {
    // Each case restores the red-first picture and reopens it, so every case starts from the same
    // file.
    Cover("a.jpg", first);
    e.Close();
    e.Edit(path);
    e.seLeft.SetValue(100);
    c.change();
    e.Edit(path);
    EXPECT_EQ(e.seLeft.Value(), c.reloads ? 0 : 100) << c.name;
    EXPECT_TRUE(Near(e.ri1.Picture().At(0, 0), c.topLeft)) << c.name;
    EXPECT_TRUE(Near(e.bmImage.Result().At(0, 0), c.topLeft)) << c.name;
  }
}

// Any name the file system takes, and the picture's own format: a PNG stays a PNG.
TEST_F(Editor, SaveKeepsTheCoversFormatWhateverItsNameLength) {
  const uint32_t colour = Rgb(0x20, 0x80, 0xC0);
  struct Case {
    std::string name;
    bool png;
  };
  const Case cases[] = {
      {std::string(251, 'j') + ".jpg", false},  // 255 bytes, the most a name may have
      {"folder.png", true},
      {std::string(251, 'p') + ".PNG", true},
  };
  for (const Case& c : cases) {
    // The last ten characters are enough to tell the cases apart in failure messages.
    const std::string label = c.name.substr(c.name.size() - 10);
    const std::string path = dir.write(c.name, c.png ? testing::MakePng(40, 30, colour) : EncodeJpeg(Plain(40, 30, colour), 95));
    headless::Reset();
    FormEdit->Edit(path);
    FormEdit->seRight.SetValue(25);
    FormEdit->Button2.Click();
    formCover->WaitForPicture();
    EXPECT_TRUE(headless::Record().MessageBoxes.empty()) << label << ": " << headless::Record().MessageBoxes[0].Text;
    EXPECT_FALSE(FormEdit->Visible()) << label;
    const std::string written = testing::ReadFile(path);
    EXPECT_EQ(IsPngData(written), c.png) << label;
    const TBitmap back = DecodePicture(written);
    EXPECT_EQ(back.Width, 25) << label;
    EXPECT_EQ(back.Height, 30) << label;
    if (c.png) {
      // PNG is lossless, so all 25 x 30 pixels of the cut must keep the colour exactly.
      EXPECT_EQ(back.Pixels, std::vector<uint32_t>(25 * 30, colour)) << label;
    }
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The plug-in playing tracks whose tags hold their front covers, all extracted to one file.
class EditorTracks : public testing::PluginLookupTest {
protected:
  // The files of the temporary folder besides the extracted tag picture.
  std::set<std::string> Edited() const {
    std::set<std::string> files;
    // Skips the single extracted tag picture, so only files written by Save are counted.
    for (const auto& f : std::filesystem::directory_iterator(temp()))
      if (f.path().filename() != kTagCoverFile) files.insert(f.path().string());
    return files;
  }
};

TEST_F(EditorTracks, SaveOnATagCoverNeverWritesOverTheTagPictureFile) {
  Start();
  const std::string tagFile = temp() + PathDelim + kTagCoverFile;
  const std::string firstBytes = testing::Mp3Track("Alpha", "Beta", red);
  const std::string secondBytes = testing::Mp3Track("Gamma", "Delta", blue);
  const std::string first = Track("a/01.mp3", firstBytes);
  const std::string second = Track("b/01.mp3", secondBytes);
  Play(first);
  ASSERT_EQ(Shown(), tagFile);
  formCover->Edytuj1.Click();
  ASSERT_TRUE(FormEdit->Visible());
  // Cutting 10 from the left of the 31 x 17 picture leaves 21 x 17.
  FormEdit->seLeft.SetValue(10);  // 21 x 17 of the first track's 31 x 17

  // The next track's picture arrives in the same file before Save: it stays that picture, and
  // the window goes on showing it.
  Play(second);
  ASSERT_EQ(PictureWidth(), 23);
  headless::Reset();
  // Save writes the edit to a new file in the temporary folder instead of the shared tag file. One
  // box names that new file.
  FormEdit->Button2.Click();
  formCover->WaitForPicture();
  EXPECT_FALSE(FormEdit->Visible());
  EXPECT_TRUE(testing::ReadFile(tagFile) == blue) << "the second track's picture was written over";
  EXPECT_EQ(Shown(), tagFile);
  EXPECT_EQ(PictureWidth(), 23);
  std::set<std::string> edited = Edited();
  ASSERT_EQ(edited.size(), 1u);
  const std::string firstEdit = *edited.begin();
  EXPECT_EQ(LoadJpegFile(firstEdit).Width, 21);
  ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u);
  EXPECT_NE(headless::Record().MessageBoxes[0].Text.find(firstEdit), std::string::npos)
      << headless::Record().MessageBoxes[0].Text;

  // Saved while the window still shows the picture it was made from: the window shows the edit.
  formCover->Edytuj1.Click();
  // The editor now opens on the second track's 23 x 19 picture. Top 9 leaves 23 x 10. Because the
  // window still shows the source of this edit, the window switches to the new file.
  ASSERT_EQ(FormEdit->lOryginalSize.Caption(), "23 x 19");
  FormEdit->seTop.SetValue(9);
  headless::Reset();
  FormEdit->Button2.Click();
  formCover->WaitForPicture();
  EXPECT_TRUE(testing::ReadFile(tagFile) == blue) << "the tag picture file was written over";
  edited = Edited();
  edited.erase(firstEdit);
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(Shown(), *edited.begin());
  EXPECT_EQ(PictureWidth(), 23);
  EXPECT_EQ(formCover->iCover.PictureHeight(), 10);
  ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u);
  EXPECT_NE(headless::Record().MessageBoxes[0].Text.find(*edited.begin()), std::string::npos);
  // Neither track was touched.
  EXPECT_TRUE(testing::ReadFile(first) == firstBytes);
  EXPECT_TRUE(testing::ReadFile(second) == secondBytes);
}

TEST(EditorLifecycle, InitCreatesTheEditorHiddenAndQuitFreesItEvenWhileOpen) {
  testing::PlayerFolder player;
  player.WriteDefaultPicture();
  player.Init();
  ASSERT_NE(FormEdit, nullptr);
  EXPECT_FALSE(FormEdit->Visible());
  const std::string cover = player.dir.file("cover.jpg");
  SaveJpegFile(testing::TwoColourPicture(30, 20), cover, 90);
  formCover->ShowPicture(cover);
  formCover->WaitForPicture();
  formCover->Edytuj1.Click();
  EXPECT_TRUE(FormEdit->Visible());
  // Quit frees the editor even while it is open, and resets the global to null.
  player.Quit();
  EXPECT_EQ(FormEdit, nullptr);
}

}  // namespace
}  // namespace sleevo
