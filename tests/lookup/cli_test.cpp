// sleevo lookup: the plug-in's lookup headless, as a person or a script calls it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LookupFixture.h"

namespace sleevo {
namespace {

using nlohmann::json;
using testing::Mp3Track;

class LookupCommand : public ::testing::Test {
protected:
  json Run(const std::string& args, int expectStatus = 0) {
    std::string out;
    // The fictional sites only: the fifth source's real services are not for these tests.
    const std::string cmd = "http_proxy=" + server.proxy() + " " + SLEEVO_BINARY_DIR + "/sleevo lookup " + args +
                            " --sites audio,german,metal,polish --temp '" + dir.path() + "' --json 2>&1";
    EXPECT_EQ(testing::RunCommand(cmd, &out), expectStatus) << out;
    try {
      return json::parse(out);
    } catch (const std::exception&) {
      ADD_FAILURE() << out;
      return json();
    }
  }
  std::string Track(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }

  testing::FixtureServer server;
  testing::TempDir dir;
  const std::string red = testing::MakeJpeg(31, 17);
};

TEST_F(LookupCommand, ReportsWhereTheCoverCameFrom) {
  const json tag = Run("'" + Track("a.mp3", Mp3Track("Alpha", "Beta", red)) + "'");
  EXPECT_EQ(tag["status"], "Cover inside track (Tag ID3v2)");
  EXPECT_EQ(tag["shown"], dir.file("cover_from_tag.jpg"));
  EXPECT_EQ(tag["picture"], json({{"width", 31}, {"height", 17}}));
  EXPECT_EQ(tag["source"], 1);
  EXPECT_EQ(tag["foundLocally"], true);
  EXPECT_EQ(tag["artist"], "Alpha");
  EXPECT_EQ(tag["album"], "Beta");
  EXPECT_EQ(tag["kind"], 1);
  EXPECT_TRUE(tag["download"].is_null());

  // Without the tag, the side-less file of the covers folder, into the panel's caption.
  ForceDirectories(dir.file("covers/Alpha"));
  dir.write("covers/Alpha/Alpha - Beta.jpg", red);
  const json sideless = Run("'" + dir.file("a.mp3") + "' --no-tag --covers '" + dir.file("covers") + "'");
  EXPECT_EQ(sideless["panel"], dir.file("covers/Alpha/Alpha - Beta.jpg"));
  EXPECT_EQ(sideless["source"], 3);

  // A back cover through the Back command; a picture that is no JPEG is reported as such.
  dir.write("covers/Alpha/Alpha - Beta-back.jpg", "not a picture");
  const json back = Run("'" + dir.file("a.mp3") + "' --no-tag --side back --covers '" + dir.file("covers") + "'", 2);
  EXPECT_EQ(back["shown"], dir.file("covers/Alpha/Alpha - Beta-back.jpg"));
  EXPECT_TRUE(back["picture"].contains("error")) << back.dump();
}

TEST_F(LookupCommand, DownloadsAndBlacklists) {
  server.Serve(testing::kAudioSite, "/img/gold-f.jpg", red);
  const std::string covers = dir.file("covers");
  const std::string blacklist = dir.write("blacklist.txt", "OTHER - ALBUM-FRONT\r\n");
  const json found = Run("'" + Track("gold.mp3", Mp3Track("Abba", "Gold")) + "' --download --covers '" + covers +
                         "' --blacklist '" + blacklist + "'");
  EXPECT_EQ(found["download"]["started"], true);
  EXPECT_EQ(found["download"]["result"], "found");
  EXPECT_EQ(found["shown"], covers + "/Abba/Abba - Gold-front.jpg");
  EXPECT_EQ(testing::ReadFile(covers + "/Abba/Abba - Gold-front.jpg"), red);

  // No site lists this album: it goes on the blacklist, which is saved back.
  const json missing = Run("'" + Track("none.mp3", Mp3Track("Abba", "Nowhere")) + "' --download --covers '" +
                           covers + "' --blacklist '" + blacklist + "'");
  EXPECT_EQ(missing["download"]["result"], "blacklisted");
  EXPECT_EQ(missing["download"]["status"], "Cover not found! (added to blacklist)");
  EXPECT_EQ(testing::ReadFile(blacklist), "OTHER - ALBUM-FRONT\r\nABBA - NOWHERE-FRONT\r\n");
  const json again = Run("'" + dir.file("none.mp3") + "' --download --covers '" + covers + "' --blacklist '" +
                         blacklist + "'");
  EXPECT_TRUE(again["download"].is_null());
  EXPECT_EQ(again["status"], "Cover not found! (existing on blacklist)");
}

// A download that ended in an error ends the command with status 2 (as does a picture that cannot
// be decoded, above), after the whole report; --help says so.
TEST_F(LookupCommand, DownloadErrorEndsWithStatusTwo) {
  server.AddRoute({{"host", testing::kAudioSite}, {"path", "/buscar.php"}, {"behaviour", "reset"}});
  const json failed =
      Run("'" + Track("gold.mp3", Mp3Track("Abba", "Gold")) + "' --download --covers '" + dir.file("covers") + "'", 2);
  EXPECT_EQ(failed["download"]["result"], "error");
  EXPECT_EQ(failed["artist"], "Abba");
  std::string help;
  EXPECT_EQ(testing::RunCommand(std::string(SLEEVO_BINARY_DIR) + "/sleevo lookup --help 2>&1", &help), 0);
  EXPECT_NE(help.find("2 when the picture shown could not be decoded or the download ended in an error"),
            std::string::npos)
      << help;
}

// Paths are bytes: a covers folder whose name is no UTF-8 is reported, its odd byte as U+FFFD.
TEST_F(LookupCommand, PathsThatAreNoUtf8) {
  const std::string covers = dir.file("covers\xE9");
  ForceDirectories(covers + "/Alpha");
  WriteFileAtomic(covers + "/Alpha/Alpha - Beta-front.jpg", red);
  const json out = Run("'" + Track("a.mp3", Mp3Track("Alpha", "Beta")) + "' --no-tag --covers '" + covers + "'");
  EXPECT_EQ(out["shown"], dir.file("covers\xEF\xBF\xBD") + "/Alpha/Alpha - Beta-front.jpg");
  EXPECT_EQ(out["picture"], json({{"width", 31}, {"height", 17}}));
  EXPECT_EQ(out["source"], 3);
}

TEST_F(LookupCommand, MissingTrackIsAnError) {
  std::string out;
  EXPECT_EQ(testing::RunCommand(std::string(SLEEVO_BINARY_DIR) + "/sleevo lookup /no/such/track.mp3 2>&1", &out), 1);
  EXPECT_NE(out.find("no such track"), std::string::npos) << out;
}

}  // namespace
}  // namespace sleevo
