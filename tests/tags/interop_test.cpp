// Tracks written by mutagen and ffmpeg: `sleevo tags` must report the artist, album and picture
// bytes those tools read back (the script writes both the tracks and what the tools read).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/TestUtil.h"

using nlohmann::json;
using sleevo::testing::ReadFile;
using sleevo::testing::RunCommand;
using sleevo::testing::TempDir;

namespace {

const std::string kSleevo = std::string(SLEEVO_BINARY_DIR) + "/sleevo";

// Runs the tags command with JSON output, adding --dump-picture when a path is given. A non-zero
// status is recorded as a failure, but the output is still parsed. Passing false makes bad JSON
// yield a discarded value rather than throw, which callers catch with is_object.
json Tags(const std::string& file, const std::string& dumpTo = "") {
  std::string out;
  std::string cmd = "'" + kSleevo + "' tags --json '" + file + "'";
  if (!dumpTo.empty()) cmd += " --dump-picture '" + dumpTo + "'";
  EXPECT_EQ(RunCommand(cmd, &out), 0) << cmd;
  return json::parse(out, nullptr, false);
}

TEST(TagsInterop, ReportsWhatMutagenAndFfmpegRead) {
  TempDir dir;
  std::string log;
  ASSERT_EQ(RunCommand("/usr/bin/python3 '" SLEEVO_SOURCE_DIR "/tests/tags/write_interop_fixtures.py' '" +
                           dir.path() + "' 2>&1", &log), 0)
      << log;
  json manifest = json::parse(ReadFile(dir.file("manifest.json")));
  // Requiring at least 20 entries makes a script that wrote few tracks fail here rather than pass
  // with little checked.
  ASSERT_GE(manifest.size(), 20u);
  for (const auto& e : manifest) {
    const std::string file = dir.file(e["file"].get<std::string>());
    SCOPED_TRACE(e["file"].get<std::string>() + " (" + e["note"].get<std::string>() + ")");
    const std::string dumped = file + ".dumped";
    // A null picture entry means the track carries no picture, so nothing is dumped.
    const bool hasPicture = !e["picture"].is_null();
    json r = Tags(file, hasPicture ? dumped : "");
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["lookup"]["artist"], e["artist"]);
    EXPECT_EQ(r["lookup"]["album"], e["album"]);
    EXPECT_EQ(r["lookup"]["kind"], e["kind"]);
    if (hasPicture) {
      std::string expected = ReadFile(dir.file(e["picture"].get<std::string>()));
      EXPECT_EQ(ReadFile(dumped), expected);
      EXPECT_EQ(r["picture"]["length"], expected.size());
      EXPECT_EQ(r["picture"]["type"], e["picture_type"]);
      EXPECT_EQ(r["picture"]["mime"], e["picture_mime"]);
    } else if (!e.contains("skip_picture")) {
      EXPECT_TRUE(r["picture"].is_null());
    }
    // For kind 2 the report must carry a valid wma section, and a track number when the manifest
    // lists one.
    if (e["kind"] == 2) {
      EXPECT_EQ(r["wma"]["valid"], true);
      if (e.contains("track")) {
        EXPECT_EQ(r["wma"]["track"], e["track"]);
      }
    }
  }
}

TEST(TagsInterop, ReportShape) {
  TempDir dir;
  // A track with neither tag: every section but "mpeg" is null, the lookup finds nothing.
  ASSERT_EQ(RunCommand("ffmpeg -loglevel error -f lavfi -i sine=d=0.2 -c:a libmp3lame -id3v2_version 0 '" +
                       dir.file("bare.mp3") + "'"), 0);
  json bare = Tags(dir.file("bare.mp3"));
  EXPECT_TRUE(bare["id3v2"].is_null());
  EXPECT_TRUE(bare["id3v1"].is_null());
  EXPECT_TRUE(bare["picture"].is_null());
  EXPECT_TRUE(bare["wma"].is_null());
  EXPECT_EQ(bare["mpeg"]["layer"], 3);
  EXPECT_EQ(bare["lookup"], json({{"artist", ""}, {"album", ""}, {"kind", 1}}));

  // Another extension: no lookup; a broken tag: the reader's message and a failure status.
  dir.write("x.ogg", "ID3\x03");
  EXPECT_EQ(Tags(dir.file("x.ogg"))["lookup"]["kind"], -1);
  // The synchsafe size 00 00 10 00 is 16 × 128 = 2048 bytes, but only "TALB" follows, so the read
  // fails.
  std::string broken = std::string("ID3\x03\x00\x00\x00\x00\x10\x00", 10) + "TALB";
  dir.write("broken.mp3", broken);
  std::string out;
  EXPECT_NE(RunCommand("'" + kSleevo + "' tags '" + dir.file("broken.mp3") + "' 2>&1", &out), 0);
  EXPECT_NE(out.find("Stream read error"), std::string::npos) << out;
  // Asking to dump a picture from a track without one exits with a failure status.
  EXPECT_NE(RunCommand("'" + kSleevo + "' tags --dump-picture '" + dir.file("p") + "' '" +
                       dir.file("bare.mp3") + "' 2>&1", &out), 0);
}

}  // namespace
