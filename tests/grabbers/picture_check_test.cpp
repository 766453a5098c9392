// A downloaded picture is decoded within the limits every picture meets before it may replace a
// cover: a site that serves a picture bomb counts as a site without the cover.
#include <filesystem>

#include "GrabberFixture.h"
#include "common/ChildRun.h"
#include "common/PictureBombs.h"
#include "grabbers/german_site.h"

namespace {

// ServeGold replaces all routes with the Abba Gold search page and a download that answers only
// id=77&type=front. A front-side GetCover for Abba Gold therefore receives exactly the given
// bytes.
class PictureCheck : public GrabberTest {
protected:
  void ServeGold(const std::string& picture) {
    server.Reset();
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/download.php"}, {"query", "id=77&type=front"},
                     {"data_b64", sleevo::testing::FixtureServer::Base64(picture)}});
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"},
                     {"file", "cover-archiv.example/suche-abba-gold.html"}});
  }
  std::string GoldFront() const { return Covers("Abba/Abba - Gold-front.jpg"); }
  size_t AbbaFiles() const {
    size_t n = 0;
    // Every entry in the Abba folder is counted, so anything a refused download leaves behind
    // raises the count above one.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Covers("Abba"))) ++n;
    return n;
  }
};

// A valid cover is written first, then each bomb runs in a child process. The child's outcome
// string starts with the return code and gains a note for each failed check, so only "-2" alone
// passes. Its peak memory growth must also stay below the goal for that bomb.
TEST_F(PictureCheck, PictureBombsGiveMinusTwoAndTheCoverStays) {
  sleevo::ForceDirectories(Covers("Abba"));
  sleevo::WriteFileAtomic(GoldFront(), jpeg);
  for (const sleevo::testing::Bomb& bomb : sleevo::testing::JpegBombs()) {
    SCOPED_TRACE(bomb.name);
    ServeGold(bomb.bytes);
    const sleevo::testing::ChildResult r = sleevo::testing::RunInChild([&] {
      auto g = Make<TGermanSiteGrabber>();
      // The total timeout is raised to 20 s so a slow decode does not end as a network timeout
      // instead of the picture check.
      g->HTTP.Limits.TotalTimeoutMs = 20000;
      std::string outcome = std::to_string(g->GetCover("Abba", "Gold", 1));
      if (!Logged("corrupted file!")) outcome += ", not logged";
      if (sleevo::ReadWholeFile(GoldFront()) != jpeg) outcome += ", cover replaced";
      if (AbbaFiles() != 1) outcome += ", files left behind";
      return outcome;
    });
    EXPECT_EQ(r.outcome, "-2");
    EXPECT_GE(r.peakGrowth, 0);
    EXPECT_LT(r.peakGrowth, sleevo::testing::MemoryGoal(bomb.bytes));
  }
  // The good picture still passes.
  ServeGold(jpeg + "b");
  EXPECT_EQ(Make<TGermanSiteGrabber>()->GetCover("Abba", "Gold", 1), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(GoldFront()), jpeg + "b");
}

}  // namespace
