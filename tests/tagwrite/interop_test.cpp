// Tracks tagged by mutagen, changed by `sleevo attach` and `sleevo detach`, read back by mutagen
// and ffprobe: the picture is there with its exact bytes (then gone), every other text reads as
// before, and the audio and ID3v1 tag are byte-identical.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/TestUtil.h"

using nlohmann::json;
using sleevo::testing::RunCommand;
using sleevo::testing::TempDir;

namespace {

// Each command line puts this path inside single quotes, so a build directory with spaces still
// reaches the shell as one argument.
const std::string kSleevo = std::string(SLEEVO_BINARY_DIR) + "/sleevo";
// The script's path is quoted inside the constant, so callers only append a subcommand ("make" or
// "report") and its quoted arguments.
const std::string kScript = "/usr/bin/python3 '" SLEEVO_SOURCE_DIR "/tests/tagwrite/interop_tracks.py'";

// Parses the script's stdout with exceptions off, so bad output gives a discarded value rather
// than a throw; every caller therefore checks is_object() before indexing. EXPECT is used because
// ASSERT cannot return from a function that returns json.
json Report(const std::string& file) {
  std::string out;
  EXPECT_EQ(RunCommand(kScript + " report '" + file + "'", &out), 0) << out;
  return json::parse(out, nullptr, false);
}

// A failed ASSERT here only leaves this helper, so the test goes on and later checks fail as well.
// Stderr is merged so the tool's message appears with the failing arguments.
void Sleevo(const std::string& args) {
  std::string out;
  ASSERT_EQ(RunCommand("'" + kSleevo + "' " + args + " 2>&1", &out), 0) << args << "\n" << out;
}

// Each track goes through attach and then detach. The snapshot taken before attach is the
// reference both times, so the round trip has to restore every non-picture frame, the audio bytes
// and the ID3v1 tag.
TEST(TagWriteInterop, MutagenAndFfprobeReadWhatAttachAndDetachWrote) {
  TempDir dir;
  std::string log;
  ASSERT_EQ(RunCommand(kScript + " make '" + dir.path() + "' 2>&1", &log), 0) << log;
  // sha1sum prints the 40-hex-digit digest, then the file name; the substr keeps only the digest,
  // which is compared with the report's sha1 of the stored picture.
  std::string sha;
  ASSERT_EQ(RunCommand("sha1sum '" + dir.file("cover.jpg") + "'", &sha), 0);
  sha = sha.substr(0, 40);

  for (const char* name : {"v23.mp3", "v24.mp3"}) {
    SCOPED_TRACE(name);
    const std::string track = dir.file(name);
    const json before = Report(track);
    ASSERT_TRUE(before.is_object());
    // These are copied out before the track is changed, since both attach and detach are checked
    // against them.
    const json expectFrames = before["frames"];
    const json expectProbe = before["ffprobe_tags"];

    Sleevo("attach '" + track + "' '" + dir.file("cover.jpg") + "'");
    const json attached = Report(track);
    ASSERT_TRUE(attached.is_object());
    EXPECT_EQ(attached["version"], before["version"]);
    // Exactly one picture is expected, with type 3 (front cover), an empty description and the
    // cover's exact bytes.
    EXPECT_EQ(attached["pictures"],
              json::array({{{"type", 3}, {"mime", "image/jpeg"}, {"desc", ""}, {"sha1", sha}}}));
    EXPECT_EQ(attached["frames"], expectFrames);
    EXPECT_EQ(attached["audio_sha1"], before["audio_sha1"]);
    EXPECT_EQ(attached["id3v1"], before["id3v1"]);
    EXPECT_EQ(attached["ffprobe_tags"], expectProbe);
    // ffprobe shows the picture as an attached JPEG stream beside the audio.
    json streams = before["ffprobe_streams"];
    // The expected streams are the old list plus one mjpeg stream, whose duration is copied from
    // the first audio stream.
    streams.push_back({{"codec_name", "mjpeg"}, {"duration", before["ffprobe_streams"][0]["duration"]}});
    EXPECT_EQ(attached["ffprobe_streams"], streams);

    // Detach must leave no picture and give back the reports taken before attach, ffprobe's stream
    // list included.
    Sleevo("detach '" + track + "'");
    const json detached = Report(track);
    ASSERT_TRUE(detached.is_object());
    EXPECT_EQ(detached["pictures"], json::array());
    EXPECT_EQ(detached["frames"], expectFrames);
    EXPECT_EQ(detached["audio_sha1"], before["audio_sha1"]);
    EXPECT_EQ(detached["id3v1"], before["id3v1"]);
    EXPECT_EQ(detached["ffprobe_tags"], expectProbe);
    EXPECT_EQ(detached["ffprobe_streams"], before["ffprobe_streams"]);
  }
}

// What the tag's fields do not show by themselves comes through attach and detach as mutagen
// reads it: every value of a multi-value ID3v2.4 frame, and ID3v2.2 pictures byte for byte.
TEST(TagWriteInterop, MultipleValuesAndId3v22PicturesSurvive) {
  TempDir dir;
  std::string log;
  ASSERT_EQ(RunCommand(kScript + " make '" + dir.path() + "' 2>&1", &log), 0) << log;
  // The first track holds multi-value ID3v2.4 frames and the second ID3v2.2 pictures; either may
  // already hold pictures, so counts are checked relative to the snapshot.
  for (const char* name : {"multi24.mp3", "v22.mp3"}) {
    SCOPED_TRACE(name);
    const std::string track = dir.file(name);
    const json before = Report(track);
    ASSERT_TRUE(before.is_object());
    Sleevo("attach '" + track + "' '" + dir.file("cover.jpg") + "'");
    const json attached = Report(track);
    ASSERT_TRUE(attached.is_object());
    EXPECT_EQ(attached["version"], before["version"]);
    EXPECT_EQ(attached["frames"], before["frames"]);
    EXPECT_EQ(attached["audio_sha1"], before["audio_sha1"]);
    // The new picture must come last, with the earlier pictures unchanged and in their old order.
    json pictures = before["pictures"];
    ASSERT_EQ(attached["pictures"].size(), pictures.size() + 1);
    json added = attached["pictures"].back();
    EXPECT_EQ(added["type"], 3);
    // An ID3v2.2 PIC frame stores a three-letter image format, so mutagen reports "JPG" there
    // instead of a MIME type.
    EXPECT_EQ(added["mime"], std::string(name) == "v22.mp3" ? "JPG" : "image/jpeg");
    pictures.push_back(added);
    EXPECT_EQ(attached["pictures"], pictures);

    Sleevo("detach '" + track + "'");
    const json detached = Report(track);
    ASSERT_TRUE(detached.is_object());
    EXPECT_EQ(detached["frames"], before["frames"]);
    // Detach takes out the first picture, not the one just attached. With no earlier pictures,
    // that first picture is the attached one.
    pictures.erase(0);
    EXPECT_EQ(detached["pictures"], pictures);
    EXPECT_EQ(detached["audio_sha1"], before["audio_sha1"]);
  }
  // A tag of a version nobody knows is refused and left byte for byte.
  const std::string v25 = dir.write("v25.mp3", std::string("ID3\x05\0\0\x7F\x7F\x7F\x7F", 10) + std::string(500, 'a'));
  // The header's size bytes 7F 7F 7F 7F read as synchsafe give 2^28-1 bytes, far past this
  // 510-byte file. Both commands must exit with 1, give the version as the reason and leave every
  // byte in place.
  for (const std::string& command : {"attach '" + v25 + "' '" + dir.file("cover.jpg") + "'", "detach '" + v25 + "'"}) {
    std::string out;
    EXPECT_EQ(RunCommand("'" + kSleevo + "' " + command + " 2>&1", &out), 1) << out;
    EXPECT_NE(out.find("Cannot rewrite tag: version 2.5 is unknown"), std::string::npos) << out;
    EXPECT_EQ(sleevo::testing::ReadFile(v25), std::string("ID3\x05\0\0\x7F\x7F\x7F\x7F", 10) + std::string(500, 'a'));
  }
}

// Covers a missing picture, a detach with nothing to remove (status 0, with a message), a
// read-only track, and then the same attach succeeding once write permission is back.
TEST(TagWriteInterop, CommandsReportFailures) {
  TempDir dir;
  // The tenth byte is the literal's terminating NUL, so the header gives an ID3v2.4 tag of size
  // zero followed by 100 bytes.
  const std::string track = dir.write("t.mp3", std::string("ID3\x04\0\0\0\0\0", 10) + std::string(100, 'a'));
  std::string out;
  EXPECT_NE(RunCommand("'" + kSleevo + "' attach '" + track + "' '" + dir.file("missing.jpg") + "' 2>&1", &out), 0);
  EXPECT_NE(out.find("missing.jpg"), std::string::npos) << out;
  EXPECT_EQ(RunCommand("'" + kSleevo + "' detach '" + track + "' 2>&1", &out), 0);
  EXPECT_NE(out.find("holds no picture"), std::string::npos) << out;
  const std::string picture = dir.write("p.png", "\x89PNG\r\n\x1A\nDATA");
  ASSERT_EQ(RunCommand("chmod 444 '" + track + "'"), 0);
  EXPECT_NE(RunCommand("'" + kSleevo + "' attach '" + track + "' '" + picture + "' 2>&1", &out), 0);
  EXPECT_NE(out.find("Cannot open file \"" + track + "\""), std::string::npos) << out;
  ASSERT_EQ(RunCommand("chmod 644 '" + track + "'"), 0);
  // The output names the stored type, which comes from the PNG bytes.
  EXPECT_EQ(RunCommand("'" + kSleevo + "' attach '" + track + "' '" + picture + "' 2>&1", &out), 0);
  EXPECT_NE(out.find("image/png"), std::string::npos) << out;
}

// The checks of the cover window's attach: a track of a format written here by its name (and
// then its stream by its walk), a JPEG or PNG picture by its bytes; anything else is refused with
// status 1 and nothing written.
TEST(TagWriteInterop, AttachRefusesWhatIsNoTrackOrNoPicture) {
  TempDir dir;
  const std::string jpeg = dir.write("cover.jpg", "\xFF\xD8\xFF\xE0jpeg");
  const std::string png = dir.write("cover.png", "\x89PNG\r\n\x1A\npng");
  const std::string text = dir.write("notes.txt", "just some notes\n");
  const std::string textAsJpeg = dir.write("notes.jpg", "just some notes\n");
  // The same bytes are written under every name, so cases differ only in the track's name and the
  // picture.
  const std::string mp3Bytes = std::string("\xFF\xFB\x90\x44", 4) + std::string(400, 'a');
  struct Case { const char* track; std::string picture; const char* message; } cases[] = {
      {"notes.txt", jpeg, "You can attach cover only to mp3 file!"},
      {"track.wma", jpeg, "You can attach cover only to mp3 file!"},
      {"track.flac", jpeg, "no FLAC stream could be read"},
      {"track.ogg", png, "no Ogg Vorbis stream could be read"},
      {"track", jpeg, "You can attach cover only to mp3 file!"},
      {"track.mp3", text, "is neither a JPEG nor a PNG picture"},
      {"track.mp3", textAsJpeg, "is neither a JPEG nor a PNG picture"},
      {"track.mp3", jpeg, nullptr},
      {"TRACK.MP3", png, nullptr},
  };
  // The .flac and .ogg cases pass the name check but hold no such stream. "TRACK.MP3" shows the
  // name is matched regardless of case, and notes.jpg shows the picture is judged by its bytes,
  // not its name.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.track) + " " + c.picture);
    // Writing under the case's name replaces any file a previous case left there.
    const std::string track = dir.write(c.track, mp3Bytes);
    std::string out;
    const int status = RunCommand("'" + kSleevo + "' attach '" + track + "' '" + c.picture + "' 2>&1", &out);
    if (c.message) {
      EXPECT_EQ(status, 1) << out;
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      // A refusal must leave the track byte for byte.
      EXPECT_EQ(sleevo::testing::ReadFile(track), mp3Bytes);
    } else {
      EXPECT_EQ(status, 0) << out;
      // A successful attach puts an ID3v2 tag at the front of the bare track.
      EXPECT_EQ(sleevo::testing::ReadFile(track).substr(0, 3), "ID3");
    }
  }
}

}  // namespace

namespace {

// The stored type is the picture's own, whatever its file is called; detach refuses what attach
// refuses, and leaves it byte for byte.
TEST(TagWriteInterop, TypeComesFromThePictureAndDetachRefusesOtherFiles) {
  TempDir dir;
  const std::string mp3Bytes = std::string("\xFF\xFB\x90\x44", 4) + std::string(400, 'a');
  // Each name suggests the other format or none; the expected MIME type follows the bytes alone.
  struct Case { const char* name; std::string bytes; const char* mime; } cases[] = {
      {"jpeg.png", "\xFF\xD8\xFF\xE0jpeg", "image/jpeg"},
      {"png.jpg", "\x89PNG\r\n\x1A\npng", "image/png"},
      {"noextension", "\xFF\xD8\xFF\xDBjpeg", "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The track is written fresh for each case, so it holds exactly one APIC frame afterwards.
    const std::string track = dir.write("t.mp3", mp3Bytes);
    Sleevo("attach '" + track + "' '" + dir.write(c.name, c.bytes) + "'");
    std::string mime;
    // The one-liner prints the MIME type of every APIC frame, joined by commas and followed by a
    // newline.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c 'import sys; from mutagen import id3; "
                         "print(\",\".join(f.mime for f in id3.ID3(sys.argv[1]).getall(\"APIC\")))' '" + track + "'",
                         &mime), 0) << mime;
    EXPECT_EQ(mime, std::string(c.mime) + "\n");
  }
  struct Refusal { const char* name; const char* message; } refusals[] = {
      {"t.flac", "no FLAC stream could be read"},
      {"t.ape", "You can attach cover only to mp3 file!"},
  };
  // Detach applies attach's checks: the .flac file is refused because its bytes hold no FLAC
  // stream, and .ape by its name. Both keep their bytes.
  for (const auto& r : refusals) {
    const std::string other = dir.write(r.name, mp3Bytes);
    std::string out;
    EXPECT_EQ(RunCommand("'" + kSleevo + "' detach '" + other + "' 2>&1", &out), 1) << out;
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(sleevo::testing::ReadFile(other), mp3Bytes);
  }
}

}  // namespace
