/*
 * Writes small files of MPEG frame headers and ID3v1 tags and checks what TJMp3::ReadInfo reports:
 * the ID3v1 fields, the frame header values and where the first frame sync lies. ReadInfo returns
 * 0 when it finds a sync and -1 when it finds none. A TJMp3 reused across reads keeps no values
 * from an earlier file. FindFrameSync is also called directly on an open FILE to check the offset
 * of the first sync.
 */
#include <gtest/gtest.h>

#include "TagBytes.h"
#include "common/TestUtil.h"
#include "support/sysutils.h"
#include "tags/JMp3.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;
using sleevo::testing::TempDir;

namespace {

// Trailing spaces or zeros are trimmed, and so is the leading space of " Song". Year text that is
// not all digits gives 0, "0042" gives 42, and genre bytes past the table (200, 255) give an empty
// name.
TEST(JMp3, Id3v1Fields) {
  struct Case {
    const char* name;
    std::string tag;
    const char *title, *artist, *album, *genre;
    int year, track;
  } cases[] = {
      {"space padded", Id3v1("Song", "Band", "Record", "1999", "note", 4, 17), "Song", "Band", "Record", "Rock", 1999, 4},
      {"zero padded", Id3v1(" Song", "Band", "Record", "2001", "", 0, 0, '\0'), "Song", "Band", "Record", "Blues", 2001, 0},
      {"no genre, bad year", Id3v1("a", "b", "c", "19x9", "", 1, 255), "a", "b", "c", "", 0, 1},
      {"winamp genres", Id3v1("a", "b", "c", "", "", 0, 140), "a", "b", "c", "Contemporary Ch?", 0, 0},
      {"last genre", Id3v1("a", "b", "c", "0042", "", 0, 147), "a", "b", "c", "Synthpop", 42, 0},
      {"unlisted genre", Id3v1("a", "b", "c", "", "", 0, 200), "a", "b", "c", "", 0, 0},
      {"latin1 text", Id3v1("Caf\xE9", "b", "c", "", "", 0, 0), "Café", "b", "c", "Blues", 0, 0},
      // What a writer left after the zero that ends a field is no part of it.
      {"bytes after the zero", Id3v1("Song\0old title"s, "Band\0 x"s, "LP\0Record"s, "", "", 0, 0), "Song", "Band", "LP",
       "Blues", 0, 0},
  };
  TempDir dir;
  TJMp3 mp3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(mp3.ReadInfo(dir.write("t.mp3", MpegFrame() + c.tag)), 0);
    EXPECT_TRUE(mp3.Tag.HasTag);
    EXPECT_EQ(mp3.Tag.Title, c.title);
    EXPECT_EQ(mp3.Tag.Artist, c.artist);
    EXPECT_EQ(mp3.Tag.Album, c.album);
    EXPECT_EQ(mp3.Tag.Genre, c.genre);
    EXPECT_EQ(mp3.Tag.Year, c.year);
    EXPECT_EQ(mp3.Tag.Track, c.track);
  }
  // Unlike the other fields, Comment keeps all 29 of its bytes, "x\0y" plus 26 zeros.
  ASSERT_EQ(mp3.ReadInfo(dir.write("t.mp3", MpegFrame() + Id3v1("t", "a", "b", "", "x\0y"s, 3, 1))), 0);
  EXPECT_EQ(mp3.Tag.Comment, "x\0y"s + std::string(26, '\0'));
  // The genre table holds 148 names, indexes 0 to 147, and entries are checked at two indexes.
  EXPECT_EQ(mp3.Genres.size(), 148u);
  EXPECT_EQ(mp3.Genres[136], "Christian Gangs");
  EXPECT_EQ(mp3.Genres[141], "Cristian Rock");
}

TEST(JMp3, WithoutSyncNothingIsRead) {
  TempDir dir;
  TJMp3 mp3;
  ASSERT_EQ(mp3.ReadInfo(dir.write("t.mp3", MpegFrame() + Id3v1("t", "a", "b", "", "", 0, 0))), 0);
  // An earlier read's values do not survive a file without sync, not even its ID3v1 tag.
  std::string noSync;
  for (int i = 0; i < 2500; ++i) noSync += "\xFF\xDF"s;  // 0xDF lacks one of the three bits
  // The three files are empty, 5000 bytes with no valid pair, and a file with an ID3v1 tag but no
  // sync. Each returns -1 and clears every field.
  for (std::string bytes : {""s, noSync, "\xFF\xDF\x00\xFF"s + Id3v1("t", "Artist", "b", "", "", 0, 0)}) {
    EXPECT_EQ(mp3.ReadInfo(dir.write("n.mp3", bytes)), -1);
    EXPECT_FALSE(mp3.Tag.HasTag);
    EXPECT_EQ(mp3.Tag.Artist, "");
    EXPECT_EQ(mp3.BitRate, 0);
    EXPECT_EQ(mp3.ChannelMode, "");
  }
  // A sync is found, but the last 128 bytes are not a tag, so HasTag is false.
  ASSERT_EQ(mp3.ReadInfo(dir.write("t.mp3", MpegFrame() + std::string(200, 'x'))), 0);
  EXPECT_FALSE(mp3.Tag.HasTag);
  EXPECT_EQ(mp3.Tag.Album, "");
  // A sync in a file too short for an ID3v1 tag.
  EXPECT_EQ(mp3.ReadInfo(dir.write("s.mp3", "\xFF\xFB"s)), 0);
  EXPECT_FALSE(mp3.Tag.HasTag);
  // A missing file throws EInOutError rather than returning -1.
  EXPECT_THROW(mp3.ReadInfo(dir.file("missing.mp3")), EInOutError);
}

TEST(JMp3, FrameHeaderValues) {
  struct Case {
    std::string header;
    double version;
    int layer, bitRate, sampleRate;
    bool isProtected;
    const char* mode;
  } cases[] = {
      {Bytes({0xFF, 0xFB, 0x90, 0x44}), 1, 3, 128, 44100, false, "Joint Stereo"},
      {Bytes({0xFF, 0xFA, 0x94, 0xC0}), 1, 3, 128, 48000, true, "Mono"},
      {Bytes({0xFF, 0xFD, 0xE8, 0x80}), 1, 2, 384, 32000, false, "Dual Channel"},
      {Bytes({0xFF, 0xFF, 0x10, 0x00}), 1, 1, 32, 44100, false, "Stereo"},
      {Bytes({0xFF, 0xF3, 0x90, 0x00}), 2, 3, 80, 22050, false, "Stereo"},
      {Bytes({0xFF, 0xF7, 0x94, 0x00}), 2, 1, 144, 24000, false, "Stereo"},
      {Bytes({0xFF, 0xE3, 0x58, 0x00}), 2.5, 3, 40, 8000, false, "Stereo"},
      {Bytes({0xFF, 0xEB, 0x0C, 0x00}), -1, 3, 0, -1, false, "Stereo"},
      {Bytes({0xFF, 0xF9, 0xF0, 0x00}), 1, 0, -1, 44100, false, "Stereo"},
  };
  TempDir dir;
  TJMp3 mp3;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.header));
    // The FF in the prefix is followed by 0x12, which is no sync, so the header is found at offset
    // 3.
    ASSERT_EQ(mp3.ReadInfo(dir.write("t.mp3", "\x12\xFF\x12"s + c.header + std::string(300, '\0'))), 0);
    // The last two cases expect -1 and 0 in some fields rather than a failed read, and ReadInfo
    // still returns 0 for them.
    EXPECT_EQ(mp3.MpegVersion, c.version);
    EXPECT_EQ(mp3.Layer, c.layer);
    EXPECT_EQ(mp3.BitRate, c.bitRate);
    EXPECT_EQ(mp3.SampleRate, c.sampleRate);
    EXPECT_EQ(mp3.Protected, c.isProtected);
    EXPECT_EQ(mp3.ChannelMode, c.mode);
  }
}

TEST(JMp3, SyncSearchFindsTheFirstPairAcrossBlocks) {
  TempDir dir;
  struct Case {
    size_t ffAt;
    const char* why;
  } cases[] = {{(1u << 20) - 1, "pair split over the 1 MB read blocks"},
               {(1u << 20), "pair at the start of the second block"},
               {3 * (1u << 20) + 17, "deep into the file"},
               {1, "right after the first byte"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string bytes(c.ffAt, '\x7F');
    // Each planted FF is followed by 0x7F, whose top bits are clear, so none of them starts a
    // sync.
    for (size_t i = 4096; i < bytes.size(); i += 4096) bytes[i] = '\xFF';  // 0xFF not followed by a sync byte
    bytes += "\xFF\xF3\x90\xC0"s + std::string(10, '\0');
    std::string path = dir.write("big.mp3", bytes);
    std::FILE* f = OpenFile(path, "rb");
    ASSERT_NE(f, nullptr);
    // The offset is that of the FF itself. For ffAt = 2^20 − 1 the pair spans two blocks and must
    // still be found.
    EXPECT_EQ(TJMp3::FindFrameSync(f), static_cast<int64_t>(c.ffAt));
    std::fclose(f);
    TJMp3 mp3;
    ASSERT_EQ(mp3.ReadInfo(path), 0);
    EXPECT_EQ(mp3.SampleRate, 22050);
    EXPECT_EQ(mp3.ChannelMode, "Mono");
  }
  // Any byte with the top three bits set completes the pair, 0xFF among them.
  std::string path = dir.write("ff.mp3", "\xFF\x1F\xFF\xDF\xFF\xFF\xE0"s);
  std::FILE* f = OpenFile(path, "rb");
  EXPECT_EQ(TJMp3::FindFrameSync(f), 4);
  std::fclose(f);
}

}  // namespace
