// Crafted tracks of every container the other-format reader walks: each read in a child under a
// memory cap, and it must end with the problem that names the bound it hit, within four times
// the file's size plus 50 MB, and leave the file as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildRun.h"
#include "HostileTracks.h"
#include "TestUtil.h"
#include "tags/OtherFormats.h"
#include "tags/WMAfile.h"

namespace sleevo {
namespace {

std::string Joined(const std::vector<std::string>& problems) {
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  return all;
}

TEST(HostileTracks, EachFloodEndsAtItsBoundWithinMemory) {
  testing::TempDir dir;
  int n = 0;
  for (const testing::hostile::TCase& c : testing::hostile::Cases()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.make();
    const std::string path = dir.write("t" + std::to_string(n++) + c.ext, bytes);
    const long long budget = 4LL * static_cast<long long>(bytes.size()) + (50LL << 20);
    const testing::ChildResult r = testing::RunInChild(
        [&] {
          const TOtherTags tags = ReadOtherTags(path, true);
          return Joined(tags.Problems);
        },
        budget);
    ASSERT_GE(r.peakGrowth, 0) << r.outcome;
    EXPECT_LT(r.peakGrowth, budget) << r.outcome;
    if (c.problem) {
      EXPECT_NE(r.outcome.find(c.problem), std::string::npos) << r.outcome;
    }
    EXPECT_TRUE(testing::ReadFile(path) == bytes) << "the track changed";
  }
}

// What the reader keeps of a flood is still read: the first values, the cut text, the pictures
// before the bound.
TEST(HostileTracks, WhatLiesBeforeTheBoundIsRead) {
  using namespace testing::hostile;
  testing::TempDir dir;
  const std::string png = "\x89PNG\r\n\x1A\n" + std::string(40, 'p');
  struct {
    const char* name;
    std::string bytes;
    std::string artist, album;
    size_t pictures;
    bool whole;
  } cases[] = {
      {"a.flac", Flac(FlacBlock(4, XiphComment({"ARTIST=" + std::string(100000, 'x'), "ALBUM=Al"})) +
                      FlacBlock(6, FlacPicture(3, "image/png", png), true)),
       std::string(65536, 'x'), "Al", 1, false},
      {"b.flac", Flac(Repeat(FlacBlock(6, FlacPicture(4, "image/png", png)), 5000)), "", "", 1024, false},
      {"c.opus", Opus(XiphComment({"ARTIST=One", "ARTIST=Two", "ALBUM=Op"})), "One/Two", "Op", 0, true},
      {"d.m4a", Mp4WithItems(Atom("\xA9" "ART", Data(1, "Mp")) + Atom("covr", Data(14, png) + Data(13, "\xFF\xD8\xFF"))) +
                    Repeat(Atom("free", ""), 200000),
       "Mp", "", 2, true},
      {"e.wv", ApeTagged("wvpk", ApeItem("Artist", std::string("A\0B", 3)) + ApeItem("Album", "Wv") +
                                     ApeItem("Cover Art (Front)", "f.png" + std::string(1, '\0') + png, true),
                         3),
       "A/B", "Wv", 1, true},
      {"f.wav", Wav(Repeat(Chunk("junk", "", false), 100) +
                    Chunk("id3 ", Id3(Id3Frame("TPE1", "\x03" "Wa") + Id3Frame("TALB", "\x03" "Wb")), false)),
       "Wa", "Wb", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TOtherTags tags = ReadOtherTags(dir.write(c.name, c.bytes), true);
    EXPECT_TRUE(tags.Valid);
    EXPECT_EQ(tags.Artist, c.artist);
    EXPECT_EQ(tags.Album, c.album);
    EXPECT_EQ(tags.Pictures.size(), c.pictures);
    EXPECT_EQ(tags.Whole, c.whole) << Joined(tags.Problems);
    if (c.pictures > 0 && tags.FrontIndex >= 0) {
      EXPECT_EQ(tags.FrontData, png);
    }
  }
}

// A FIFO or a device named as a track is refused at once, with the true reason, by every reader.
TEST(HostileTracks, FifosAndDevicesAreRefusedWithoutWaiting) {
  testing::TempDir dir;
  for (const char* name : {"x.flac", "x.wma", "x.m4a"}) {
    SCOPED_TRACE(name);
    const std::string fifo = dir.file(name), zero = dir.file(std::string("zero-") + name);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& path : {fifo, zero}) {
      const testing::ChildResult r = testing::RunInChild([&] {
        alarm(20);  // a blocked open ends the child, and the test fails, instead of hanging
        const TOtherTags tags = ReadOtherTags(path, true);
        TWMAfile wma;
        const bool wmaRead = wma.ReadHeader(path);
        return Joined(tags.Problems) + (wmaRead ? "wma read" : "wma refused");
      });
      EXPECT_EQ(r.outcome, "cannot open: not a regular file\nwma refused") << path;
    }
  }
}

}  // namespace
}  // namespace sleevo
