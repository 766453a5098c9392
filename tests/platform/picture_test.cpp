// JPEG decoding at reduced scale, fitting and resampling, and the image view's placement.
#include <gtest/gtest.h>

#include <string>

#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "platform/Image.h"
#include "platform/Picture.h"
#include "support/sysutils.h"

namespace sleevo {
namespace {

TBitmap Halves(int w, int h) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  b.Pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixels[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0xFF0000 : 0x0000FF;
  return b;
}

// Within a JPEG's tolerance of the expected colour.
bool Near(uint32_t got, uint32_t want) {
  for (int s = 0; s <= 16; s += 8) {
    const int a = (got >> s) & 0xFF, b = (want >> s) & 0xFF;
    if (a - b > 24 || b - a > 24) return false;
  }
  return true;
}

TEST(Jpeg, LargePictureIsDecodedAtTheSmallestScaleThatStillFillsTheBox) {
  testing::TempDir dir;
  const std::string path = dir.file("big.jpg");
  SaveJpegFile(Halves(3000, 2000), path, 85);
  TJpegInfo info;
  // Fit of 3000x2000 into 327x454 is 327x218: 1/8 gives 375x250, enough.
  TBitmap small = LoadJpegFile(path, 327, 454, &info);
  EXPECT_EQ(info.Width, 3000);
  EXPECT_EQ(info.Height, 2000);
  EXPECT_EQ(small.Width, 375);
  EXPECT_EQ(small.Height, 250);
  // Fit into 1024x768 is 1024x683: 3/8 gives 1125x750.
  TBitmap mid = LoadJpegFile(path, 1024, 768);
  EXPECT_EQ(mid.Width, 1125);
  // No box: full size.
  TBitmap full = LoadJpegFile(path);
  EXPECT_EQ(full.Width, 3000);
  EXPECT_TRUE(Near(full.At(10, 10), 0xFF0000));
  EXPECT_TRUE(Near(small.At(360, 200), 0x0000FF));
}

TEST(Jpeg, BrokenOrMissingFilesRaiseWithThePath) {
  testing::TempDir dir;
  const std::string good = EncodeJpeg(Halves(64, 64), 80);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty.jpg", ""}, {"text.jpg", "this is not a picture"}, {"cut.jpg", good.substr(0, good.size() / 3)}};
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    try {
      LoadJpegFile(path, 100, 100);
      // A truncated file decodes with grey filler in libjpeg; only the other two must fail.
      EXPECT_EQ(std::string(c.name), "cut.jpg");
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(LoadJpegFile(dir.file("absent.jpg")), EInvalidGraphic);
}

TEST(Fit, SizesKeepTheAspectRatio) {
  struct Case {
    int w, h, bw, bh;
    bool enlarge;
    int ow, oh;
  } cases[] = {
      {300, 300, 1024, 768, false, 300, 300}, {1600, 1600, 1024, 768, false, 768, 768},
      {300, 300, 327, 454, true, 327, 327},   {3000, 2000, 327, 454, true, 327, 218},
      {100, 400, 327, 454, true, 114, 454},   {2000, 10, 1024, 768, false, 1024, 5},
  };
  for (const Case& c : cases) {
    int ow = 0, oh = 0;
    FitSize(c.w, c.h, c.bw, c.bh, c.enlarge, ow, oh);
    EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h;
  }
}

TEST(Fit, ScalingAveragesDownAndInterpolatesUp) {
  TBitmap src = Halves(8, 2);
  TBitmap down = ScaleBitmap(src, 2, 1);
  EXPECT_EQ(down.At(0, 0), 0xFF0000u);
  EXPECT_EQ(down.At(1, 0), 0x0000FFu);
  TBitmap mixed = ScaleBitmap(src, 1, 1);
  EXPECT_EQ(mixed.At(0, 0), 0x7F007Fu);
  TBitmap up = ScaleBitmap(src, 16, 4);
  EXPECT_EQ(up.At(0, 0), 0xFF0000u);
  EXPECT_EQ(up.At(15, 3), 0x0000FFu);
}

TEST(ImageView, StretchFillsAndCentreShrinksOnlyLargePictures) {
  testing::TempDir dir;
  const std::string small = dir.file("small.jpg"), large = dir.file("large.jpg");
  SaveJpegFile(Halves(300, 300), small, 80);
  SaveJpegFile(Halves(1600, 1600), large, 80);

  TImage full(nullptr, "cover");
  full.Center = true;
  full.SetBounds(0, 0, 1024, 768);
  full.LoadFromFile(small);
  EXPECT_EQ(full.DestRect(), (TRect{362, 234, 300, 300}));
  full.LoadFromFile(large);
  EXPECT_EQ(full.DestRect(), (TRect{128, 0, 768, 768}));
  EXPECT_EQ(full.Rendered().Width, 768);

  TImage fit(nullptr, "iCover");
  fit.Stretch = true;
  fit.SetBounds(0, 0, 327, 454);
  fit.LoadFromFile(small);
  EXPECT_EQ(fit.DestRect(), (TRect{0, 63, 327, 327}));
  const TBitmap& r = fit.Rendered();
  ASSERT_EQ(r.Width, 327);
  EXPECT_TRUE(Near(r.At(20, 160), 0xFF0000));
  EXPECT_TRUE(Near(r.At(300, 160), 0x0000FF));

  // A failed load keeps the picture it had.
  EXPECT_THROW(fit.LoadFromFile(dir.write("bad.jpg", "xx")), EInvalidGraphic);
  EXPECT_EQ(fit.PictureWidth(), 300);
}

// Pictures are told by their content: a PNG under a .jpg name shows, its transparency over black.
TEST(Png, DecodedByContentWhateverItsName) {
  testing::TempDir dir;
  const std::string opaque = dir.write("cover_from_tag.jpg", testing::MakePng(40, 30, 0x2080C0));
  TJpegInfo info;
  const TBitmap b = LoadPictureFile(opaque, 0, 0, &info);
  EXPECT_EQ(info.Width, 40);
  EXPECT_EQ(info.Height, 30);
  EXPECT_EQ(b.At(5, 5), 0x2080C0u);
  const TBitmap half = DecodePicture(testing::MakePng(4, 4, 0xFF8000, 128));
  EXPECT_EQ(half.At(1, 1), 0x804000u);
  TImage view(nullptr, "iCover");
  view.Stretch = true;
  view.SetBounds(0, 0, 80, 60);
  view.LoadFromFile(opaque);
  EXPECT_EQ(view.PictureWidth(), 40);
  EXPECT_EQ(view.Rendered().At(40, 30), 0x2080C0u);
  // Broken and oversized pictures are refused with the path.
  std::string broken = testing::MakePng(40, 30, 0x2080C0);
  broken.resize(broken.size() / 2);
  EXPECT_THROW(LoadPictureFile(dir.write("b.png", broken)), EInvalidGraphic);
  std::string huge = testing::MakePng(1, 1, 0);
  huge[16] = '\x7F';  // IHDR width, big-endian at byte 16: a 2-gigapixel-wide picture
  try {
    LoadPictureFile(dir.write("h.png", huge));
    ADD_FAILURE() << "a huge picture was decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find(dir.file("h.png")), std::string::npos) << e.what();
  }
}

// A picture decoded small for a small view is decoded again when the view grows past it, so it
// never looks soft; shrinking or growing within what it holds decodes nothing.
TEST(ImageView, GrowingViewDecodesAgainAtALargerScale) {
  testing::TempDir dir;
  const std::string large = dir.file("large.jpg");
  SaveJpegFile(Halves(1600, 1600), large, 80);
  TImage view(nullptr, "iCover");
  view.Stretch = true;
  view.SetBounds(0, 0, 200, 200);
  view.LoadFromFile(large);
  EXPECT_EQ(view.Picture().Width, 200);  // 1/8 scale
  view.SetBounds(0, 0, 150, 150);
  EXPECT_EQ(view.Picture().Width, 200);
  view.SetBounds(0, 0, 700, 900);
  EXPECT_GE(view.Picture().Width, 700);
  EXPECT_EQ(view.Rendered().Width, 700);
  EXPECT_TRUE(Near(view.Rendered().At(20, 300), 0xFF0000));
  // Its file gone, the picture it has stays.
  const int before = view.Picture().Width;
  RemoveFile(large);
  view.SetBounds(0, 0, 1500, 1500);
  EXPECT_EQ(view.Picture().Width, before);
  EXPECT_EQ(view.PictureWidth(), 1600);
}

}  // namespace
}  // namespace sleevo
