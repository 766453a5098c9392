// Hostile pictures through every reader of the platform layer: the decoder, the cover window's
// image view and the editor's view. Each runs in a child process whose peak memory is measured.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "common/ChildRun.h"
#include "common/PictureBombs.h"
#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "platform/Image.h"
#include "platform/Picture.h"
#include "platform/RotateImage.h"

// What zlib hands out is what a text or trailing-data bomb costs; counted by standing in front of
// the inflate that libpng calls.
static unsigned long long gInflated = 0;

extern "C" int inflate(z_streamp strm, int flush) {
  using Inflate = int (*)(z_streamp, int);
  static const auto real = reinterpret_cast<Inflate>(dlsym(RTLD_NEXT, "inflate"));
  const uInt before = strm->avail_out;
  const int rc = real(strm, flush);
  gInflated += before - strm->avail_out;
  return rc;
}

namespace sleevo {
namespace {

std::string Size(const TBitmap& b) { return std::to_string(b.Width) + "x" + std::to_string(b.Height); }

// Each reader loads a good picture first, then the hostile one, and says what it holds after.
struct Reader {
  const char* name;
  std::function<std::string(const std::string& good, const std::string& path)> load;
};

const Reader kReaders[] = {
    {"DecodePicture",
     [](const std::string&, const std::string& path) { return "decoded " + Size(DecodePicture(testing::ReadFile(path))); }},
    {"cover window",
     [](const std::string& good, const std::string& path) {
       TImage view(nullptr, "iCover");
       view.Stretch = true;
       view.SetBounds(0, 0, 327, 454);
       view.LoadFromFile(good);
       try {
         view.LoadFromFile(path);
       } catch (const EInvalidGraphic& e) {
         if (std::string(e.what()).find(path) == std::string::npos) return std::string("error without the path");
         return "refused, keeps " + std::to_string(view.PictureWidth()) + "x" + std::to_string(view.PictureHeight());
       }
       return "decoded " + std::to_string(view.PictureWidth()) + "x" + std::to_string(view.PictureHeight());
     }},
    {"editor view",
     [](const std::string& good, const std::string& path) {
       TRotateImage view(nullptr, "ri1");
       view.SetBounds(0, 0, 360, 360);
       view.LoadFromFile(good);
       try {
         view.LoadFromFile(path);
       } catch (const EInvalidGraphic& e) {
         if (std::string(e.what()).find(path) == std::string::npos) return std::string("error without the path");
         return "refused, keeps " + Size(view.Picture());
       }
       return "decoded " + Size(view.Picture());
     }},
};

std::string Refused(const Reader& r) {
  return std::string(r.name) == "DecodePicture" ? "EInvalidGraphic" : "refused, keeps 40x30";
}

// Frames larger than any picture may be and scans without end are refused before the decoder
// allocates for them, whoever reads them, and the reader keeps the picture it had.
TEST(PictureBombs, JpegBombsAreRefusedByEveryReaderInLittleMemory) {
  testing::TempDir dir;
  const std::string good = dir.write("good.png", testing::MakePng(40, 30, 0x2080C0));
  for (const testing::Bomb& bomb : testing::JpegBombs()) {
    const std::string path = dir.write("bomb.jpg", bomb.bytes);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(bomb.name) + " through " + reader.name);
      const testing::ChildResult r = testing::RunInChild([&] {
        try {
          return reader.load(good, path);
        } catch (const EInvalidGraphic&) {
          return std::string("EInvalidGraphic");
        }
      });
      EXPECT_EQ(r.outcome, Refused(reader));
      EXPECT_GE(r.peakGrowth, 0);
      EXPECT_LT(r.peakGrowth, testing::MemoryGoal(bomb.bytes));
    }
  }
}

// A PNG's text chunks are never inflated, nor image data past the last row: the picture shows,
// and zlib hands out no more than its rows.
TEST(PictureBombs, PngTextAndTrailingDataAreNotInflated) {
  testing::TempDir dir;
  const std::string good = dir.write("good.png", testing::MakePng(40, 30, 0x2080C0));
  const testing::Bomb bombs[] = {
      {"40 zTXt chunks of 7.9 MB each", testing::InflatingPng(64, 64, 0, 40, 7'900'000)},
      {"300 MB past the last row", testing::InflatingPng(64, 64, 300'000'000, 0, 0)},
  };
  const unsigned long long rows = 64 * (64 + 1);
  for (const testing::Bomb& bomb : bombs) {
    const std::string path = dir.write("bomb.png", bomb.bytes);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(bomb.name) + " through " + reader.name);
      const testing::ChildResult r = testing::RunInChild([&] {
        gInflated = 0;
        std::string outcome = reader.load(good, path);
        // The good picture's own rows and one row too many are all zlib may give.
        if (gInflated < rows || gInflated > 3 * rows + 40 * 30 * 4) outcome += ", inflated " + std::to_string(gInflated);
        return outcome;
      });
      EXPECT_EQ(r.outcome, "decoded 64x64");
      EXPECT_GE(r.peakGrowth, 0);
      EXPECT_LT(r.peakGrowth, testing::MemoryGoal(bomb.bytes));
    }
  }
}

}  // namespace
}  // namespace sleevo
