// The iTunes and Deezer sources end to end over TLS through the fixture proxy, with answers
// written here in the services' documented JSON shapes: what they find, what the match check
// refuses, and how refusals and misbehaving answers end a search.
#include <nlohmann/json.hpp>

#include <functional>
#include <thread>

#include "GrabberFixture.h"
#include "grabbers/deezer.h"
#include "grabbers/itunes.h"

using json = nlohmann::json;

namespace {

// The User-Agent that every request in FindTheTracksAlbumAndRefuseAnotherArtists must carry,
// search and picture alike; it is compared against the header the fixture server logged for each
// request.
const std::string kUa = "sleevo/1.0 ( https://sleevo.example/ )";

// One listed result of a search. An empty type lets each answer builder put in its own default
// ("Album" for iTunes, "album" for Deezer). The id goes into the picture paths and the picture
// bytes, so each album's picture can be told apart.
struct Album {
  std::string artist, title, type;
  int id;
};

// What differs between the two services, for tables that run over both.
struct Service {
  const char* name;
  std::string host, searchPath;
  // Turns the listed albums into the body of that service's search answer.
  std::function<std::string(const std::vector<Album>&)> answer;
  // Where the picture of an album is served: host and path.
  std::function<std::pair<std::string, std::string>(const Album&)> picture;
  // Builds the grabber under test through the fixture's Make. It takes the base GrabberTest and
  // casts down to WebServices, which holds the table.
  std::function<std::unique_ptr<TServiceGrabber>(GrabberTest&)> make;
  // Returns the rate gate that is shared by every grabber of that service; the tests reset it so
  // that one case's pause does not reach the next.
  TRateGate& (*gate)();
};

// Path of an iTunes artwork picture, ending in the size segment, such as "1200x1200bb.jpg". Only
// the id and the size vary, so id 7 gives a different path for each size.
std::string ITunesArtwork(int id, const std::string& size) {
  return "/image/thumb/Music124/v4/0a/" + std::to_string(id) + "/886443673441.jpg/" + size + "bb.jpg";
}

// Each album becomes a collection entry. Only artworkUrl100 (100x100) points at the picture the
// grabber is expected to use; it enlarges that URL to 1200x1200, which is the path ServePicture
// serves. resultCount equals the number of albums, so an empty list is a valid answer with nothing
// in it.
std::string ITunesAnswer(const std::vector<Album>& albums) {
  json results = json::array();
  for (const Album& a : albums) {
    const std::string art = "https://is1-ssl.mzstatic.com" + ITunesArtwork(a.id, "100x100");
    results.push_back({{"wrapperType", "collection"}, {"collectionType", a.type.empty() ? "Album" : a.type},
                       {"artistId", 5040714}, {"collectionId", a.id}, {"artistName", a.artist},
                       {"collectionName", a.title}, {"collectionCensoredName", a.title},
                       {"artistViewUrl", "https://music.apple.com/us/artist/5040714?uo=4"},
                       {"collectionViewUrl", "https://music.apple.com/us/album/" + std::to_string(a.id) + "?uo=4"},
                       {"artworkUrl60", "https://is1-ssl.mzstatic.com" + ITunesArtwork(a.id, "60x60")},
                       {"artworkUrl100", art}, {"collectionPrice", 9.99}, {"collectionExplicitness", "notExplicit"},
                       {"trackCount", 12}, {"copyright", "(P) 1969 Label"}, {"country", "USA"}, {"currency", "USD"},
                       {"releaseDate", "1969-09-26T07:00:00Z"}, {"primaryGenreName", "Rock"}});
  }
  return json({{"resultCount", albums.size()}, {"results", results}}).dump();
}

// Path of a Deezer cover. The size is its first segment after the id folder; cover_xl (1000x1000)
// is the size ServePicture serves.
std::string DeezerCover(int id, const std::string& size) {
  return "/images/cover/" + std::to_string(id) + "f2c1b3a4d5e6f708192a3b4c5d6e7f8/" + size + "-000000-80-0-0.jpg";
}

// Each album becomes one entry of "data", with the artist nested as an object; "total" is the
// number of albums.
std::string DeezerAnswer(const std::vector<Album>& albums) {
  json data = json::array();
  for (const Album& a : albums) {
    const auto cover = [&](const char* size) { return "https://e-cdns-images.dzcdn.net" + DeezerCover(a.id, size); };
    data.push_back({{"id", a.id}, {"title", a.title}, {"link", "https://www.deezer.com/album/" + std::to_string(a.id)},
                    {"cover", "https://api.deezer.com/album/" + std::to_string(a.id) + "/image"},
                    {"cover_small", cover("56x56")}, {"cover_medium", cover("250x250")},
                    {"cover_big", cover("500x500")}, {"cover_xl", cover("1000x1000")},
                    {"md5_image", "f2c1b3a4d5e6f708192a3b4c5d6e7f8"}, {"genre_id", 152}, {"nb_tracks", 17},
                    {"record_type", a.type.empty() ? "album" : a.type},
                    {"tracklist", "https://api.deezer.com/album/" + std::to_string(a.id) + "/tracks"},
                    {"explicit_lyrics", false},
                    {"artist", {{"id", 1}, {"name", a.artist}, {"link", "https://www.deezer.com/artist/1"},
                                {"picture", "https://api.deezer.com/artist/1/image"},
                                {"tracklist", "https://api.deezer.com/artist/1/top?limit=50"}, {"type", "artist"}}},
                    {"type", "album"}});
  }
  return json({{"data", data}, {"total", albums.size()}}).dump();
}

class WebServices : public GrabberTest {
protected:
  // The gates are process-wide statics, so each one is reset before its clock is swapped;
  // otherwise a window left over from an earlier test would count.
  void SetUp() override {
    GrabberTest::SetUp();
    // Every gate on one fake clock that a wait moves on: no test sleeps for a service's limit.
    for (TRateGate* g : {&TITunesGrabber::SearchGate(), &TDeezerGrabber::SearchGate()}) {
      g->Reset();
      // Now reads the fixture's now, and Sleep moves now forward by the asked duration. A wait
      // therefore ends at once, yet it still shows in the times the tests record.
      g->Now = [this] { return now; };
      g->Sleep = [this](TRateGate::Clock::duration d) { now += d; };
    }
  }
  // Puts the real clock and sleep back. If the lambdas stayed, they would still hold this
  // fixture's this after it is destroyed, and any later test using the gates would read through
  // it.
  void TearDown() override {
    for (TRateGate* g : {&TITunesGrabber::SearchGate(), &TDeezerGrabber::SearchGate()}) {
      g->Reset();
      g->Now = [] { return TRateGate::Clock::now(); };
      g->Sleep = [](TRateGate::Clock::duration d) { std::this_thread::sleep_for(d); };
    }
  }

  // content_type is set last, so it overrides any value given in extra.
  void ServeSearch(const Service& s, const std::string& answer, json extra = json::object()) {
    extra["content_type"] = "application/json";
    server.Serve(s.host, s.searchPath, answer, extra);
  }
  void ServePicture(const Service& s, const Album& a, const std::string& bytes) {
    const auto [host, path] = s.picture(a);
    server.Serve(host, path, bytes, {{"content_type", "image/jpeg"}});
  }

  // Index 0 is iTunes and index 1 is Deezer; the single-service tests pick them by position.
  const std::vector<Service> services = {
      {"itunes", "itunes.apple.com", "/search", ITunesAnswer,
       [](const Album& a) { return std::make_pair(std::string("is1-ssl.mzstatic.com"), ITunesArtwork(a.id, "1200x1200")); },
       [](GrabberTest& t) -> std::unique_ptr<TServiceGrabber> { return static_cast<WebServices&>(t).Make<TITunesGrabber>(); },
       &TITunesGrabber::SearchGate},
      {"deezer", "api.deezer.com", "/search/album", DeezerAnswer,
       [](const Album& a) { return std::make_pair(std::string("e-cdns-images.dzcdn.net"), DeezerCover(a.id, "1000x1000")); },
       [](GrabberTest& t) -> std::unique_ptr<TServiceGrabber> { return static_cast<WebServices&>(t).Make<TDeezerGrabber>(); },
       &TDeezerGrabber::SearchGate},
  };
  // The fake time, value-initialized to the clock's epoch. It is moved forward only by gate sleeps
  // and by the tests.
  TRateGate::TimePoint now{};
};

TEST_F(WebServices, FindTheTracksAlbumAndRefuseAnotherArtists) {
  const Album abbey{"The Beatles", "Abbey Road", "", 101};
  const Album abbeyDeluxe{"The Beatles", "Abbey Road (Super Deluxe Edition)", "", 102};
  const Album tribute{"The Tributes", "Abbey Road", "", 103};
  const Album single{"The Beatles", "Something", "single", 104};
  // result 0 means a cover was saved and -3 means nothing was found. picture is 0 when no file is
  // expected.
  struct {
    const char* name;
    std::vector<Album> listed;
    const char* artist;
    const char* album;
    int result;
    int picture;  // id of the album whose picture is saved
  } cases[] = {
      {"found", {tribute, abbey}, "The Beatles", "Abbey Road", 0, 101},
      {"sortName", {tribute, abbey}, "Beatles, The", "abbey road", 0, 101},
      {"editionMatched", {tribute, abbeyDeluxe}, "Beatles", "Abbey Road", 0, 102},
      {"exactBeforeEdition", {abbeyDeluxe, abbey}, "The Beatles", "Abbey Road", 0, 101},
      {"wrongArtistRefused", {tribute}, "The Beatles", "Abbey Road", -3, 0},
      {"notFound", {}, "The Beatles", "Abbey Road", -3, 0},
      {"otherAlbumOfTheArtist", {single}, "The Beatles", "Abbey Road", -3, 0},
  };
  for (const Service& s : services) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(s.name) + "/" + c.name);
      // The server routes, the logged requests and the log are cleared per case, so that counts
      // and files from the previous case or service do not carry over.
      server.Reset();
      log.clear();
      ServeSearch(s, s.answer(c.listed));
      // Each album's picture holds jpeg followed by its id, so the saved bytes show which listed
      // album was chosen; in exactBeforeEdition this is 101 over 102.
      for (const Album& a : c.listed) ServePicture(s, a, jpeg + std::to_string(a.id));
      // The tag texts are used as given, so sortName expects "Beatles, The/Beatles, The - abbey
      // road-front.jpg".
      const std::string file = Covers(std::string(c.artist) + "/" + c.artist + " - " + c.album + "-front.jpg");
      // Removed first, so that a file saved by an earlier case cannot satisfy this case's check.
      sleevo::RemoveFile(file);
      auto g = s.make(*this);
      EXPECT_EQ(g->GetCover(c.artist, c.album, 1), c.result);
      if (c.result == 0) {
        EXPECT_EQ(sleevo::ReadWholeFile(file), jpeg + std::to_string(c.picture));
      } else {
        EXPECT_FALSE(sleevo::FileExists(file));
      }
      const json requests = server.Requests();
      // A match costs the search plus one picture download. A refusal or an empty answer costs
      // only the search, so no picture of a wrongly matched album is ever fetched.
      ASSERT_EQ(requests.size(), c.result == 0 ? 2u : 1u);
      for (const auto& r : requests) {
        EXPECT_EQ(std::string(r["url"]).rfind("https://", 0), 0u);
        EXPECT_EQ(sleevo::testing::HeaderOf(r, "User-Agent"), kUa);
      }
    }
  }
}

TEST_F(WebServices, SearchAddressesCarryTheTagsEscaped) {
  const Service& itunes = services[0];
  const Service& deezer = services[1];
  ServeSearch(itunes, ITunesAnswer({}));
  ServeSearch(deezer, DeezerAnswer({}));
  EXPECT_EQ(Make<TITunesGrabber>()->GetCover("Simon & Garfunkel", "Bookends #1", 1), -3);
  EXPECT_EQ(Make<TDeezerGrabber>()->GetCover("Say \"Hi\"", "A&B+C", 1), -3);
  // iTunes joins words with "+" and escapes "&" and "#". Deezer builds artist:"…" album:"…", turns
  // spaces into %20, escapes "+" and "&", and the quotes inside the artist come out as spaces
  // ("Say  Hi ").
  EXPECT_EQ(Urls(), (std::vector<std::string>{
                        "GET https://itunes.apple.com/search?term=Simon+%26+Garfunkel+Bookends+%231"
                        "&media=music&entity=album&limit=25",
                        "GET https://api.deezer.com/search/album?q=artist%3A%22Say%20%20Hi%20%22%20album%3A%22A%26B%2BC%22"
                        "&limit=25"}));
  // RaiseArtworkSize swaps the trailing WxHbb.jpg segment for the given size. A URL without that
  // segment gives "", as the next check shows.
  EXPECT_EQ(TITunesGrabber::RaiseArtworkSize("https://is1-ssl.mzstatic.com/a/b.jpg/100x100bb.jpg", 1200),
            "https://is1-ssl.mzstatic.com/a/b.jpg/1200x1200bb.jpg");
  EXPECT_EQ(TITunesGrabber::RaiseArtworkSize("https://is1-ssl.mzstatic.com/a/b/cover.jpg", 1200), "");
}

TEST_F(WebServices, ITunesTakesTheListedArtworkWhenTheLargeSizeIsMissing) {
  const Service& s = services[0];
  const Album a{"ABBA", "Gold", "", 7};
  ServeSearch(s, s.answer({a}));
  // Only the 100x100 picture is served, so the grabber's request for the 1200x1200 one fails.
  server.Serve("is1-ssl.mzstatic.com", ITunesArtwork(a.id, "100x100"), jpeg, {{"content_type", "image/jpeg"}});
  EXPECT_EQ(Make<TITunesGrabber>()->GetCover("ABBA", "Gold", 1), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("ABBA/ABBA - Gold-front.jpg")), jpeg);
  const std::vector<std::string> urls = Urls();
  // The three requests are the search, the enlarged picture that is missing, and then the listed
  // artwork that was taken.
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_EQ(urls[1], "GET https://is1-ssl.mzstatic.com" + ITunesArtwork(a.id, "1200x1200"));
  EXPECT_EQ(urls[2], "GET https://is1-ssl.mzstatic.com" + ITunesArtwork(a.id, "100x100"));
}

// A refusal or failure of the service is an error of the search (never "not found", so never a
// blacklist entry); a 429 holds further searches off for as long as the service asked.
TEST_F(WebServices, RefusalsAndMisbehavingAnswersEndTheSearchWithAnError) {
  struct {
    const char* name;
    json route;
    const char* logged;  // a part of the logged reason, or "" when the client's own error is raised
  } cases[] = {
      {"forbidden", {{"status", 403}, {"text", "<html>Forbidden</html>"}}, "refused the search (HTTP 403: <html>Forbidden</html>)"},
      {"tooMany", {{"status", 429}, {"text", "Too Many Requests"}, {"headers", {{"Retry-After", "120"}}}},
       "refused the search (HTTP 429, retry after 120 s: Too Many Requests)"},
      {"unavailable", {{"status", 503}, {"text", ""}}, "refused the search (HTTP 503, retry after"},
      {"serverError", {{"status", 500}, {"text", "{}"}}, "failed the search (HTTP 500: {})"},
      {"toPlainHttp", {{"behaviour", "redirect"}, {"location", "http://plain.example/search"}}, ""},
      {"answerOf32MB", {{"behaviour", "huge"}, {"size", (32 << 20) + 1}, {"no_length", true}}, ""},
      {"notJson", {{"text", "<html>maintenance</html>"}}, ""},
  };
  for (const Service& s : services) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(s.name) + "/" + c.name);
      server.Reset();
      // The gate is reset per case, or the pause from tooMany would block every case after it.
      s.gate().Reset();
      log.clear();
      // The route is copied, so each service gets its own host and path on top of the shared case.
      json route = c.route;
      route["host"] = s.host;
      route["path"] = s.searchPath;
      server.AddRoute(route);
      auto g = s.make(*this);
      EXPECT_THROW(g->GetCover("ABBA", "Gold", 1), std::runtime_error);
      EXPECT_EQ(g->Artist(), "");  // asked again next time
      if (*c.logged) {
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }))
            << ::testing::PrintToString(log);
      }
      // Exactly one request: no case is retried within the same search.
      EXPECT_EQ(server.Requests().size(), 1u);
    }
  }
  // After the 429 the service is not asked again until its pause has passed.
  for (const Service& s : services) {
    SCOPED_TRACE(s.name);
    server.Reset();
    s.gate().Reset();
    server.AddRoute({{"host", s.host}, {"path", s.searchPath}, {"status", 429}, {"headers", {{"Retry-After", "30"}}}});
    auto g = s.make(*this);
    // The 429 asks for a 30-second pause.
    EXPECT_THROW(g->GetCover("ABBA", "Gold", 1), EServiceRefused);
    server.Reset();
    // A good answer is now served, yet during the pause the search fails before any request
    // reaches the server.
    ServeSearch(s, s.answer({}));
    EXPECT_THROW(g->GetCover("ABBA", "Gold", 1), EGrabberError);
    EXPECT_TRUE(server.Requests().empty());
    // Moving the fake clock past the pause is what lets the next search through.
    now += std::chrono::seconds(30);
    EXPECT_EQ(g->GetCover("ABBA", "Gold", 1), -3);
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST_F(WebServices, DeezerErrorsInsideAnAnswerAreRefusals) {
  // A normal answer whose JSON holds an error object is treated as a refusal, not as "not found".
  // The logged reason combines the error's type, message and code.
  ServeSearch(services[1], R"({"error":{"type":"Exception","message":"Quota limit exceeded","code":4}})");
  auto g = Make<TDeezerGrabber>();
  EXPECT_THROW(g->GetCover("ABBA", "Gold", 1), EServiceRefused);
  EXPECT_TRUE(Logged("TDeezerGrabber: api.deezer.com refused the search (Exception: Quota limit exceeded (code 4))"))
      << ::testing::PrintToString(log);
}

TEST_F(WebServices, SearchesKeepToTheServicesLimitAndACancelEndsAHangingOne) {
  for (const Service& s : services) {
    SCOPED_TRACE(s.name);
    s.gate().Reset();
    server.Reset();
    ServeSearch(s, s.answer({}));
    const TRateGate& gate = s.gate();
    std::vector<TRateGate::TimePoint> asked;
    // Different albums, so that each is a search of its own, and two grabbers sharing the gate.
    auto a = s.make(*this), b = s.make(*this);
    // Records the fake time at which each search starts, across both grabbers.
    for (auto* g : {a.get(), b.get()}) g->OnSearching = [&](TCustomAudioCoverGrabber&) { asked.push_back(now); };
    // Three more searches than one window allows, so the gate has to make some of them wait.
    const int n = gate.Requests() + 3;
    // The grabbers alternate and each album name differs, so every call is a separate search that
    // passes through the shared gate.
    for (int i = 0; i < n; ++i) EXPECT_EQ((i % 2 ? a : b)->GetCover("ABBA", "Gold " + std::to_string(i), 1), -3);
    ASSERT_EQ(asked.size(), size_t(n));
    // The first Requests() searches go out without waiting, all at the starting time.
    EXPECT_EQ(asked[gate.Requests() - 1], asked[0]);
    // A sliding window: any Requests() + 1 consecutive searches span at least one Window(),
    // wherever the sequence starts.
    for (size_t i = 0; i + gate.Requests() < asked.size(); ++i)
      EXPECT_GE(asked[i + gate.Requests()] - asked[i], gate.Window()) << i;
    EXPECT_EQ(server.Requests().size(), size_t(n));

    server.Reset();
    // A route that never answers.
    server.AddRoute({{"host", s.host}, {"path", s.searchPath}, {"behaviour", "hang"}});
    auto hung = s.make(*this);
    // The cancel comes from another thread after 200 ms of real time; the fake clock has no part
    // in this wait.
    std::thread quit([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      hung->Cancel();
    });
    // The cancel, not the fixture's four-second limit, ends it.
    EXPECT_THROW(hung->GetCover("ABBA", "Hang", 1), EHttpCancelled);
    quit.join();
  }
}

}  // namespace
