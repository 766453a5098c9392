// The cover's picture is decoded and resampled off the window's thread: the window shows the
// newest picture asked for and never an older one after it, and quit ends the thread without
// showing what it was decoding. ThreadSanitizer runs these.
#include <gtest/gtest.h>

#include <vector>

#include "LookupFixture.h"
#include "common/Pictures.h"
#include "core/gen_sleevo.h"
#include "support/wa_ipc.h"
#include "ui/PicturePreparer.h"

namespace sleevo {
namespace {

using testing::Mp3Track;

class PictureThread : public testing::PluginLookupTest {
protected:
  void Announce(const std::string& track) {
    player.host.Play(track);
    player.host.Deliver(wa::kWmUser, reinterpret_cast<uintptr_t>(track.c_str()), wa::kIpcPlayingFile);
  }
};

// Ten tracks announced in a burst, the first with a large picture that takes long to decode:
// the window ends with the last one's, and no result is swapped in after it.
TEST_F(PictureThread, ABurstOfTracksEndsWithTheLastOnesPicture) {
  Start();
  std::vector<std::string> tracks;
  for (int i = 0; i < 10; ++i) {
    const std::string artist = "Artist " + std::to_string(i);
    tracks.push_back(Track(std::to_string(i) + "/t.mp3", Mp3Track(artist, "Album")));
    const std::string cover = i == 0 ? testing::MakeJpeg(1500, 1000, 90, true) : testing::MakeJpeg(40 + i, 30);
    CoverFile(artist + "/" + artist + " - Album-front.jpg", cover);
  }
  for (const std::string& t : tracks) {
    Announce(t);
    Application::ProcessMessages();  // each announcement is looked up: the newest request wins
  }
  formCover->WaitForPicture();
  EXPECT_EQ(CurrentFile, tracks[9]);
  EXPECT_EQ(formCover->iCover.PictureWidth(), 49);
}

// The status line is there at once; the picture follows.
TEST_F(PictureThread, TheStatusLineComesFirst) {
  Start();
  const std::string track = Track("a/t.mp3", Mp3Track("Alpha", "Beta"));
  const std::string cover = CoverFile("Alpha/Alpha - Beta-front.jpg", testing::MakeJpeg(1000, 1000, 90, true));
  player.host.Play(track);
  WatchTimer->Tick();
  EXPECT_EQ(Status(), cover);
  EXPECT_EQ(Shown(), cover);
  // The result waits for this thread to take it.
  EXPECT_TRUE(formCover->PicturePending());
  formCover->WaitForPicture();
  EXPECT_EQ(formCover->iCover.PictureWidth(), 1000);
}

// Quit while a large picture is being decoded: the thread ends with its decode, and quit returns.
TEST_F(PictureThread, QuitDuringASlowDecode) {
  Start();
  const std::string track = Track("a/t.mp3", Mp3Track("Alpha", "Beta"));
  CoverFile("Alpha/Alpha - Beta-front.jpg", testing::MakeJpeg(2000, 1500, 90, true));
  player.host.Play(track);
  WatchTimer->Tick();
  ASSERT_TRUE(formCover->PicturePending());
  player.Quit();
  EXPECT_EQ(formCover, nullptr);
}

// The preparer on its own: a request that is replaced before it starts never runs, and each
// result names its request.
TPictureRequest Request(uint64_t generation, const std::string& path, const TRect& box) {
  TPictureRequest r;
  r.Generation = generation;
  r.Path = path;
  r.Bounds = box;
  r.Stretch = true;
  return r;
}

TEST(PicturePreparer, OnlyTheNewestWaitingRequestRuns) {
  Application::SetGuiThread();  // after an earlier test's quit, as a new start does
  testing::TempDir dir;
  const std::string big = dir.write("big.jpg", testing::MakeJpeg(1500, 1500, 90, true));
  const std::string small = dir.write("small.jpg", testing::MakeJpeg(20, 10));
  std::vector<uint64_t> ready;
  TPicturePreparer preparer([&](TPreparedPicture& p) {
    ready.push_back(p.Generation);
    EXPECT_EQ(p.Error, "");
    EXPECT_EQ(p.SourceWidth, p.Path == big ? 1500 : 20);
  });
  const TRect box{0, 0, 200, 100};
  preparer.Prepare(Request(1, big, box));
  for (uint64_t g = 2; g <= 50; ++g) preparer.Prepare(Request(g, small, box));
  Application::WaitWhileHandling([&] { return !ready.empty() && ready.back() == 50; });
  // The first may have started before the others came; of the rest only the last ran.
  for (uint64_t g : ready) EXPECT_TRUE(g == 1 || g == 50) << g;
  preparer.Stop();
  EXPECT_EQ(TPicturePreparer::Run(Request(7, dir.write("bad.jpg", "garbage"), box)).Error.empty(), false);
}

// A picture left inside its track is copied out into the cover file first, on the thread; a
// track that no longer holds the bytes its tag promised is an error and writes nothing.
TEST(PicturePreparer, APictureInsideTheTrackIsCopiedOutFirst) {
  testing::TempDir dir;
  const std::string jpeg = testing::MakeJpeg(33, 21);
  const std::string track = dir.write("t.mp3", std::string(100, 'h') + jpeg + std::string(50, 't'));
  const std::string out = dir.file("cover_from_tag.jpg");
  const TRect box{0, 0, 200, 100};
  TPictureRequest request = Request(1, out, box);
  request.CopyFrom = track;
  request.CopyAt = 100;
  request.CopySize = jpeg.size();
  TPreparedPicture p = TPicturePreparer::Run(request);
  EXPECT_EQ(p.Error, "");
  EXPECT_EQ(p.SourceWidth, 33);
  EXPECT_EQ(testing::ReadFile(out), jpeg);

  dir.write("t.mp3", std::string(100, 'h'));  // rewritten shorter since
  WriteFileAtomic(out, "older");
  p = TPicturePreparer::Run(request);
  EXPECT_NE(p.Error.find("changed since"), std::string::npos) << p.Error;
  EXPECT_EQ(testing::ReadFile(out), "older");
}

}  // namespace
}  // namespace sleevo
