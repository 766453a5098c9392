// The lookup and the tags report for the formats beside MP3: one generated track per format,
// tagged by mutagen (make_format_tracks.py says what each holds and what must be found).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestUtil.h"
#include "support/jString.h"
#include "support/sysutils.h"

namespace sleevo {
namespace {

using nlohmann::json;

json RunJson(const std::string& cmd, int expectStatus) {
  std::string out, err;
  EXPECT_EQ(testing::RunCommand(cmd + " 2>/dev/null", &out), expectStatus) << cmd << "\n" << out;
  try {
    return json::parse(out);
  } catch (const std::exception&) {
    ADD_FAILURE() << cmd << "\n" << out;
    return json::object();
  }
}

// The tracks are made once for the program: ffmpeg and mutagen take a few seconds.
class FormatTable : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new testing::TempDir();
    // The 32-bit build takes the FLAC track only: every run of the tool is emulated there.
    const std::string only = sizeof(void*) == 4 ? " --only flac" : "";
    const std::string cmd = std::string("/usr/bin/python3 '") + SLEEVO_SOURCE_DIR + "/tests/lookup/make_format_tracks.py' '" +
                            dir->path() + "'" + only + " 2>&1";
    std::string out;
    ASSERT_EQ(testing::RunCommand(cmd, &out), 0) << out;
    manifest = json::parse(testing::ReadFile(dir->file("manifest.json")));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static std::string Sleevo() { return std::string(SLEEVO_BINARY_DIR) + "/sleevo"; }

  static testing::TempDir* dir;
  static json manifest;
};
testing::TempDir* FormatTable::dir = nullptr;
json FormatTable::manifest;

TEST_F(FormatTable, LookupFindsWhatEachTrackHolds) {
  ASSERT_FALSE(manifest.empty());
  for (const json& c : manifest) {
    const std::string track = c["track"];
    SCOPED_TRACE(track);
    testing::TempDir temp;
    const json got = RunJson(Sleevo() + " lookup '" + track + "' --covers '" + dir->file("covers") + "' --temp '" +
                                 temp.path() + "' --json",
                             c["exit"].get<int>());
    EXPECT_EQ(got["artist"], c["artist"]);
    EXPECT_EQ(got["album"], c["album"]);
    EXPECT_EQ(got["kind"], c["kind"]);
    EXPECT_EQ(got["status"], c["status"]);
    EXPECT_EQ(got["source"], c["source"]);
    if (c["front"].is_null()) {
      // The default picture, which the tool's scratch player does not have.
      EXPECT_TRUE(got["shown"].is_null()) << got.dump();
      continue;
    }
    // The very bytes of the picture put into the track (or the covers folder's file).
    ASSERT_TRUE(got["shown"].is_string()) << got.dump();
    EXPECT_EQ(testing::ReadFile(got["shown"]), testing::ReadFile(c["front"]));
    if (c["exit"] == 0) {
      EXPECT_TRUE(got["picture"].contains("width")) << got.dump();
    } else {
      EXPECT_TRUE(got["picture"].contains("error")) << got.dump();
    }
  }
}

TEST_F(FormatTable, TagsReportsArtistAlbumAndEveryPicture) {
  for (const json& c : manifest) {
    // A WMA's pictures come through the same reader as the other formats'.
    if (c["kind"] != 3 && c["kind"] != 2) continue;
    const std::string track = c["track"];
    SCOPED_TRACE(track);
    testing::TempDir temp;
    const json got = RunJson(Sleevo() + " tags '" + track + "' --json", 0)["other"];
    ASSERT_TRUE(got.is_object());
    EXPECT_EQ(got["valid"], true);
    EXPECT_EQ(Trim(got["artist"].get<std::string>()), c["artist"]);
    EXPECT_EQ(got["album"], c["album"]);
    json pictures = json::array();
    for (const json& p : got["pictures"]) pictures.push_back({p["type"].is_null() ? -1 : p["type"].get<int>(), p["mime"], p["length"]});
    EXPECT_EQ(pictures, c["pictures"]);
    if (c["source"] == 4) {
      // --dump-picture writes the front cover, whatever its place among the pictures.
      const std::string out = temp.file("front");
      EXPECT_EQ(testing::RunCommand(Sleevo() + " tags '" + track + "' --dump-picture '" + out + "' >/dev/null 2>&1"), 0);
      EXPECT_EQ(testing::ReadFile(out), testing::ReadFile(c["front"]));
    }
  }
}

}  // namespace
}  // namespace sleevo
