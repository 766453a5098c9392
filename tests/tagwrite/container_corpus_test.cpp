// FLAC, Ogg Vorbis, Opus and M4A tracks written by metaflac, vorbiscomment, opusenc,
// AtomicParsley, kid3-cli, mutagen and ffmpeg, through `sleevo attach` and `sleevo detach`:
// mutagen reads the same fields and the picture added (then removed), our byte-level walk in
// container_corpus.py finds every other block, packet and atom unchanged and in order, the
// container's own checks hold, and ffmpeg decodes the same audio.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "common/TestUtil.h"

using nlohmann::json;
using sleevo::testing::ReadFile;
using sleevo::testing::RunCommand;
using sleevo::testing::TempDir;

namespace {

const std::string kSleevo = std::string(SLEEVO_BINARY_DIR) + "/sleevo";
const std::string kScript = "/usr/bin/python3 '" SLEEVO_SOURCE_DIR "/tests/tagwrite/container_corpus.py'";

// The tools the corpus is written with, and the package each comes in.
std::string MissingTool() {
  const char* tools[][2] = {{"metaflac", "flac"}, {"flac", "flac"}, {"vorbiscomment", "vorbis-tools"}, {"oggenc", "vorbis-tools"},
                            {"opusenc", "opus-tools"}, {"AtomicParsley", "atomicparsley"}, {"kid3-cli", "kid3-cli"},
                            {"ffmpeg", "ffmpeg"}};
  for (const auto& t : tools)
    if (RunCommand(std::string("command -v ") + t[0] + " >/dev/null 2>&1") != 0)
      return std::string(t[0]) + " (package " + t[1] + ")";
  if (RunCommand("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) return "mutagen (package python3-mutagen)";
  return "";
}

json Report(const std::string& file) {
  std::string out;
  EXPECT_EQ(RunCommand(kScript + " report '" + file + "' 2>&1", &out), 0) << out;
  return json::parse(out, nullptr, false);
}

int Sleevo(const std::string& args, std::string& out) { return RunCommand("'" + kSleevo + "' " + args + " 2>&1", &out); }

void ExpectSameBesidesPictures(const json& now, const json& before) {
  EXPECT_EQ(now["tags"], before["tags"]);
  EXPECT_EQ(now["audio_md5"], before["audio_md5"]);
  EXPECT_EQ(now["structure"], before["structure"]);
  EXPECT_EQ(now["chunks"], before["chunks"]);
  EXPECT_EQ(now["sound"], true);
}

TEST(ContainerCorpus, EveryWriterTrackKeepsEverythingButThePicture) {
  const std::string missing = MissingTool();
  if (!missing.empty()) GTEST_SKIP() << "cannot write the corpus without " << missing;
  TempDir dir;
  std::string log;
  ASSERT_EQ(RunCommand(kScript + " make '" + dir.path() + "' 2>&1", &log), 0) << log;
  std::string sha;
  ASSERT_EQ(RunCommand("sha1sum '" + dir.file("cover.jpg") + "'", &sha), 0);
  sha = sha.substr(0, 40);
  std::istringstream names(ReadFile(dir.file("tracks.txt")));
  int tracks = 0, kept = 0;
  for (std::string name; std::getline(names, name);) {
    SCOPED_TRACE(name);
    ++tracks;
    const std::string track = dir.file(name);
    const bool mp4 = name.ends_with(".m4a");
    const json before = Report(track);
    ASSERT_TRUE(before.is_object());
    ASSERT_EQ(before["sound"], true);
    ASSERT_FALSE(before["audio_md5"].get<std::string>().empty());
    // MP4's covr image is a front cover without description, as is any of type 3 without one.
    bool frontThere = false;
    for (const json& p : before["pictures"]) frontThere |= mp4 || (p["type"] == 3 && p["desc"] == "");
    const std::string bytes = ReadFile(track);

    std::string out;
    ASSERT_EQ(Sleevo("attach '" + track + "' '" + dir.file("cover.jpg") + "'", out), 0) << out;
    const json attached = Report(track);
    ASSERT_TRUE(attached.is_object());
    ExpectSameBesidesPictures(attached, before);
    json pictures = before["pictures"];
    if (frontThere) {
      ++kept;
      EXPECT_NE(out.find("it was kept and nothing written"), std::string::npos) << out;
      EXPECT_TRUE(ReadFile(track) == bytes);
    } else {
      pictures.push_back({{"type", mp4 ? -1 : 3}, {"mime", "image/jpeg"}, {"desc", ""}, {"sha1", sha}});
    }
    EXPECT_EQ(attached["pictures"], pictures);

    ASSERT_EQ(Sleevo("detach '" + track + "'", out), 0) << out;
    const json detached = Report(track);
    ASSERT_TRUE(detached.is_object());
    ExpectSameBesidesPictures(detached, before);
    pictures.erase(0);
    EXPECT_EQ(detached["pictures"], pictures);
  }
  EXPECT_EQ(tracks, 19);
  EXPECT_EQ(kept, 3);  // metaflac's and opusenc's front covers, AtomicParsley's artwork
}

// An Ogg stream of FLAC is read but not written: refused by name, byte for byte untouched.
TEST(ContainerCorpus, OggFlacIsRefusedUntouched) {
  if (RunCommand("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "cannot write the track without ffmpeg (package ffmpeg)";
  TempDir dir;
  const std::string track = dir.file("t.oga"), cover = dir.write("c.jpg", "\xFF\xD8\xFF\xE0jpeg");
  std::string out;
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i sine=duration=1 -c:a flac -f ogg '" + track + "' 2>&1", &out), 0) << out;
  const std::string bytes = ReadFile(track);
  for (const std::string& command : {"attach '" + track + "' '" + cover + "'", "detach '" + track + "'"}) {
    EXPECT_EQ(Sleevo(command, out), 1) << out;
    EXPECT_NE(out.find("Cannot store a cover in Ogg FLAC tracks"), std::string::npos) << out;
    EXPECT_TRUE(ReadFile(track) == bytes);
  }
}

}  // namespace
