// The course every grabber shares: trimming, matching, the result codes, the cover files, the
// events and the log. The German site serves as the concrete grabber: its search is one request.
#include <filesystem>
#include <thread>

#include "GrabberFixture.h"
#include "grabbers/german_site.h"
#include "grabbers/polish_site.h"
#include "support/CoverNames.h"

namespace {

class Framework : public GrabberTest {
protected:
  // Serves the German search page for "Abba Gold" and a picture (or other bytes) for id 77.
  void ServeGold(const std::string& picture, const std::string& side = "front") {
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/download.php"},
                     {"query", "id=77&type=" + side},
                     {"data_b64", sleevo::testing::FixtureServer::Base64(picture)}});
  }
  std::string GoldFront() const { return Covers("Abba/Abba - Gold-front.jpg"); }
  // The files in the artist's folder: no scratch copy may stay behind.
  std::vector<std::string> AbbaFiles() const {
    std::vector<std::string> out;
    if (sleevo::DirectoryExists(Covers("Abba")))
      for (const auto& e : std::filesystem::directory_iterator(Covers("Abba"))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Framework, BlankArtistOrAlbumEndsAtOnce) {
  auto g = Make<TGermanSiteGrabber>();
  int events = 0;
  g->OnFinished = g->OnSearching = [&](TCustomAudioCoverGrabber&) { ++events; };
  EXPECT_EQ(g->GetCover(" \t ", "Gold", 1), -4);
  EXPECT_EQ(g->GetCover("Abba", "\x01 ", 1), -4);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(sleevo::DirectoryExists(tmp.file("covers")));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Framework, SavesTheFrontThenTheBackWithoutSearchingAgain) {
  ServeGold(jpeg);
  ServeGold(jpeg + "b", "back");
  auto g = Make<TGermanSiteGrabber>();
  std::vector<std::string> events;
  g->OnSearching = [&](TCustomAudioCoverGrabber&) { events.push_back("searching"); };
  g->OnDownloadingFront = [&](TCustomAudioCoverGrabber&) { events.push_back("front"); };
  g->OnDownloadingBack = [&](TCustomAudioCoverGrabber&) { events.push_back("back"); };
  g->OnFinished = [&](TCustomAudioCoverGrabber& s) { events.push_back("finished " + s.Artist() + "|" + s.Album()); };
  int packets = 0;
  g->HTTP.OnPacketRead = [&](THttpClient&) { ++packets; };

  EXPECT_EQ(g->GetCover("Abba", "Gold", 1), 0);
  EXPECT_EQ(g->GetCover("Abba", "Gold", 2), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(GoldFront()), jpeg);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("Abba/Abba - Gold-back.jpg")), jpeg + "b");
  EXPECT_EQ(AbbaFiles(), (std::vector<std::string>{"Abba - Gold-back.jpg", "Abba - Gold-front.jpg"}));
  EXPECT_EQ(events, (std::vector<std::string>{"searching", "front", "finished Abba|Gold", "back", "finished Abba|Gold"}));
  EXPECT_GE(packets, 6);
  EXPECT_EQ(std::count(log.begin(), log.end(), "searching:Abba Gold"), 1);
  EXPECT_EQ(server.Requests().size(), 3u);
  // The scratch files of the search stay in the temporary folder.
  EXPECT_TRUE(sleevo::FileExists(g->ScratchFile("1.html")));
  EXPECT_TRUE(sleevo::FileExists(g->ScratchFile("2.html")));

  // ClearSearch makes the next call ask the site again.
  g->ClearSearch();
  EXPECT_EQ(g->Artist(), "");
  EXPECT_EQ(g->GetCover("Abba", "Gold", 1), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "searching:Abba Gold"), 2);
}

// A picture that is not a JPEG: -2, the log says so, and nothing stays under a cover name -
// neither a broken file nor the scratch copy; a good cover already there is kept.
TEST_F(Framework, PicturesThatAreNoJpegGiveMinusTwo) {
  const struct { const char* name; std::string bytes; } answers[] = {
      {"html page", "<html><body>Not found</body></html>"},
      {"empty file", ""},
      {"truncated start", jpeg.substr(0, 20)},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    server.Reset();
    ServeGold(a.bytes);
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"},
                     {"file", "cover-archiv.example/suche-abba-gold.html"}});
    log.clear();
    auto g = Make<TGermanSiteGrabber>();
    EXPECT_EQ(g->GetCover("Abba", "Gold", 1), -2);
    EXPECT_TRUE(Logged("corrupted file!"));
    EXPECT_EQ(log.back(), "     Finish");
    EXPECT_FALSE(sleevo::FileExists(GoldFront()));
    EXPECT_TRUE(AbbaFiles().empty());
  }
  sleevo::WriteFileAtomic(GoldFront(), "earlier cover");
  auto g = Make<TGermanSiteGrabber>();
  EXPECT_EQ(g->GetCover("Abba", "Gold", 1), -2);
  EXPECT_EQ(sleevo::ReadWholeFile(GoldFront()), "earlier cover");
}

TEST_F(Framework, NoMatchingCoverGivesMinusThreeAndLeavesTheArtistFolder) {
  auto g = Make<TGermanSiteGrabber>();
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"},
                   {"file", "cover-archiv.example/suche-abba-gold.html"}});
  EXPECT_EQ(g->GetCover("Abba", "Gold", 3), -3);  // the CD side: no request at all
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(log, std::vector<std::string>{"     Finish"});
  // The page echoes another search text, so it lists nothing for this one.
  EXPECT_EQ(g->GetCover("Abba", "Waterloo", 1), -3);
  EXPECT_EQ(log.back(), "     Finish");
  EXPECT_FALSE(sleevo::DirectoryExists(Covers("Abba")));
  // Covers listed, none of them this album: the artist's folder is made all the same.
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"},
                   {"text", "<b>Suche nach: Abba Waterloo</b>\n<a href=\"cover.php?id=5\">Abba - Gold</a>\n<p>end</p>"}});
  g->ClearSearch();
  EXPECT_EQ(g->GetCover("Abba", "Waterloo", 1), -3);
  EXPECT_TRUE(sleevo::DirectoryExists(Covers("Abba")));
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(Framework, MatchCoverTestsTheAlbumAndBreaksTiesByArtist) {
  TGermanSiteGrabber g;
  TOkladka c;
  EXPECT_FALSE(g.MatchCover(c, "Gold"));
  g.SetArtist("AC/DC");
  EXPECT_EQ(g.Artist(), "AC-DC");
  g.Covers = {{"The Best Of", "1", "", ""}, {"ac-dc - best", "2", "", ""}, {"AC-DC - Best Live", "3", "", ""},
              {"\xC5\x81ZA", "4", "", ""}};
  struct { const char* album; bool found; const char* front; } cases[] = {
      {"Best", true, "2"},        // several contain it; the one equal to artist - album wins
      {"best live", true, "3"},   // one contains it
      {"Of", true, "1"},          // substring of a title
      {"Back", false, ""},
      {"\xC5\x82za", false, ""},  // only ASCII letters are upper-cased
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.album);
    TOkladka cover;
    EXPECT_EQ(g.MatchCover(cover, k.album), k.found);
    EXPECT_EQ(cover.FrontURL, k.front);
  }
  g.SetArtist("Nobody");
  TOkladka cover;
  ASSERT_TRUE(g.MatchCover(cover, "Best"));
  EXPECT_EQ(cover.FrontURL, "1");  // no title equals the key: the first listed
  g.SetArtist("ac/dc");
  ASSERT_TRUE(g.MatchCover(cover, "BEST"));
  EXPECT_EQ(cover.FrontURL, "2");  // the key is compared in upper case
}

TEST_F(Framework, ArtistWithSlashIsSavedWhereTheLookupLooks) {
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"},
                   {"text", "<b>Suche nach: AC/DC Back</b>\n<a href=\"cover.php?id=5\">AC/DC - Back</a>\n<p>end</p>"}});
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/download.php"},
                   {"data_b64", sleevo::testing::FixtureServer::Base64(jpeg)}});
  auto g = Make<TGermanSiteGrabber>();
  EXPECT_EQ(g->GetCover("AC/DC", "Back", 1), 0);
  EXPECT_TRUE(sleevo::FileExists(Covers("AC-DC/AC-DC - Back-front.jpg")));
  EXPECT_EQ(sleevo::CoverSideFile(tmp.file("covers"), "AC/DC", "Back", "front"), Covers("AC-DC/AC-DC - Back-front.jpg"));
  // The stored artist is the file-safe form, so the same tag is searched again next time.
  EXPECT_EQ(g->GetCover("AC/DC", "Back", 1), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "searching:AC/DC Back"), 2);
}

TEST_F(Framework, SearchErrorsPassOutWithoutFinishing) {
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"}, {"behaviour", "reset"}});
  auto g = Make<TGermanSiteGrabber>();
  bool finished = false;
  g->OnFinished = [&](TCustomAudioCoverGrabber&) { finished = true; };
  EXPECT_THROW(g->GetCover("Abba", "Gold", 1), EHttpError);
  EXPECT_FALSE(finished);
  EXPECT_FALSE(Logged("     Finish"));

  // An unwritable scratch folder is an error of the search too.
  auto h = Make<TGermanSiteGrabber>();
  server.Reset();
  h->SetTempPath(tmp.file("no/such/folder") + "/");
  EXPECT_THROW(h->GetCover("Abba", "Gold", 1), sleevo::EInOutError);
}

// The settings dialog may change the paths while a download runs: the run keeps the pair it
// started with, the next run takes the new one.
TEST_F(Framework, PathsChangedDuringARunApplyToTheNextRun) {
  ServeGold(jpeg);
  auto g = Make<TGermanSiteGrabber>();
  const std::string moved = tmp.file("moved");
  g->OnSearching = [&](TCustomAudioCoverGrabber& s) { s.SetCoversPath(moved); };
  EXPECT_EQ(g->GetCover("Abba", "Gold", 1), 0);
  EXPECT_TRUE(sleevo::FileExists(GoldFront()));
  g->OnSearching = nullptr;
  g->ClearSearch();
  EXPECT_EQ(g->GetCover("Abba", "Gold", 1), 0);
  EXPECT_TRUE(sleevo::FileExists(moved + "/Abba/Abba - Gold-front.jpg"));
}

TEST_F(Framework, CancellingDuringTheDownloadPassesOutAndLeavesNoFile) {
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/download.php"}, {"behaviour", "trickle"},
                   {"data_b64", sleevo::testing::FixtureServer::Base64(jpeg)}});
  auto g = Make<TGermanSiteGrabber>();
  g->HTTP.Limits.IdleTimeoutMs = 30000;
  g->HTTP.Limits.TotalTimeoutMs = 60000;
  g->OnDownloadingFront = [&](TCustomAudioCoverGrabber& s) {
    std::thread([&s] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      s.Cancel();
    }).detach();
  };
  EXPECT_THROW(g->GetCover("Abba", "Gold", 1), EHttpCancelled);
  EXPECT_FALSE(sleevo::FileExists(GoldFront()));
  EXPECT_TRUE(AbbaFiles().empty());
  EXPECT_FALSE(Logged("corrupted file!"));
}

// Misbehaving picture servers: every case ends in -2 within the bounds, nothing stays under the
// cover name, and the next grabber runs normally.
TEST_F(Framework, MisbehavingPictureServerThenTheNextGrabberRuns) {
  server.Serve("okladki.example", "/foto/102.jpg", jpeg);
  for (const char* b : {"hang", "trickle", "reset", "huge", "gzipbomb"}) {
    SCOPED_TRACE(b);
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/download.php"}, {"behaviour", b}});
    auto g = Make<TGermanSiteGrabber>();
    g->HTTP.Limits.MaxBodySize = 2 << 20;
    g->HTTP.Limits.MaxInflatedSize = 4 << 20;
    EXPECT_EQ(g->GetCover("Abba", "Gold", 1), -2);
    EXPECT_FALSE(sleevo::FileExists(GoldFront()));
    EXPECT_TRUE(AbbaFiles().empty());
  }
  auto next = Make<TPolishSiteGrabber>();
  EXPECT_EQ(next->GetCover("Abba", "Arrival", 1), 0);
  EXPECT_TRUE(sleevo::FileExists(Covers("Abba/Abba - Arrival-front.jpg")));
}

}  // namespace
