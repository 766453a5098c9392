#include <gtest/gtest.h>

#include "TagBytes.h"
#include "common/TestUtil.h"
#include "tags/WMAfile.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;
using sleevo::testing::TempDir;

namespace {

std::string U16(std::u16string_view s) { return AsfTextValue(s); }

TEST(WMAfile, DescriptiveFieldsFromBothObjects) {
  TempDir dir;
  TWMAfile wma;
  // The object that comes later in the header wins, names match without regard to case.
  std::string file = AsfFile({AsfStereo128(),
                              AsfContentDesc(u"CD title", u"CD author", u"(c)", u"  CD comment "),
                              AsfExtContentDesc({{u"wm/albumtitle", 0, U16(u"Record")},
                                                 {u" WM/Author", 0, U16(u"Ext author")},
                                                 {u"WM/TrackNumber", 3, LE(7, 4)},
                                                 {u"WM/Year", 0, U16(u"1999")},
                                                 {u"WM/Genre", 0, U16(u"Rock")},
                                                 {u"WM/Picture", 1, "\x01\x02\x03"s},
                                                 {u"WM/Duration", 4, LE(12345, 8)},
                                                 {u"IsVBR", 2, LE(1, 4)}})});
  ASSERT_TRUE(wma.ReadHeader(dir.write("a.wma", file)));
  ASSERT_TRUE(wma.Valid);
  EXPECT_EQ(wma.Title, u"CD title");
  EXPECT_EQ(wma.Artist, u"Ext author");
  EXPECT_EQ(wma.Album, u"Record");
  EXPECT_EQ(wma.Comment, u"CD comment");
  EXPECT_EQ(wma.Track, 7);
  EXPECT_EQ(wma.Year, u"1999");
  EXPECT_EQ(wma.Genre, u"Rock");
  EXPECT_EQ(wma.Channels, 2);
  EXPECT_EQ(wma.SampleRate, 44100);
  EXPECT_EQ(wma.BitRate, 128);
  EXPECT_EQ(wma.FileSize, static_cast<int32_t>(file.size()));
  EXPECT_DOUBLE_EQ(wma.Duration, file.size() * 8.0 / 128000);

  // The other order: the Content Description now overrides the extended one.
  ASSERT_TRUE(wma.ReadHeader(dir.write("b.wma", AsfFile({AsfExtContentDesc({{u"WM/AUTHOR", 0, U16(u"Ext")}}),
                                                         AsfContentDesc(u"", u"Plain"), AsfStereo128()}))));
  EXPECT_EQ(wma.Artist, u"Plain");
}

TEST(WMAfile, TrackNumbersAndLongTexts) {
  struct Case {
    AsfDescriptor track;
    int expected;
  } cases[] = {
      {{u"WM/TrackNumber", 3, LE(7, 4)}, 7},
      {{u"WM/TrackNumber", 0, U16(u"7")}, 7},
      {{u"WM/TrackNumber", 0, U16(u"7/12")}, 0},
      {{u"WM/TrackNumber", 3, LE(9, 6)}, 9},  // a number stored longer than 4 bytes
  };
  TempDir dir;
  TWMAfile wma;
  for (const auto& c : cases) {
    ASSERT_TRUE(wma.ReadHeader(dir.write("t.wma", AsfFile({AsfStereo128(),
        AsfExtContentDesc({c.track, {u"WM/AlbumTitle", 0, U16(u"After")}})}))));
    EXPECT_EQ(wma.Track, c.expected);
    EXPECT_EQ(wma.Album, u"After");  // the walk stayed in step
  }
  std::u16string longText(300, u'x');
  longText[249] = u'y';
  ASSERT_TRUE(wma.ReadHeader(dir.write("l.wma", AsfFile({AsfStereo128(), AsfContentDesc(longText, u"A"),
      AsfExtContentDesc({{u"WM/AlbumTitle", 0, U16(longText)}, {u"WM/Genre", 0, U16(u"G")}})}))));
  EXPECT_EQ(wma.Title.size(), 250u);
  EXPECT_EQ(wma.Title.back(), u'y');
  EXPECT_EQ(wma.Artist, u"A");
  EXPECT_EQ(wma.Album.size(), 250u);
  EXPECT_EQ(wma.Genre, u"G");
}

TEST(WMAfile, PlausibilityDecidesValid) {
  struct Case {
    uint32_t maxBitRate;
    uint16_t channels;
    uint32_t sampleRate, byteRate;
    bool valid;
  } cases[] = {
      {128000, 2, 44100, 16000, true},  {128000, 1, 8000, 1, true},   {320000, 2, 44100, 40000, true},
      {10000000, 2, 96000, 1250000, true},  // lossless at 96 kHz and 24 bits needs 4.6 Mbit/s
      {128000, 6, 44100, 16000, false}, {0, 2, 44100, 16000, false},  {10000001, 2, 44100, 16000, false},
      {128000, 2, 7999, 16000, false},  {128000, 2, 96001, 16000, false}, {128000, 2, 44100, 1250001, false},
  };
  TempDir dir;
  TWMAfile wma;
  for (const auto& c : cases) {
    std::string path = dir.write("p.wma", AsfFile({AsfFileProps(c.maxBitRate),
        AsfStreamProps(c.channels, c.sampleRate, c.byteRate), AsfContentDesc(u"T", u"Artist")}));
    ASSERT_TRUE(wma.ReadHeader(path));
    EXPECT_EQ(wma.Valid, c.valid) << c.maxBitRate << " " << c.channels << " " << c.sampleRate;
    EXPECT_EQ(wma.Artist, c.valid ? u"Artist" : u"");
  }
}

TEST(WMAfile, BrokenHeadersGiveAClearResult) {
  TempDir dir;
  TWMAfile wma;
  const std::string good = AsfFile({AsfStereo128(), AsfContentDesc(u"T", u"A")});
  // Not ASF at all: true, not valid.
  EXPECT_TRUE(wma.ReadHeader(dir.write("x.wma", MpegFrame())));
  EXPECT_FALSE(wma.Valid);
  // Missing, empty and cut files: false with the fields cleared.
  ASSERT_TRUE(wma.ReadHeader(dir.write("g.wma", good)));
  ASSERT_TRUE(wma.Valid);
  EXPECT_FALSE(wma.ReadHeader(dir.file("missing.wma")));
  EXPECT_FALSE(wma.Valid);
  EXPECT_EQ(wma.Artist, u"");
  EXPECT_FALSE(wma.ReadHeader(dir.write("e.wma", "")));
  EXPECT_FALSE(wma.ReadHeader(dir.write("c.wma", good.substr(0, 40))));

  // Object sizes of 0 or below the object header: the walk stops instead of spinning.
  for (uint64_t size : {0ull, 23ull}) {
    std::string zero = kAsfContentDesc + LE(size, 8);
    std::string file = kAsfHeader + LE(30, 8) + LE(0xFFFFFFFF, 4) + Bytes({1, 2}) + AsfStereo128() + zero;
    EXPECT_FALSE(wma.ReadHeader(dir.write("z.wma", file))) << size;
    EXPECT_FALSE(wma.Valid);
  }
  // A header that counts more objects than the file holds ends at the file's end.
  std::string many = kAsfHeader + LE(30, 8) + LE(1000000, 4) + Bytes({1, 2}) + AsfStereo128();
  EXPECT_FALSE(wma.ReadHeader(dir.write("m.wma", many)));

  // Lengths that point past their object: that object's later fields are lost, the walk goes on.
  std::string cd = AsfContentDesc(u"Title", u"Author");
  cd.replace(24 + 2, 2, LE(0xFFFF, 2));  // author length
  std::string ecd = AsfExtContentDesc({{u"WM/AlbumTitle", 0, U16(u"Al")}, {u"WM/Genre", 0, U16(u"G")}});
  ecd.replace(24 + 2, 2, LE(0x7FFF, 2));  // first name length
  ASSERT_TRUE(wma.ReadHeader(dir.write("d.wma", AsfFile({cd, ecd, AsfStereo128()}))));
  EXPECT_TRUE(wma.Valid);
  EXPECT_EQ(wma.Title, u"Title");
  EXPECT_EQ(wma.Artist, u"");
  EXPECT_EQ(wma.Album, u"");
  // An object whose size reaches past the file: only what is there is read.
  std::string big = AsfFileProps(128000);
  big.replace(16, 8, LE(0xFFFFFFF0ull, 8));
  EXPECT_TRUE(wma.ReadHeader(dir.write("b.wma", kAsfHeader + LE(30, 8) + LE(1, 4) + Bytes({1, 2}) + big)));
  EXPECT_FALSE(wma.Valid);
}

}  // namespace
