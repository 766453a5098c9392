// The editor's pixel work: cutting out, quarter turns, brightness, the turned view and the JPEG
// that Save writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "platform/BitmapOps.h"
#include "platform/Picture.h"
#include "platform/RotateImage.h"

namespace sleevo {
namespace {

// Every pixel names its own place, with a fourth byte that must survive.
TBitmap Numbered(int w, int h) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixels.push_back(0xA5000000u | (uint32_t(x) << 12) | uint32_t(y));
  return b;
}

uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

struct TurnCase {
  int w, h;
};

class QuarterTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuarterTurns, EveryPixelLandsWhereItsAngleSays) {
  // Each case runs six angles, including the negative and over-full ones that must normalize to a
  // quarter turn.
  const auto [w, h] = GetParam();
  const TBitmap src = Numbered(w, h);
  for (int angle : {0, 90, 180, 270, -90, 450}) {
    SCOPED_TRACE("angle " + std::to_string(angle));
    const TBitmap out = TurnAndBrighten(src, angle, 0);
    // The expected positions are worked out from the normalized angle, so -90 is checked as 270
    // and 450 as 90.
    const int a = NormalizeQuarterTurn(angle);
    const bool across = a == 90 || a == 270;
    ASSERT_EQ(out.Width, across ? h : w);
    ASSERT_EQ(out.Height, across ? w : h);
    // Counts how often each output cell is reached, to catch a turn that writes one cell twice and
    // leaves another unset while still passing the value check.
    std::vector<int> hits(out.Pixels.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int tx = x, ty = y;
        // For a quarter turn to 90 the column becomes the row from the bottom; with w = 3, h = 2
        // the source pixel (0, 0) lands at (0, 2) of the 2 x 3 result.
        if (a == 90) tx = y, ty = w - 1 - x;
        if (a == 180) tx = w - 1 - x, ty = h - 1 - y;
        if (a == 270) tx = h - 1 - y, ty = x;
        ASSERT_EQ(out.At(tx, ty), src.At(x, y)) << "pixel " << x << "," << y;
        ++hits[static_cast<size_t>(ty) * out.Width + tx];
      }
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int n) { return n == 1; }))
        << "no empty and no doubly written pixel";
    // Brightened while turning: every pixel exactly once, as a separate pass would.
    for (int brightness : {70, -70}) {
      // The reference result: the unbrightened turn followed by a separate BrightenBitmap pass,
      // which the combined call must match pixel for pixel.
      TBitmap separate = out;
      BrightenBitmap(separate, brightness);
      EXPECT_EQ(TurnAndBrighten(src, angle, brightness).Pixels, separate.Pixels) << "brightness " << brightness;
    }
  }
}

// Odd and even sizes, single rows and columns, and sizes past the tile the turn works in.
INSTANTIATE_TEST_SUITE_P(Sizes, QuarterTurns,
                         ::testing::Values(TurnCase{1, 1}, TurnCase{3, 2}, TurnCase{2, 3}, TurnCase{4, 6},
                                           TurnCase{5, 5}, TurnCase{1, 9}, TurnCase{9, 1}, TurnCase{70, 33},
                                           TurnCase{33, 70}, TurnCase{64, 64}, TurnCase{130, 67}, TurnCase{67, 130},
                                           TurnCase{128, 128}));

TEST(Pixels, AngleOtherThanQuarterTurnsIsRefused) {
  // Only multiples of 90 are accepted; 45 must throw rather than be rounded to a near quarter
  // turn.
  EXPECT_THROW(TurnAndBrighten(Numbered(2, 2), 45, 0), std::invalid_argument);
  EXPECT_EQ(NormalizeQuarterTurn(-270), 90);
  EXPECT_EQ(NormalizeQuarterTurn(720), 0);
}

TEST(Pixels, BrightnessLimitsEachColourAndKeepsTheFourthByte) {
  struct Case {
    uint32_t in;
    int brightness;
    uint32_t out;
  };
  // Each colour is clamped on its own to 0..255, so in the first case red stops at 255 while green
  // and blue still rise by 40; the top byte passes through unchanged, whether 0x00, 0x7F or 0xFF.
  const Case cases[] = {
      {Rgb(250, 100, 0), 40, Rgb(255, 140, 40)},
      {Rgb(250, 100, 0), 255, Rgb(255, 255, 255)},
      {Rgb(250, 100, 0), -255, Rgb(0, 0, 0)},
      {Rgb(30, 100, 255), -40, Rgb(0, 60, 215)},
      {Rgb(1, 2, 3), 0, Rgb(1, 2, 3)},
      {0x7F000000u | Rgb(200, 10, 128), 100, 0x7F000000u | Rgb(255, 110, 228)},
      {0xFF000000u | Rgb(200, 10, 128), -100, 0xFF000000u | Rgb(100, 0, 28)},
      {Rgb(10, 20, 30), 1000, Rgb(255, 255, 255)},  // beyond the range: taken as 255
  };
  for (const Case& c : cases) {
    TBitmap b;
    b.Width = b.Height = 1;
    b.Pixels = {c.in};
    // Angles 0 and 90 check that the combined call applies the same brightness when nothing moves
    // and when the pixel is moved through the turn.
    for (int angle : {0, 90}) EXPECT_EQ(TurnAndBrighten(b, angle, c.brightness).Pixels[0], c.out) << std::hex << c.in;
    BrightenBitmap(b, c.brightness);
    EXPECT_EQ(b.Pixels[0], c.out) << std::hex << c.in << " by " << std::dec << c.brightness;
  }
}

TEST(Pixels, BrightnessMatchesTheClampedSumForEveryValue) {
  // Each channel is worked on next to its neighbours: a carry or borrow must never reach them.
  TBitmap b;
  b.Width = 256;
  b.Height = 1;
  // Red runs 0..255, green the reverse, and blue a spread of values, so every channel value meets
  // every brightness with different neighbours beside it.
  for (int c = 0; c < 256; ++c) b.Pixels.push_back(0x5A000000u | Rgb(c, 255 - c, (c * 7) & 0xFF));
  for (int brightness = -255; brightness <= 255; ++brightness) {
    // All 511 brightness values from -255 to 255 are tried, each through a half turn.
    const TBitmap out = TurnAndBrighten(b, 180, brightness);
    for (int c = 0; c < 256; ++c) {
      // In a single row a half turn only reverses the order, so source pixel c is found at index
      // 255 - c.
      const uint32_t p = out.Pixels[255 - c];
      const auto want = [&](int v) { return uint32_t(std::clamp(v + brightness, 0, 255)); };
      ASSERT_EQ(p, 0x5A000000u | (want(c) << 16) | (want(255 - c) << 8) | want((c * 7) & 0xFF))
          << "value " << c << " brightness " << brightness;
    }
  }
}

TEST(Pixels, CropTakesTheRectangleAndBlackOutsideTheSource) {
  const TBitmap src = Numbered(10, 8);
  struct Case {
    int l, t, w, h;
  };
  for (const Case c : {Case{0, 0, 10, 8}, Case{3, 2, 4, 5}, Case{9, 7, 1, 1}, Case{-2, -1, 5, 4}, Case{8, 6, 5, 5},
                       Case{12, 0, 3, 3}}) {
    // The cases cover the whole source, a rectangle inside it, the last pixel, overhangs past the
    // top-left and past the bottom-right, and one rectangle lying wholly to the right of the
    // source.
    const TBitmap out = CropBitmap(src, c.l, c.t, c.w, c.h);
    ASSERT_EQ(out.Width, c.w);
    ASSERT_EQ(out.Height, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int sx = x + c.l, sy = y + c.t;
        // Out-of-source pixels must be 0, with the fourth byte cleared too, not just black colour
        // channels.
        const bool inside = sx >= 0 && sy >= 0 && sx < src.Width && sy < src.Height;
        ASSERT_EQ(out.At(x, y), inside ? src.At(sx, sy) : 0u) << c.l << "," << c.t << " at " << x << "," << y;
      }
  }
}

// Counts what the view would repaint.
class CountingPeer : public TPeer {
public:
  // Holds a reference to the caller's counter, so the counter must outlive the view that owns this
  // peer.
  explicit CountingPeer(int& pictures) : FPictures(pictures) {}
  void Changed(TChange what) override {
    if (what == TChange::Picture) ++FPictures;
  }
  void* Handle() const override { return nullptr; }

private:
  int& FPictures;
};

TEST(RotateImage, RebuildsOnlyWhenAngleOrBrightnessChange) {
  TRotateImage view(nullptr, "bmImage");
  int rebuilds = 0;
  view.AttachPeer(std::make_unique<CountingPeer>(rebuilds));
  view.SetPicture(Numbered(6, 4));
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(&view.Result(), &view.Picture()) << "no turn, no brightness: the picture itself";
  view.SetAngle(0);
  view.SetBrightness(0);
  EXPECT_EQ(rebuilds, 1);
  view.SetAngle(90);
  // 450 normalizes to the angle already set, so the second call must not rebuild.
  view.SetAngle(90 + 360);
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(view.Angle(), 90);
  EXPECT_EQ(view.Result().Width, 4);
  // 300 is held at 255, which is why the following SetBrightness(255) counts as no change and
  // brightness stays at 255.
  view.SetBrightness(300);
  view.SetBrightness(255);
  EXPECT_EQ(rebuilds, 3);
  EXPECT_EQ(view.Brightness(), 255);
  // At full brightness every colour channel of the result is 0xFF, whatever the pixel held.
  EXPECT_EQ(view.Result().At(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
  // A new picture is turned and brightened as the view stands.
  view.CopyFrom(Numbered(6, 4), 1, 1, 3, 2);
  EXPECT_EQ(rebuilds, 4);
  EXPECT_EQ(view.Picture().At(0, 0), Numbered(6, 4).At(1, 1));
  EXPECT_EQ(view.Result().Width, 2);
  EXPECT_EQ(view.Result().Height, 3);
  // A refused angle leaves the previous angle, and with it the result, in place.
  EXPECT_THROW(view.SetAngle(30), std::invalid_argument);
  EXPECT_EQ(view.Angle(), 90);
}

TEST(RotateImage, ShowsTheResultFromTheTopLeftCorner) {
  TRotateImage view(nullptr, "v");
  // Every case is fitted into this 360 x 360 box with its top-left corner at (0, 0).
  view.SetBounds(0, 0, 360, 360);
  struct Case {
    int w, h;
    bool enlarge;
    TRect dest;
  };
  // Larger pictures shrink to fit, keeping their proportions, as 720 x 360 to 360 x 180; smaller
  // ones stay at their own size unless Enlarge is set, when 100 x 50 grows to 360 x 180 and 200 x
  // 400 to 180 x 360.
  const Case cases[] = {
      {720, 360, false, {0, 0, 360, 180}},  {100, 50, false, {0, 0, 100, 50}}, {100, 50, true, {0, 0, 360, 180}},
      {200, 400, true, {0, 0, 180, 360}},   {360, 360, false, {0, 0, 360, 360}},
  };
  for (const Case& c : cases) {
    view.Enlarge = c.enlarge;
    TBitmap b;
    b.Width = c.w;
    b.Height = c.h;
    b.Pixels.assign(static_cast<size_t>(c.w) * c.h, 0x123456);
    view.SetPicture(b);
    EXPECT_EQ(view.DestRect(), c.dest) << c.w << "x" << c.h;
    EXPECT_EQ(view.Rendered().Width, c.dest.Width);
    EXPECT_EQ(view.Rendered().Height, c.dest.Height);
  }
}

TEST(RotateImage, LoadsAtFullSizeAndRefusesWhatItCannotHold) {
  testing::TempDir dir;
  TBitmap b;
  b.Width = 1200;
  b.Height = 900;
  b.Pixels.assign(static_cast<size_t>(b.Width) * b.Height, 0x808080);
  const std::string path = dir.file("big.jpg");
  SaveJpegFile(b, path, 80);
  TRotateImage view(nullptr, "ri1");
  view.SetBounds(0, 0, 360, 360);
  // The 1200 x 900 picture exceeds the 360 x 360 bounds, yet Picture keeps every source pixel;
  // only the display is scaled.
  view.LoadFromFile(path);
  EXPECT_EQ(view.Picture().Width, 1200);
  EXPECT_EQ(view.Picture().Height, 900);

  // A few bytes that declare a frame of 60000 x 60000: refused before any pixel memory is taken,
  // and the old picture stays.
  std::string huge = testing::ReadFile(path);
  // The search begins after the two-byte start marker; FF C0 is the baseline frame header.
  const size_t sof = huge.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  // After the marker come two length bytes and one precision byte, so sof+5..6 are the height and
  // sof+7..8 the width, both set big-endian to 0xEA60.
  huge[sof + 5] = huge[sof + 7] = char(0xEA);
  huge[sof + 6] = huge[sof + 8] = char(0x60);
  const std::string hugePath = dir.write("huge.jpg", huge);
  EXPECT_THROW(view.LoadFromFile(hugePath), EInvalidGraphic);
  EXPECT_THROW(view.LoadFromFile(dir.write("text.jpg", "not a picture")), EInvalidGraphic);
  EXPECT_THROW(view.LoadFromFile(dir.file("missing.jpg")), EInvalidGraphic);
  // After three failed loads the first picture is still the one held.
  EXPECT_EQ(view.Picture().Width, 1200);
}

// The markers of a JPEG stream up to the first scan, with their bodies.
std::vector<std::pair<uint8_t, std::string>> Segments(const std::string& jpeg) {
  std::vector<std::pair<uint8_t, std::string>> out;
  // Starts past the start-of-image marker and stops at the first byte that does not begin a
  // marker.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && uint8_t(jpeg[i]) == 0xFF) {
    const uint8_t marker = uint8_t(jpeg[i + 1]);
    const size_t length = (size_t(uint8_t(jpeg[i + 2])) << 8) | uint8_t(jpeg[i + 3]);
    // The two-byte length counts itself, so the body is length - 2 bytes.
    out.emplace_back(marker, jpeg.substr(i + 4, length - 2));
    // The entropy-coded data after the scan header is not made of markers, so reading ends there.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return out;
}

TEST(JpegEncoder, BaselineSequentialColourWithTheQualitysTables) {
  TBitmap b;
  b.Width = 24;
  b.Height = 16;
  for (int i = 0; i < 24 * 16; ++i) b.Pixels.push_back(Rgb(i % 256, (i * 3) % 256, 40));
  // The luminance table's first value follows the quality; forced baseline tables never go
  // above 255 (at quality 10 several would).
  struct Case {
    int quality;
    int first, largest;
  };
  // Quality 10 checks that the table values are held at 255, quality 100 that every value falls to
  // 1, and 60 a value in between.
  for (const Case c : {Case{10, 80, 255}, Case{60, 13, 97}, Case{100, 1, 1}}) {
    const auto segs = Segments(EncodeJpeg(b, c.quality));
    bool frame = false, table = false;
    for (const auto& [marker, body] : segs) {
      EXPECT_NE(marker, 0xC2) << "not progressive";
      if (marker == 0xC0) {
        frame = true;
        // In the frame body, bytes 0..4 are precision, height and width, byte 5 the component
        // count, and then three bytes per component starting with its id, hence 6, 9 and 12.
        EXPECT_EQ(uint8_t(body[5]), 3) << "three components";
        EXPECT_EQ(uint8_t(body[6]), 1);  // Y, Cb, Cr as a colour picture has them
        EXPECT_EQ(uint8_t(body[9]), 2);
        EXPECT_EQ(uint8_t(body[12]), 3);
      }
      if (marker == 0xDB && !table) {
        table = true;
        EXPECT_EQ(uint8_t(body[0]), 0) << "8-bit table 0";
        EXPECT_EQ(uint8_t(body[1]), c.first) << "quality " << c.quality;
        // Bytes 1..64 are the 64 values of the first table, compared as unsigned so values above
        // 127 rank correctly.
        EXPECT_EQ(uint8_t(*std::max_element(body.begin() + 1, body.begin() + 65,
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); })),
                  c.largest)
            << "quality " << c.quality;
      }
    }
    EXPECT_TRUE(frame) << "a baseline frame header";
    EXPECT_TRUE(table);
  }
}

}  // namespace
}  // namespace sleevo
