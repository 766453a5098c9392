// The sleevo tool's grab and sites commands.
#include <nlohmann/json.hpp>

#include "GrabberFixture.h"

namespace {

// Runs the built tool as a child process and captures its output, with stderr merged into stdout.
class GrabCommand : public GrabberTest {
protected:
  // Both proxy variables point at the fixture server, so every request of the child, plain or TLS,
  // reaches the fixture. Covers and scratch files go to the test's folder, and the tool's exit
  // status is returned.
  int Grab(const std::string& args, std::string* out) {
    const std::string cmd = "http_proxy=" + server.proxy() + " https_proxy=" + server.proxy() + " " +
                            SLEEVO_BINARY_DIR + "/sleevo grab " + args +
                            " --covers '" + tmp.file("covers") + "' --temp '" + tmp.file("temp") + "' 2>&1";
    return sleevo::testing::RunCommand(cmd, out);
  }
};

// A found cover makes the tool exit 0 and print the grabber's log, then "result: 0" and a "saved:"
// line with the path it wrote. A back side is saved with a "-back" suffix in the artist's folder.
TEST_F(GrabCommand, PrintsTheLogTheResultAndTheSavedFile) {
  server.Serve("imagenes-metal.example", "/m/12.jpg", jpeg);
  std::string out;
  EXPECT_EQ(Grab("--site metal --artist Metallica --album 'Kill Em All' --side back", &out), 0) << out;
  const std::string saved = Covers("Metallica/Metallica - Kill Em All-back.jpg");
  EXPECT_NE(out.find("searching:Metallica\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     Finish\nresult: 0\nsaved: " + saved + "\n"), std::string::npos) << out;
  EXPECT_EQ(sleevo::ReadWholeFile(saved), jpeg);

  out.clear();
  // An album the site does not list ends with exit status 1, "result: -3" and no saved line.
  EXPECT_EQ(Grab("--site metal --artist Metallica --album 'Garage Inc.'", &out), 1);
  EXPECT_NE(out.find("result: -3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("saved:"), std::string::npos);
  out.clear();
  // An unknown site name gives a non-zero status.
  EXPECT_NE(Grab("--site nowhere --artist a --album b", &out), 0);
}

// The search names the release group, and the archive answers its 500-pixel front with a 307 to
// another host. The tool accepts the fixture's certificate only because --ca-file names the test
// authority.
TEST_F(GrabCommand, TheFifthSourceOverTlsWithTheGivenAuthority) {
  const std::string group = "5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42";
  server.Serve("musicbrainz.org", "/ws/2/release-group/",
               R"({"created":"2024-05-01T10:00:00.000Z","count":1,"offset":0,"release-groups":[{"id":")" + group +
                   R"(","score":100,"title":"Gold","primary-type":"Album","artist-credit":[{"name":"ABBA"}]}]})");
  server.AddRoute({{"host", "coverartarchive.org"}, {"path", "/release-group/" + group + "/front-500"},
                   {"behaviour", "redirect"}, {"status", 307}, {"location", "https://archive.org/g.jpg"}});
  server.Serve("archive.org", "/g.jpg", jpeg);
  std::string out;
  EXPECT_EQ(Grab("--site cover-art-archive --artist ABBA --album Gold --size 500 --ca-file '" + server.caFile() + "'",
                 &out),
            0)
      << out;
  EXPECT_NE(out.find("ABBA - Gold [album, 500 px]: matches (100%)\n"), std::string::npos) << out;
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("ABBA/ABBA - Gold-front.jpg")), jpeg);
  // Without the test authority the system's store refuses the fixture's certificate.
  out.clear();
  // Without --ca-file the TLS handshake fails; the tool exits non-zero and prints no result line.
  EXPECT_NE(Grab("--site cover-art-archive --artist ABBA --album Arrival", &out), 0);
  EXPECT_EQ(out.find("result:"), std::string::npos) << out;
}

// The two services through the tool: the track's album found over TLS, another artist's album of
// the same name refused (not found, nothing saved).
TEST_F(GrabCommand, TheITunesAndDeezerSourcesMatchTheArtist) {
  // The iTunes search lists a tribute artist's "Gold" first. Only the listing whose artist matches
  // is taken, and its 100-pixel artwork address is fetched at 1200x1200 instead, the only picture
  // route served for it.
  server.Serve("itunes.apple.com", "/search",
               R"({"resultCount":2,"results":[{"wrapperType":"collection","collectionType":"Album",)"
               R"("artistName":"ABBA Tribute","collectionName":"Gold","artworkUrl100":"https://is1-ssl.mzstatic.com/t/1/100x100bb.jpg"},)"
               R"({"wrapperType":"collection","collectionType":"Album","artistName":"ABBA","collectionName":"Gold",)"
               R"("artworkUrl100":"https://is1-ssl.mzstatic.com/t/2/100x100bb.jpg"}]})");
  server.Serve("is1-ssl.mzstatic.com", "/t/2/1200x1200bb.jpg", jpeg);
  server.Serve("api.deezer.com", "/search/album",
               R"({"data":[{"title":"Gold","record_type":"album","cover_big":"https://e-cdns-images.dzcdn.net/c/500x500.jpg",)"
               R"("cover_xl":"https://e-cdns-images.dzcdn.net/c/1000x1000.jpg","artist":{"name":"ABBA"}}],"total":1})");
  // The larger cover_xl picture is served with its own bytes, so the saved file shows which of the
  // two addresses was fetched.
  server.Serve("e-cdns-images.dzcdn.net", "/c/1000x1000.jpg", jpeg + "xl");
  const std::string ca = " --ca-file '" + server.caFile() + "'";
  struct {
    const char* site;
    std::string picture;
  } cases[] = {{"itunes", jpeg}, {"deezer", jpeg + "xl"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    const std::string saved = Covers("ABBA/ABBA - Gold-front.jpg");
    // Each site's run starts without the file, so the content check sees that site's own picture.
    sleevo::RemoveFile(saved);
    std::string out;
    EXPECT_EQ(Grab(std::string("--site ") + c.site + " --artist ABBA --album Gold" + ca, &out), 0) << out;
    EXPECT_NE(out.find("result: 0\nsaved: " + saved + "\n"), std::string::npos) << out;
    EXPECT_EQ(sleevo::ReadWholeFile(saved), c.picture);
    out.clear();
    // Another artist with an album of the same name is refused: status 1, "result: -3", and no
    // file in that artist's folder.
    EXPECT_EQ(Grab(std::string("--site ") + c.site + " --artist 'ABBA Revival' --album Gold" + ca, &out), 1) << out;
    EXPECT_NE(out.find("result: -3\n"), std::string::npos) << out;
    EXPECT_FALSE(sleevo::FileExists(Covers("ABBA Revival/ABBA Revival - Gold-front.jpg")));
  }
}

// "sites --json" lists the seven grabbers in registration order, each with its command name,
// class, site name, hosts and an image host that may be null.
TEST(SitesCommand, ListsTheSitesInRegistrationOrder) {
  std::string out;
  ASSERT_EQ(sleevo::testing::RunCommand(std::string(SLEEVO_BINARY_DIR) + "/sleevo sites --json", &out), 0);
  const auto sites = nlohmann::json::parse(out);
  ASSERT_EQ(sites.size(), 7u);
  const char* names[] = {"audio", "german", "metal", "polish", "cover-art-archive", "itunes", "deezer"};
  const char* classes[] = {"TAudioSiteGrabber", "TGermanSiteGrabber", "TMetalSiteGrabber", "TPolishSiteGrabber",
                           "TCoverArtArchiveGrabber", "TITunesGrabber", "TDeezerGrabber"};
  // Each of the four example sites has a host ending in ".example" that is also its site name.
  // Only the third ("metal") has an image host, which is also the second of its hosts.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sites[i]["name"], names[i]);
    EXPECT_EQ(sites[i]["class"], classes[i]);
    const std::string host = sites[i]["host"];
    EXPECT_EQ(sites[i]["siteName"], host);
    EXPECT_EQ(host.substr(host.size() - 8), ".example");
    EXPECT_EQ(sites[i]["imageHost"].is_null(), i != 2);
    EXPECT_EQ(sites[i]["hosts"].size(), i == 2 ? 2u : 1u);
    EXPECT_EQ(sites[i]["hosts"][0], host);
  }
  EXPECT_EQ(sites[2]["imageHost"], "imagenes-metal.example");
  EXPECT_EQ(sites[2]["hosts"][1], "imagenes-metal.example");
  // The documented sources use the real services' hosts (the picture hosts as their domains).
  for (size_t i = 4; i < 7; ++i) {
    EXPECT_EQ(sites[i]["name"], names[i]);
    EXPECT_EQ(sites[i]["class"], classes[i]);
  }
  // A service's site name need not be its first host: the archive's is coverartarchive.org, while
  // musicbrainz.org is listed first.
  EXPECT_EQ(sites[4]["siteName"], "coverartarchive.org");
  EXPECT_EQ(sites[4]["hosts"], nlohmann::json::array({"musicbrainz.org", "coverartarchive.org"}));
  EXPECT_EQ(sites[5]["hosts"], nlohmann::json::array({"itunes.apple.com", "mzstatic.com"}));
  EXPECT_EQ(sites[6]["siteName"], "deezer.com");
  EXPECT_EQ(sites[6]["hosts"], nlohmann::json::array({"api.deezer.com", "dzcdn.net"}));
}

}  // namespace
