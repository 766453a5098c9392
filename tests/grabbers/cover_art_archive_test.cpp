// The fifth source end to end over TLS through the fixture proxy (search answers and listings
// written here in the services' documented JSON shapes), its matching and escaping, and the
// answers and pictures that misbehave.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "GrabberFixture.h"
#include "grabbers/ServiceJson.h"
#include "grabbers/cover_art_archive.h"

using ::testing::ElementsAre;
using json = nlohmann::json;

namespace {

// The User-Agent that every request to the services carries; it is checked on each recorded
// request.
const std::string kUa = "sleevo/1.0 ( https://sleevo.example/ )";
// Fixed identifiers in the form IsMbid accepts, so the expected addresses can be spelled out.
const std::string kArrival = "0f3a1c7e-2b8d-4e55-9a61-3c0d2e4f5a11";
const std::string kGold = "5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42";
const std::string kLive = "a9e0d7c3-1f2b-4a6d-b8e5-7c4f3e2d1b00";
const std::string kRelease = "d4c3b2a1-0f9e-4d8c-a7b6-112233445566";

// One release group as the search lists it.
json Group(const std::string& id, const std::string& title, int score,
           const std::vector<std::pair<std::string, std::string>>& credits = {{"ABBA", ""}},
           const std::string& type = "Album", const std::vector<std::string>& secondary = {}) {
  // Every credit gets the same artist record, and a joinphrase only when one is given.
  json credit = json::array();
  for (const auto& [name, join] : credits) {
    json c = {{"name", name}, {"artist", {{"id", "11111111-2222-4333-8444-555555555555"}, {"name", name},
                                          {"sort-name", name}}}};
    if (!join.empty()) c["joinphrase"] = join;
    credit.push_back(c);
  }
  // Besides the fields the grabber reads, the group carries others, among them a release whose
  // title differs from the group's. The tests therefore show that such fields do not affect the
  // result.
  return {{"id", id},
          {"type-id", "f529b476-6e62-324f-b0aa-1f3e33d313fc"},
          {"score", score},
          {"primary-type-id", "f529b476-6e62-324f-b0aa-1f3e33d313fc"},
          {"count", 2},
          {"title", title},
          {"first-release-date", "1976-10-11"},
          {"primary-type", type},
          {"secondary-types", secondary},
          {"artist-credit", credit},
          {"releases", json::array({{{"id", kRelease}, {"title", "not " + title}, {"status", "Official"}}})}};
}

// The count always equals the number of groups listed, and the offset is 0.
std::string Search(const std::vector<json>& groups) {
  return json({{"created", "2024-05-01T10:00:00.000Z"},
               {"count", groups.size()},
               {"offset", 0},
               {"release-groups", groups}})
      .dump();
}

// A release group's cover listing: the images of the release it shows.
std::string Listing(const std::string& release, bool front, bool back) {
  json images = json::array();
  // Every image carries the same set of thumbnail addresses; only the id, the flags and the type
  // differ.
  auto image = [&](const std::string& id, bool isFront, bool isBack, const char* type) {
    const std::string base = "http://coverartarchive.org/release/" + release + "/" + id;
    images.push_back({{"approved", true},
                      {"back", isBack},
                      {"comment", ""},
                      {"edit", 4242},
                      {"front", isFront},
                      {"id", std::stoll(id)},
                      {"image", base + ".jpg"},
                      {"thumbnails",
                       {{"250", base + "-250.jpg"}, {"500", base + "-500.jpg"}, {"1200", base + "-1200.jpg"},
                        {"large", base + "-500.jpg"}, {"small", base + "-250.jpg"}}},
                      {"types", {type}}});
  };
  if (front) image("1001", true, false, "Front");
  // The medium image is always present, so a listing with neither a front nor a back still has one
  // image.
  image("1002", false, false, "Medium");
  if (back) image("1003", false, true, "Back");
  // ParseCoverListing takes the release id from this "release" address.
  return json({{"images", images}, {"release", "https://musicbrainz.org/release/" + release}}).dump();
}

class CoverArtArchive : public GrabberTest {
protected:
  // A refusal in one test holds the process-wide gate off; the next test starts afresh.
  void SetUp() override {
    // The base SetUp runs first, routing the grabber through the fixture proxy and making the
    // scratch folder.
    GrabberTest::SetUp();
    // SearchGate is shared by every grabber in the process, so turns booked or a hold set in an
    // earlier test would otherwise delay or fail this one.
    TCoverArtArchiveGrabber::SearchGate().Reset();
  }
  // Every request to the search path gets this JSON answer.
  void ServeSearch(const std::string& answer) {
    server.Serve("musicbrainz.org", "/ws/2/release-group/", answer, {{"content_type", "application/json"}});
  }
  // The archive's redirect for a release group's front, on to the picture host.
  void ServeFront(const std::string& group, const std::string& size, const std::string& bytes) {
    // Two hops lead to a front: a 307 from the release-group address to the release's image, then
    // a 302 to the file on the picture host.
    const std::string release = "/release/" + kRelease + "/1001-" + size + ".jpg";
    const std::string picture = "/7/items/mbid-" + kRelease + "/mbid-" + kRelease + "-1001_thumb" + size + ".jpg";
    Redirect("coverartarchive.org", "/release-group/" + group + "/front-" + size, "https://coverartarchive.org" + release,
             307);
    Redirect("coverartarchive.org", release, "https://ia800107.us.archive.org" + picture);
    server.Serve("ia800107.us.archive.org", picture, bytes, {{"content_type", "image/jpeg"}});
  }
  // Without a status the redirect is a 302.
  void Redirect(const std::string& host, const std::string& path, const std::string& location, int status = 302) {
    server.AddRoute({{"host", host}, {"path", path}, {"behaviour", "redirect"}, {"status", status},
                     {"location", location}});
  }
  // Each grabber comes from the fixture's Make, with the test's paths, log, time limits and CA
  // file.
  std::unique_ptr<TCoverArtArchiveGrabber> Grabber() { return Make<TCoverArtArchiveGrabber>(); }
};

// Urls shows that the search and each of the three hops of ServeFront went as separate HTTPS
// requests, in that order.
TEST_F(CoverArtArchive, SearchesOverTlsMatchesAndFollowsTheRedirectsToThePicture) {
  ServeSearch(Search({Group(kLive, "Arrival Live", 100), Group(kGold, "Gold", 40), Group(kArrival, "Arrival", 90)}));
  ServeFront(kArrival, "1200", jpeg);
  auto g = Grabber();
  EXPECT_EQ(g->GetCover("ABBA", "Arrival", 1), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("ABBA/ABBA - Arrival-front.jpg")), jpeg);
  // In the address the query is percent-encoded (":" as %3A, quotes as %22, spaces as %20) and
  // asks for 25 results as JSON.
  const std::string search = "GET https://musicbrainz.org/ws/2/release-group/?query=releasegroup%3A%22Arrival%22%20AND"
                             "%20artist%3A%22ABBA%22&limit=25&fmt=json";
  EXPECT_THAT(Urls(), ElementsAre(search, "GET https://coverartarchive.org/release-group/" + kArrival + "/front-1200",
                                  "GET https://coverartarchive.org/release/" + kRelease + "/1001-1200.jpg",
                                  "GET https://ia800107.us.archive.org/7/items/mbid-" + kRelease + "/mbid-" +
                                      kRelease + "-1001_thumb1200.jpg"));
  // Every request, redirect hops included, carries the User-Agent.
  for (const auto& r : server.Requests()) EXPECT_EQ(sleevo::testing::HeaderOf(r, "User-Agent"), kUa);
  // Only the album itself is listed; the others are logged as not this album.
  ASSERT_EQ(g->Covers.size(), 1u);
  EXPECT_EQ(g->Covers[0].Title, "ABBA - Arrival");
  // BackURL holds the release-group address that the later back request is built on.
  EXPECT_EQ(g->Covers[0].BackURL, "https://coverartarchive.org/release-group/" + kArrival + "/");
  EXPECT_TRUE(Logged("searching:releasegroup:\"Arrival\" AND artist:\"ABBA\""));
  EXPECT_TRUE(Logged("ABBA - Arrival [album, 1200 px]: matches (100%)"));
  EXPECT_TRUE(Logged("ABBA - Arrival Live [album, 1200 px]: not this album (another title)"));
  EXPECT_TRUE(Logged("downloading: https://coverartarchive.org/release-group/" + kArrival + "/front-1200"));
  // "     Finish" is the last line logged after a successful grab.
  EXPECT_EQ(log.back(), "     Finish");

  // The back of the same album: no new search; the listing names the release whose back it is.
  server.Reset();
  server.Serve("coverartarchive.org", "/release-group/" + kArrival + "/", Listing(kRelease, true, true));
  Redirect("coverartarchive.org", "/release/" + kRelease + "/back-1200", "https://archive.org/b/back-1200.jpg", 307);
  server.Serve("archive.org", "/b/back-1200.jpg", jpeg + "back");
  EXPECT_EQ(g->GetCover("ABBA", "Arrival", 2), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("ABBA/ABBA - Arrival-back.jpg")), jpeg + "back");
  EXPECT_THAT(Urls(), ElementsAre("GET https://coverartarchive.org/release-group/" + kArrival + "/",
                                  "GET https://coverartarchive.org/release/" + kRelease + "/back-1200",
                                  "GET https://archive.org/b/back-1200.jpg"));

  // A listing without a back picture: nothing more is asked for.
  server.Reset();
  // A different album makes a new search. Its listing has a front only, so GetCover gives -2 and
  // logs "cover not exists!" without asking for any picture.
  ServeSearch(Search({Group(kLive, "Arrival Live", 100)}));
  server.Serve("coverartarchive.org", "/release-group/" + kLive + "/", Listing(kRelease, true, false));
  EXPECT_EQ(g->GetCover("ABBA", "Arrival Live", 2), -2);
  EXPECT_TRUE(Logged("cover not exists!"));
  EXPECT_EQ(Urls().size(), 2u);  // the new search and the listing
}

TEST_F(CoverArtArchive, ThePictureSizeIsASetting) {
  ServeSearch(Search({Group(kGold, "Gold", 100)}));
  ServeFront(kGold, "500", jpeg);
  auto g = Grabber();
  // With 500 set, the front address becomes front-500.
  g->SetThumbnailSize(500);
  EXPECT_EQ(g->GetCover("ABBA", "Gold", 1), 0);
  // Entry 1 is the first request after the search.
  EXPECT_EQ(Urls()[1], "GET https://coverartarchive.org/release-group/" + kGold + "/front-500");
  // 1200, 250, 0 and -1 all leave the size at 1200, so 500 is the only other value tried that
  // takes.
  for (int size : {1200, 250, 0, -1}) {
    g->SetThumbnailSize(size);
    EXPECT_EQ(g->ThumbnailSize(), 1200) << size;
  }
}

// With CAFile cleared only the system's authorities are used, and they do not include the
// fixture's, so GetCover throws EHttpError.
TEST_F(CoverArtArchive, TheSystemStoreDoesNotTrustTheTestAuthority) {
  ServeSearch(Search({Group(kGold, "Gold", 100)}));
  auto g = Grabber();
  g->HTTP.CAFile.clear();
  EXPECT_THROW(g->GetCover("ABBA", "Gold", 1), EHttpError);
  EXPECT_TRUE(server.Requests().empty());  // the handshake failed before any request
}

// SearchQuery puts the album and the artist in quoted terms and backslash-escapes each special
// character of the query syntax inside the quotes, the quote and the backslash included.
TEST_F(CoverArtArchive, TagTextIsEscapedForTheQuerySyntaxAndTheAddress) {
  struct {
    const char* artist;
    const char* album;
    const char* query;
  } cases[] = {
      {"ABBA", "Gold", "releasegroup:\"Gold\" AND artist:\"ABBA\""},
      {"AC/DC", "Who Made Who?", "releasegroup:\"Who Made Who\\?\" AND artist:\"AC\\/DC\""},
      {"Simon & Garfunkel", "Bookends (Deluxe) [2]", "releasegroup:\"Bookends \\(Deluxe\\) \\[2\\]\" AND artist:\"Simon \\& Garfunkel\""},
      {"a\"b\\c", "+-!{}^~*:|", "releasegroup:\"\\+\\-\\!\\{\\}\\^\\~\\*\\:\\|\" AND artist:\"a\\\"b\\\\c\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TCoverArtArchiveGrabber::SearchQuery(c.artist, c.album), c.query) << c.artist;
  }
  // The address carries the query in UTF-8 with everything but unreserved characters escaped, so
  // that "&", "+" and "#" stay inside the value.
  EXPECT_EQ(TCoverArtArchiveGrabber::SearchAddress("a&b+c #d=" + sleevo::Utf8ToSystem("é")),
            "https://musicbrainz.org/ws/2/release-group/?query=a%26b%2Bc%20%23d%3D%C3%A9&limit=25&fmt=json");

  // On the wire: the service decodes exactly the query that was meant.
  ServeSearch(Search({}));
  auto g = Grabber();
  // An empty search answer gives -3, not found.
  EXPECT_EQ(g->GetCover("Simon & Garfunkel", "Bookends #1", 1), -3);
  // On the wire "#" is sent as %23 and the escaped "\&" as %5C%26, so neither "#" nor "&" cuts the
  // query value short.
  const json requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(std::string(requests[0]["query"]),
            "query=releasegroup%3A%22Bookends%20%231%22%20AND%20artist%3A%22Simon%20%5C%26%20Garfunkel%22"
            "&limit=25&fmt=json");
}

// ListCovers fills Covers from the answer, and MatchCover picks the first acceptable group. The
// title must reduce to the album's key (case and editions ignored, extra words not), and the
// artist must match. A plain album beats a compilation with a higher score, and among equals the
// higher score wins. A group whose id is not an MBID is skipped even with the best score.
TEST_F(CoverArtArchive, OnlyTheTracksAlbumIsTakenBestFirstThenByScore) {
  struct {
    const char* name;
    std::vector<json> groups;
    const char* album;
    std::string expected;  // release group id, or "" for no match
  } cases[] = {
      {"caseDoesNotMatter", {Group(kLive, "Gold Live", 100), Group(kGold, "GOLD", 70)}, "Gold", kGold},
      {"aTitleContainingTheAlbumIsAnother", {Group(kLive, "Gold Live", 60), Group(kGold, "Gold Hits", 95)}, "Gold", ""},
      {"otherArtistRefused",
       {Group(kLive, "Gold", 100, {{"Other", ""}}), Group(kGold, "Gold", 80, {{"ABBA", ""}})}, "Gold", kGold},
      {"bestScoreAmongEquals", {Group(kLive, "Gold", 80), Group(kGold, "Gold", 90)}, "Gold", kGold},
      {"editionMatched", {Group(kGold, "Gold (Deluxe Edition)", 90)}, "Gold", kGold},
      {"albumBeforeCompilation",
       {Group(kLive, "Gold", 100, {{"ABBA", ""}}, "Album", {"Compilation"}), Group(kGold, "Gold", 50)}, "Gold", kGold},
      {"noTitleIsTheAlbum", {Group(kLive, "Arrival", 100)}, "Gold", ""},
      {"badIdsAreNotTaken", {Group("../../x", "Gold", 100), Group(kGold, "Gold", 10)}, "Gold", kGold},
      {"nothingListed", {}, "Gold", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = Grabber();
    g->ListCovers(Search(c.groups), "ABBA", c.album);
    TOkladka cover;
    // MatchCover fills cover only when it returns true.
    const bool matched = g->MatchCover(cover, c.album);
    EXPECT_EQ(matched, !c.expected.empty());
    if (matched) {
      // The chosen front address uses the default size of 1200.
      EXPECT_EQ(cover.FrontURL, "https://coverartarchive.org/release-group/" + c.expected + "/front-1200");
    }
  }
}

// Only groups with a text id and a non-empty title are kept. A score given as a string ("87") is
// read, and a negative score becomes 0. The credit names and join phrases are joined into Artist,
// and a "Compilation" secondary type sets Compilation. Titles found elsewhere, such as the
// release's, a nested object's or the top-level one, are not read.
TEST(ServiceJson, ReadsOnlyTheFieldsOfTheSearchThatMatter) {
  const std::string answer = R"({"created":"x","count":3,"release-groups":[
    {"artist-credit":[{"name":"Simon","joinphrase":" & "},{"joinphrase":"","name":"Garfunkel"}],
     "title":"Bookends","id":"5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42","score":"87","primary-type":"Album",
     "secondary-types":["Live","Compilation"],
     "releases":[{"id":"x","title":"Not this"}],"tags":[{"count":1,"name":"folk"}]},
    {"id":7,"title":["no"],"score":1000},
    {"title":"No identifier"},
    {"title":"Only a title","id":"5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c43","score":-3,"nested":{"title":"deeper"}},
    {"id":"5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c44","title":""}],
    "title":"outside"})";
  const std::vector<TReleaseGroup> groups = ParseReleaseGroupSearch(answer);
  // Groups without an identifier or a title are not kept.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Artist, "Simon & Garfunkel");
  EXPECT_EQ(groups[0].Title, "Bookends");
  EXPECT_EQ(groups[0].Score, 87);
  EXPECT_EQ(groups[0].PrimaryType, "Album");
  EXPECT_TRUE(groups[0].Compilation);
  EXPECT_FALSE(groups[1].Compilation);
  EXPECT_EQ(groups[1].Title, "Only a title");
  EXPECT_EQ(groups[1].Score, 0);
  EXPECT_TRUE(ParseReleaseGroupSearch(R"({"error":"rate limited"})").empty());
  // Texts and numbers up to 64 KiB and nesting up to 32 levels are read; beyond, the answer is
  // refused before the JSON reader gathers the token.
  const auto titled = [](size_t n) {
    return R"({"release-groups":[{"id":"5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42","title":")" + std::string(n, 'a') + R"("}]})";
  };
  // A title one character under 64 KiB is read whole, and one just over throws.
  EXPECT_EQ(ParseReleaseGroupSearch(titled(64 * 1024 - 1))[0].Title.size(), 64u * 1024 - 1);
  EXPECT_THROW(ParseReleaseGroupSearch(titled(64 * 1024 + 1)), EGrabberError);
  // A 70000-digit number is refused in the same way as an overlong text.
  EXPECT_THROW(ParseReleaseGroupSearch(R"({"count":)" + std::string(70000, '1') + "}"), EGrabberError);
  // Thirty arrays inside the root object stay within the 32-level limit; forty, below, go over it.
  EXPECT_EQ(ParseReleaseGroupSearch(R"({"x":)" + std::string(30, '[') + std::string(30, ']') +
                                    R"(,"release-groups":[{"title":"t","id":"5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42"}]})").size(), 1u);
  // However many groups an answer lists, a bounded number is kept.
  std::string many = R"({"release-groups":[)";
  // Each entry is a usable group followed by an empty object, so the answer lists twice
  // kMaxReleaseGroups usable groups, and only kMaxReleaseGroups are kept.
  for (size_t i = 0; i < 2 * kMaxReleaseGroups; ++i)
    many += std::string(i ? "," : "") + R"({"id":"5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42","title":"t"},{})";
  many += "]}";
  EXPECT_EQ(ParseReleaseGroupSearch(many).size(), kMaxReleaseGroups);
  EXPECT_THROW(ParseReleaseGroupSearch(R"({"x":)" + std::string(40, '[') + std::string(40, ']') + "}"), EGrabberError);
  // A top-level array, like an error object, yields no groups rather than an error.
  EXPECT_TRUE(ParseReleaseGroupSearch("[]").empty());

  // Non-JSON text, broken JSON, empty input and 100000 levels of nesting all throw EGrabberError.
  for (const std::string& bad : {std::string("<html>503</html>"), std::string("{\"release-groups\":[{]}"),
                                std::string(""), std::string(100000, '[') + std::string(100000, ']')}) {
    EXPECT_THROW(ParseReleaseGroupSearch(bad), EGrabberError) << bad.substr(0, 20);
  }

  // This listing has a back and a medium image but no front.
  const TCoverListing listing = ParseCoverListing(Listing(kRelease, false, true));
  EXPECT_EQ(listing.ReleaseId, kRelease);
  EXPECT_FALSE(listing.HasFront);
  EXPECT_TRUE(listing.HasBack);
  // A release address whose last part is not an MBID gives an empty ReleaseId.
  EXPECT_EQ(ParseCoverListing(R"({"release":"https://musicbrainz.org/release/../../etc"})").ReleaseId, "");
  EXPECT_TRUE(IsMbid(kRelease));
  // IsMbid refuses empty text, an id one digit short, a wrong separator and a letter that is not
  // hexadecimal.
  for (const char* bad : {"", "d4c3b2a1-0f9e-4d8c-a7b6-11223344556", "d4c3b2a1x0f9e-4d8c-a7b6-112233445566",
                          "g4c3b2a1-0f9e-4d8c-a7b6-112233445566"})
    EXPECT_FALSE(IsMbid(bad)) << bad;
}

// The services misbehave: the search ends GetCover with an error, as on every site; a picture
// that cannot be had gives -2 and leaves no file.
TEST_F(CoverArtArchive, SearchAnswersThatMisbehave) {
  // The cases are a silent server, an answer trickled out slowly, a reset connection, an 8 MiB
  // body, truncated JSON, and HTML sent with a 503.
  struct {
    const char* name;
    json route;
  } cases[] = {
      {"noAnswer", {{"behaviour", "hang"}}},
      {"trickle", {{"behaviour", "trickle"}, {"text", std::string(60, ' ')}}},
      {"reset", {{"behaviour", "reset"}}},
      {"huge", {{"behaviour", "huge"}, {"size", 8 << 20}}},
      {"badJson", {{"text", "{\"release-groups\": [{\"title\": \"Gold\"},"}}},
      {"html", {{"status", 503}, {"text", "<html><body>Service unavailable</body></html>"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Reset();
    json route = c.route;
    route["host"] = "musicbrainz.org";
    route["path"] = "/ws/2/release-group/";
    server.AddRoute(route);
    auto g = Grabber();
    // The 1 MiB body cap lies below the 8 MiB "huge" answer.
    g->HTTP.Limits.MaxBodySize = 1 << 20;
    log.clear();
    // Every case throws a std::runtime_error or a type derived from it, and "     Finish" is never
    // logged.
    EXPECT_THROW(g->GetCover("ABBA", "Gold", 1), std::runtime_error);
    EXPECT_FALSE(Logged("     Finish"));
    // Artist() stays empty after a failure, so the next GetCover searches again instead of reusing
    // a failed result.
    EXPECT_EQ(g->Artist(), "");  // a failed search is asked again next time
  }
}

TEST_F(CoverArtArchive, PicturesThatMisbehave) {
  ServeSearch(Search({Group(kGold, "Gold", 100)}));
  auto g = Grabber();
  const std::string front = "/release-group/" + kGold + "/front-1200";
  const std::string picture = "https://ia800107.us.archive.org/p/gold.jpg";
  // n redirects from the archive's address to the picture.
  const auto chain = [&](int n) {
    Redirect("coverartarchive.org", front, "/hop0", 307);
    for (int i = 0; i + 2 < n; ++i)
      Redirect("coverartarchive.org", "/hop" + std::to_string(i), "/hop" + std::to_string(i + 1));
    Redirect("coverartarchive.org", "/hop" + std::to_string(n - 2), picture);
    server.Serve("ia800107.us.archive.org", "/p/gold.jpg", jpeg);
  };
  // Five redirects are followed and six are not. A loop, a redirect down to plain http, a 404, PNG
  // bytes, a silent picture host and a reset connection each end with -2.
  struct {
    const char* name;
    std::function<void()> serve;
    int result;
  } cases[] = {
      {"fiveRedirects", [&] { chain(5); }, 0},
      {"sixRedirects", [&] { chain(6); }, -2},
      {"loop", [&] {
         Redirect("coverartarchive.org", front, "https://coverartarchive.org/loop", 307);
         Redirect("coverartarchive.org", "/loop", front);
       }, -2},
      {"toPlainHttp", [&] {
         Redirect("coverartarchive.org", front, "http://ia800107.us.archive.org/p/gold.jpg", 307);
         server.Serve("ia800107.us.archive.org", "/p/gold.jpg", jpeg);
       }, -2},
      {"notFound", [&] { server.Serve("coverartarchive.org", front, "Not found", {{"status", 404}}); }, -2},
      {"notAJpeg", [&] {
         Redirect("coverartarchive.org", front, picture, 307);
         server.Serve("ia800107.us.archive.org", "/p/gold.jpg", "\x89PNG\r\n\x1a\n not a jpeg");
       }, -2},
      {"hang", [&] {
         Redirect("coverartarchive.org", front, picture, 307);
         server.AddRoute({{"host", "ia800107.us.archive.org"}, {"path", "/p/gold.jpg"}, {"behaviour", "hang"}});
       }, -2},
      {"reset", [&] {
         Redirect("coverartarchive.org", front, picture, 307);
         server.AddRoute({{"host", "ia800107.us.archive.org"}, {"path", "/p/gold.jpg"}, {"behaviour", "reset"}});
       }, -2},
  };
  // The first call only runs the search and fails on the missing picture route. The cases then
  // reuse that search, which is why server.Reset does not break them.
  EXPECT_EQ(g->GetCover("ABBA", "Gold", 1), -2);  // the search; no picture route yet
  const std::string file = Covers("ABBA/ABBA - Gold-front.jpg");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Reset();
    // The file from a successful case is removed, so each case checks only its own outcome.
    sleevo::RemoveFile(file);
    c.serve();
    log.clear();
    EXPECT_EQ(g->GetCover("ABBA", "Gold", 1), c.result);
    // The file exists only when the result is 0, and "corrupted file!" is logged on every failure.
    EXPECT_EQ(sleevo::FileExists(file), c.result == 0);
    EXPECT_EQ(Logged("corrupted file!"), c.result != 0);
    for (const std::string& url : Urls()) EXPECT_EQ(url.rfind("GET https://", 0), 0u) << url;
  }
  // No scratch picture is left in the artist's folder.
  size_t left = 0;
  // The folder may hold the saved cover and nothing else; any other file would be a leftover
  // download.
  for (const auto& entry : std::filesystem::directory_iterator(Covers("ABBA")))
    left += entry.path().filename() != "ABBA - Gold-front.jpg";
  EXPECT_EQ(left, 0u);
}

// The shared search gate keeps searches at least a second apart, across grabbers too. A cancel
// during the wait throws EHttpCancelled before any request is sent.
TEST_F(CoverArtArchive, SearchesAreASecondApartAndACancelEndsTheWait) {
  ServeSearch(Search({}));
  auto first = Grabber();
  auto second = Grabber();
  // The search request leaves right after OnSearching, which fires once the wait is over.
  std::vector<std::chrono::steady_clock::time_point> asked;
  // OnSearching fires once the gate lets the search go, so the recorded times show the spacing.
  for (auto* g : {first.get(), second.get()})
    g->OnSearching = [&](TCustomAudioCoverGrabber&) { asked.push_back(std::chrono::steady_clock::now()); };
  EXPECT_EQ(first->GetCover("ABBA", "Gold", 1), -3);
  EXPECT_EQ(second->GetCover("ABBA", "Arrival", 1), -3);
  ASSERT_EQ(asked.size(), 2u);
  // The second search starts at least 990 ms after the first.
  EXPECT_GE(asked[1] - asked[0], std::chrono::milliseconds(990));
  EXPECT_EQ(server.Requests().size(), 2u);

  auto third = Grabber();
  // The third grabber's search has to wait on the gate after the second, so a cancel 100 ms in
  // lands during that wait.
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    third->Cancel();
  });
  EXPECT_THROW(third->GetCover("ABBA", "Voulez-Vous", 1), EHttpCancelled);
  cancel.join();
  // Still two requests, so the cancelled search never reached the server.
  EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace
