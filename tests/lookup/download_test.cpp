// The download thread against the loopback cover site: found, not found, failed, and the track
// changing or stopping meanwhile; shut-down during a search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "LookupFixture.h"
#include "grabbers/itunes.h"

namespace sleevo {
namespace {

using ::testing::ElementsAre;
using testing::Mp3Track;

class Download : public testing::PluginLookupTest {
protected:
  void SetUp() override {
    // The download thread must not run on while Play waits for a picture: FinishDownloads waits.
    handleNothingInPlay = true;
    StartWithAudioSite();
    // The bar's text at each "Downloading ..." message, as the window shows it.
    formCover->SetMessageHandler(WM_GRABBER_DOWNLOADING, [this](uintptr_t, intptr_t l) {
      formCover->WMGrabberDownloading(reinterpret_cast<const char*>(l));
      barTexts.push_back(formCover->gauge1.Visible() ? formCover->gauge1.Text() : "(hidden)");
      return intptr_t(0);
    });
    OnDownloadEnded = [this](const TDownloadThread& t, const char* result) {
      ended.push_back(t.SearchArtist + " - " + t.SearchAlbum + "-" + t.SideName + ": " + result);
    };
  }
  void TearDown() override {
    testing::PluginLookupTest::TearDown();
    OnDownloadEnded = nullptr;
  }
  // The audio site lists "Gold" for this artist and album and serves its front picture.
  void SiteHasGold(const std::string& album = "Gold") {
    AudioSearch("Abba", album);
    server->Serve(testing::kAudioSite, "/img/gold-f.jpg", red);
  }
  size_t Requests() const { return server->Requests().size(); }
  std::string GoldFront() const { return covers() + PathDelim + "Abba" + PathDelim + "Abba - Gold-front.jpg"; }

  std::vector<std::string> barTexts;
  std::vector<std::string> ended;
};

TEST_F(Download, FoundCoverIsSavedAndShownWithProgressOnTheWay) {
  SiteHasGold();
  Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
  ASSERT_NE(DownloadThread, nullptr);
  EXPECT_EQ(Shown(), DefaultCoverFile);  // while the search runs
  FinishDownloads();
  EXPECT_THAT(ended, ElementsAre("Abba - Gold-front: found"));
  EXPECT_EQ(Shown(), GoldFront());
  EXPECT_EQ(testing::ReadFile(GoldFront()), red);
  EXPECT_EQ(PictureWidth(), 31);
  EXPECT_THAT(barTexts, ElementsAre("Downloading front 0%"));
  EXPECT_FALSE(formCover->gauge1.Visible());
  EXPECT_EQ(ConfigForm->Blacklist.Count(), 0);
}

TEST_F(Download, NotFoundIsBlacklistedAndNotSearchedAgain) {
  AudioSearch("Abba", "Nothing");
  const std::string track = Track("a/01.mp3", Mp3Track("Abba", "Nothing"));
  Play(track);
  FinishDownloads();
  EXPECT_THAT(ended, ElementsAre("Abba - Nothing-front: blacklisted"));
  EXPECT_THAT(ConfigForm->Blacklist.Entries(), ElementsAre("ABBA - NOTHING-FRONT"));
  EXPECT_EQ(Status(), "Cover not found! (added to blacklist)");
  EXPECT_EQ(Shown(), DefaultCoverFile);

  const size_t asked = Requests();
  StopPlayback();
  Play(track);
  EXPECT_EQ(DownloadThread, nullptr);
  EXPECT_EQ(Status(), "Cover not found! (existing on blacklist)");
  EXPECT_EQ(Requests(), asked);

  // Cleared from the settings dialog: the next lookup searches at once.
  ConfigForm->Button3.Click();
  StopPlayback();
  Play(track);
  EXPECT_NE(DownloadThread, nullptr);
  FinishDownloads();
  EXPECT_THAT(ConfigForm->Blacklist.Entries(), ElementsAre("ABBA - NOTHING-FRONT"));
}

// The thread cannot end before the GUI thread handles its messages, so the track can change
// "during" the download deterministically: between Play and FinishDownloads.
TEST_F(Download, TrackChangedDuringAFoundDownload) {
  SiteHasGold();
  Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
  // The new track's cover is on disk: the download is saved, not shown, and nothing follows.
  const std::string local = CoverFile("Beta/Beta - Gamma-front.jpg", blue);
  Play(Track("b/01.mp3", Mp3Track("Beta", "Gamma")));
  FinishDownloads();
  EXPECT_TRUE(FileExists(GoldFront()));
  EXPECT_EQ(Shown(), local);
  EXPECT_THAT(ended, ElementsAre("Abba - Gold-front: found"));

  // The new track has no local cover: a second search runs for it, without the blacklist test.
  std::remove(GoldFront().c_str());
  ended.clear();
  Play(Track("c/01.mp3", Mp3Track("Abba", "Gold")));
  ConfigForm->Blacklist.Add("ABBA - GOLD GREATEST HITS-FRONT");
  AudioSearch("Abba", "Gold Greatest Hits");
  server->Serve(testing::kAudioSite, "/img/ggh-f.jpg", green);
  Play(Track("d/01.mp3", Mp3Track("Abba", "Gold Greatest Hits")));
  FinishDownloads();
  EXPECT_THAT(ended, ElementsAre("Abba - Gold-front: found", "Abba - Gold Greatest Hits-front: found"));
  EXPECT_EQ(Shown(), covers() + PathDelim + "Abba" + PathDelim + "Abba - Gold Greatest Hits-front.jpg");
  EXPECT_EQ(PictureWidth(), 13);
}

TEST_F(Download, TrackChangedDuringAFailedDownload) {
  AudioSearch("Abba", "Nothing");
  Play(Track("a/01.mp3", Mp3Track("Abba", "Nothing")));
  Play(Track("b/01.mp3", Mp3Track("Beta", "Gamma")));  // nothing local, but a search runs
  FinishDownloads();
  EXPECT_THAT(ConfigForm->Blacklist.Entries(), ElementsAre("ABBA - NOTHING-FRONT"));
  EXPECT_EQ(Status(), "Cover not found! (added to blacklist)");
  EXPECT_THAT(ended, ElementsAre("Abba - Nothing-front: blacklisted"));  // none for the new track
}

TEST_F(Download, PlaybackStoppedDuringAFoundDownloadSearchesNoMore) {
  SiteHasGold();
  Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
  StopPlayback();
  FinishDownloads();
  // The cover is saved; with no track playing there is nothing to search for or show it for.
  EXPECT_THAT(ended, ElementsAre("Abba - Gold-front: found"));
  EXPECT_TRUE(FileExists(GoldFront()));
  EXPECT_EQ(Shown(), DefaultCoverFile);
}

TEST_F(Download, AllSitesUntickedFailsAtOnce) {
  for (int i = 0; i < ConfigForm->lcbGrabbers.Count(); ++i) {
    if (ConfigForm->lcbGrabbers.Checked(i)) {
      ConfigForm->lcbGrabbers.SetChecked(i, false);
      ConfigForm->lcbGrabbersStateChange(i);
    }
  }
  Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
  FinishDownloads();
  EXPECT_EQ(Requests(), 0u);
  EXPECT_THAT(ConfigForm->Blacklist.Entries(), ElementsAre("ABBA - GOLD-FRONT"));
}

TEST_F(Download, SearchInInternetIgnoresTheBlacklistAndAddsTheKeyAgain) {
  ConfigForm->Blacklist.Add("abba - nothing-front");
  ConfigForm->Blacklist.Add("abba - nothing-back");
  AudioSearch("Abba", "Nothing");
  Play(Track("a/01.mp3", Mp3Track("Abba", "Nothing")));
  formCover->lBack.Click();
  EXPECT_EQ(Status(), "Cover not found! (existing on blacklist)");
  EXPECT_EQ(DownloadThread, nullptr);
  formCover->Downloadcover1.Click();
  ASSERT_NE(DownloadThread, nullptr);
  // While a download runs the command does nothing.
  TDownloadThread* running = DownloadThread;
  formCover->Downloadcover1.Click();
  EXPECT_EQ(DownloadThread, running);
  FinishDownloads();
  EXPECT_THAT(ConfigForm->Blacklist.Entries(), ElementsAre("abba - nothing-front", "abba - nothing-back", "ABBA - NOTHING-BACK"));
  EXPECT_THAT(ended, ElementsAre("Abba - Nothing-back: blacklisted"));
}

TEST_F(Download, ErrorOutOfTheSiteEndsTheSearchWithoutBlacklisting) {
  server->AddRoute({{"host", testing::kAudioSite}, {"path", "/buscar.php"}, {"behaviour", "reset"}});
  const std::string track = Track("a/01.mp3", Mp3Track("Abba", "Gold"));
  Play(track);
  FinishDownloads();
  EXPECT_THAT(ended, ElementsAre("Abba - Gold-front: error"));
  EXPECT_EQ(ConfigForm->Blacklist.Count(), 0);
  EXPECT_EQ(Shown(), DefaultCoverFile);
  EXPECT_NE(formCover->log.Lines().back().find("THttpClient"), std::string::npos) << formCover->log.Lines().back();
  // Later lookups may search again.
  SiteHasGold();
  StopPlayback();
  Play(track);
  FinishDownloads();
  EXPECT_EQ(Shown(), GoldFront()) << ::testing::PrintToString(ended) << ::testing::PrintToString(formCover->log.Lines());
}

// A result page of thousands of rows, each of which the site logs: the window's log gets a
// bounded number of them and says how many were left out, in a few round trips to the window
// rather than one per line.
TEST_F(Download, AResultPageOfThousandsOfRowsIsLoggedInBatchesAndWithinABound) {
  std::string page = "<html><p>Total Found: many</p><table>\n";
  const int rows = 5000;
  for (int i = 0; i < rows; ++i)
    page += "<tr>\n<td>" + std::to_string(i) + "</td>\n<td>Band - Album " + std::to_string(i) +
            "</td>\n<td>a</td>\n<td>b</td>\n<td>c</td>\n<td>d</td>\n<td>e</td>\n<td>f</td>\n<td>g</td>\n"
            "<td>h</td>\n<td>i</td>\n<td>j</td>\n</tr>\n";
  server->AddRoute({{"host", testing::kAudioSite}, {"path", "/buscar.php"}, {"text", page + "</table></html>\n"}});
  {
    // Progress is a round trip per packet, however the site logs; only the log's are counted.
    std::lock_guard lock(GrabbersLock);
    for (TGrabberSlot& slot : Grabbers) slot.Grabber->HTTP.OnPacketRead = nullptr;
  }
  const size_t before = formCover->log.Lines().size();
  const int tripsBefore = headless::RoundTrips();
  Play(Track("a/01.mp3", Mp3Track("Abba", "Nothing")));
  FinishDownloads();
  EXPECT_THAT(ended, ElementsAre("Abba - Nothing-front: blacklisted"));
  const std::vector<std::string>& lines = formCover->log.Lines();
  ASSERT_GT(lines.size(), before);
  const size_t logged = lines.size() - before;
  EXPECT_LE(logged, size_t(TCustomAudioCoverGrabber::kMaxLogLines) + 2);
  EXPECT_GE(logged, size_t(TCustomAudioCoverGrabber::kMaxLogLines));
  EXPECT_EQ(lines[before + 4], "Band - Album 0");
  const int left = rows + 6 - TCustomAudioCoverGrabber::kMaxLogLines;  // every row and the search's own lines
  EXPECT_THAT(lines, ::testing::Contains("(" + std::to_string(left) + " more log lines of this search left out)"));
  EXPECT_EQ(lines.back(), "     Finish");
  // One per line made over 5000; now the batches, the search's events and its end.
  EXPECT_LT(headless::RoundTrips() - tripsBefore, 30);
}

TEST_F(Download, EmptyArtistFailsWithoutAskingAndBlacklistsTheSeparatorKey) {
  // Only "Search in internet" can start a search for incomplete tags.
  Play(Track("a/01.mp3", Mp3Track("", "Gold")));
  EXPECT_EQ(DownloadThread, nullptr);
  formCover->Downloadcover1.Click();
  FinishDownloads();
  EXPECT_EQ(Requests(), 0u);
  EXPECT_THAT(ConfigForm->Blacklist.Entries(), ElementsAre(" - GOLD-FRONT"));
}

// Shut-down while a site never answers: the request is cut short, the thread is waited for and
// the settings are still written.
TEST_F(Download, QuitDuringASearchCancelsItAndWritesTheSettings) {
  server->AddRoute({{"host", testing::kAudioSite}, {"path", "/buscar.php"}, {"behaviour", "hang"}});
  Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
  ASSERT_NE(DownloadThread, nullptr);
  // Let the thread reach the network.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  Application::WaitWhileHandling([&] { return std::chrono::steady_clock::now() > until; });
  const auto start = std::chrono::steady_clock::now();
  player.Quit();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("quit during a hanging search took %lld ms\n", static_cast<long long>(ms.count()));
  EXPECT_EQ(DownloadThread, nullptr);
  EXPECT_NE(player.Ini().find("[grabbers_order]"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(player.SleevoFile("blacklist.txt")), "");  // not blacklisted
}

// The settings dialog reorders and unticks sites while a search runs; the thread sees each slot
// before or after a change (run under ThreadSanitizer in the test script).
TEST_F(Download, SettingsChangedWhileASearchRuns) {
  SiteHasGold();
  Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
  for (int round = 0; round < 50 && DownloadThread; ++round) {
    ConfigForm->lcbGrabbers.SetItemIndex(1 + round % 3);
    ConfigForm->SpeedButton1.Click();
    ConfigForm->lcbGrabbers.SetChecked(3, round % 2 == 0);
    ConfigForm->lcbGrabbersStateChange(3);
    ConfigForm->eCoverPath.SetText(covers());
    SaveSettings();
    Application::ProcessMessages();
  }
  FinishDownloads();
  ASSERT_EQ(ended.size(), 1u);
}

}  // namespace
}  // namespace sleevo

namespace sleevo {
namespace {

// The sites reordered while a search runs: the search keeps the order it started with and asks
// every ticked site exactly once. (The documented services stay unticked: this server speaks no
// TLS, and their failure would end the search.)
TEST_F(Download, SitesReorderedDuringASearchAreEachAskedOnce) {
  std::vector<std::string> expected;
  for (int i = 0; i < ConfigForm->lcbGrabbers.Count(); ++i) {
    const std::string& name = ConfigForm->lcbGrabbers.Item(i);
    ConfigForm->lcbGrabbers.SetChecked(i, name.size() > 8 && name.compare(name.size() - 8, 8, ".example") == 0);
    ConfigForm->lcbGrabbersStateChange(i);
  }
  {
    std::lock_guard lock(GrabbersLock);
    for (const TGrabberSlot& slot : Grabbers)
      if (slot.Enabled) expected.push_back(slot.Grabber->SiteName());
  }
  ASSERT_EQ(expected.size(), 4u);
  std::vector<std::string> asked;
  formCover->SetMessageHandler(WM_GRABBER_SEARCHING, [&](uintptr_t, intptr_t) {
    formCover->WMGrabberSearching();
    asked.push_back(CurrentGrabber.load()->SiteName());
    // Each time, the last site moves to the top of the list.
    const int last = ConfigForm->lcbGrabbers.Count() - 1;
    ConfigForm->lcbGrabbers.SetItemIndex(last);
    for (int i = 0; i < last; ++i) ConfigForm->SpeedButton1.Click();
    return intptr_t(0);
  });
  Play(Track("a/01.mp3", Mp3Track("Nobody", "Nothing")));
  FinishDownloads();
  EXPECT_EQ(asked, expected);
  ASSERT_EQ(ended.size(), 1u);
}

// A cover that arrived by download is what is shown: the next track without a cover of its own
// shows the default picture again, whatever stops its lookup.
TEST_F(Download, DownloadedCoverGivesWayToTheNextTrack) {
  SiteHasGold();
  Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
  FinishDownloads();
  ASSERT_EQ(Shown(), GoldFront());
  ConfigForm->cbGetFromNet.SetChecked(false);
  const std::string next[] = {Track("b/01.mp3", Mp3Track("Abba", "")), Track("c/01.ogg", Mp3Track("Abba", "Gold")),
                              Track("d/01.mp3", Mp3Track("Abba", "Silver"))};
  for (const std::string& track : next) {
    SCOPED_TRACE(track);
    Play(Track("a/01.mp3", Mp3Track("Abba", "Gold")));
    Play(track);
    EXPECT_EQ(Shown(), DefaultCoverFile);
    EXPECT_NE(Status(), GoldFront());
  }
}

// A documented service that refuses a search (over TLS through the fixture proxy) ends that
// search in an error: nothing goes on the blacklist, although the site asked before it had no
// such album, and the next lookup searches again without asking the service during its pause.
class ServiceRefusal : public testing::PluginLookupTest {
protected:
  void SetUp() override {
    handleNothingInPlay = true;
    server = std::make_unique<testing::FixtureServer>(std::string(SLEEVO_SOURCE_DIR) + "/tests/grabbers/pages",
                                                      tls.file("tls"));
    server->UseAsProxy();
    Start("GetFromNet=1", "cover-archiv.example=0\r\ncaratulas-metal.example=0\r\nokladki.example=0\r\n"
                          "coverartarchive.org=0\r\ndeezer.com=0\r\n");
    for (TGrabberSlot& slot : Grabbers) slot.Grabber->HTTP.CAFile = tls.file("tls") + PathDelim + "ca.pem";
    OnDownloadEnded = [this](const TDownloadThread& t, const char* result) {
      ended.push_back(t.SearchAlbum + ": " + result);
    };
  }
  void TearDown() override {
    testing::PluginLookupTest::TearDown();
    OnDownloadEnded = nullptr;
    TITunesGrabber::SearchGate().Reset();  // the pause must not reach other tests
  }
  size_t Asked(const std::string& host) const {
    size_t n = 0;
    for (const auto& r : server->Requests()) n += r["host"] == host;
    return n;
  }

  testing::TempDir tls;
  std::vector<std::string> ended;
};

TEST_F(ServiceRefusal, IsAnErrorThatBlacklistsNothing) {
  AudioSearch("Abba", "Nothing");
  server->AddRoute({{"host", TITunesGrabber::kHost},
                    {"path", "/search"},
                    {"status", 429},
                    {"headers", {{"Retry-After", "120"}}},
                    {"text", "Too Many Requests"}});
  const std::string track = Track("a/01.mp3", Mp3Track("Abba", "Nothing"));
  Play(track);
  FinishDownloads();
  EXPECT_THAT(ended, ElementsAre("Nothing: error"));
  EXPECT_EQ(Asked(testing::kAudioSite), 1u);
  EXPECT_EQ(Asked(TITunesGrabber::kHost), 1u);
  EXPECT_EQ(ConfigForm->Blacklist.Count(), 0);
  EXPECT_NE(Status(), "Cover not found! (added to blacklist)");

  StopPlayback();
  Play(track);
  FinishDownloads();
  EXPECT_THAT(ended, ElementsAre("Nothing: error", "Nothing: error"));
  EXPECT_EQ(Asked(TITunesGrabber::kHost), 1u);
  EXPECT_EQ(ConfigForm->Blacklist.Count(), 0);
}

}  // namespace
}  // namespace sleevo
