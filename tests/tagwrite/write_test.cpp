// The rewrite of a track's tag: sizes and padding, in place or through a copy, the version and
// frame headers written, the checks and duplicates, unsynchronisation, Unicode text kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "TagWriteUtil.h"
#include "tags/ID3v2Writer.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;
using sleevo::testing::ReadFile;
using sleevo::testing::TempDir;
using tagwrite::Audio;
using tagwrite::CountingLayer;
using tagwrite::Picture;

namespace {

// Reads the 28-bit size from header bytes 6 to 9, seven bits per byte, so the result excludes the
// 10-byte header. For example, bytes 00 00 0F 76 give 15 << 7 | 0x76 = 2038, which is a 2048-byte
// tag.
uint32_t SizeField(const std::string& file) {
  return uint32_t(file[6] & 0x7F) << 21 | uint32_t(file[7] & 0x7F) << 14 | uint32_t(file[8] & 0x7F) << 7 |
         uint32_t(file[9] & 0x7F);
}

// A tag of exactly `total` bytes: the body, then zero padding.
std::string PaddedTag(int major, const std::string& body, uint32_t total, uint8_t flags = 0) {
  // Tag adds the 10-byte header, so the body and padding take total - 10 bytes. A body longer than
  // that would be cut short, so every caller picks a total above its body.
  std::string padded = body;
  padded.resize(total - 10, '\0');
  return Tag(major, padded, flags);
}

// Each name comes in the tag's own version, so an ID3v2.2 tag yields three-letter ids such as
// "TT2".
std::vector<std::string> FrameNames(const TID3v2& tag) {
  std::vector<std::string> names;
  for (const auto& f : tag.Frames()) names.push_back(f->FrameName(tag.Version()));
  return names;
}

// If the new size is strictly below the old total, the old total is kept (4096/3000, 8192/8191).
// An equal size still grows (4096/4096 gives 8192). With no old tag, one byte gives 4096. Every
// expected total here is a multiple of 4096.
TEST(TagWriteSizes, GrowthRule) {
  struct Case { uint32_t oldSize, newSize, total; } cases[] = {
      {0, 30034, 32768}, {4096, 3000, 4096}, {4096, 4096, 8192}, {4096, 5000, 8192},
      {2048, 10000, 12288},  // the growth value is raised four times before it passes 10000
      {0, 1, 4096},          {8192, 8191, 8192},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RewrittenTagSize(c.oldSize, c.newSize), c.total) << c.oldSize << " " << c.newSize;
}

// The worked sizes end to end: the track holds an old tag (or none) and a picture is attached
// whose frame brings the new tag to the given size.
TEST(TagWriteSizes, WorkedSizesOnDisk) {
  // The padding is total - newSize (32768 - 30034 = 2734). The copy flag is set exactly where the
  // total differs from the old total, that is, where the audio has to move.
  struct Case { uint32_t oldTotal, newSize, padding, total; bool copied; } cases[] = {
      {0, 30034, 2734, 32768, true},
      {4096, 3000, 1096, 4096, false},
      {4096, 4096, 4096, 8192, true},
      {4096, 5000, 3192, 8192, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.oldTotal) + " " + std::to_string(c.newSize));
    TempDir dir;
    // This builds a 110-byte frame: a 4-byte id, a synchsafe size of 100, two flag bytes and 100
    // bytes of data. That 110 is the old frame the size arithmetic below subtracts.
    const std::string old = "XYZ1" + Synchsafe(100) + std::string(2, '\0') + std::string(100, 'o');
    const std::string head = c.oldTotal ? PaddedTag(4, old, c.oldTotal) : "";
    const std::string audio = Audio(20000);
    const std::string track = dir.write("t.mp3", head + audio);
    // Header 10, the old frame 110 when there was a tag, picture frame 10 + 1 + 11 + 1 + 1.
    const size_t picture = c.newSize - 10 - (c.oldTotal ? 110 : 0) - 24;
    // The layer counts file exchanges and bytes written, which lets the checks tell an in-place
    // rewrite from a rewrite through a copy.
    CountingLayer layer;
    tagwrite::AttachPicture(track, Picture(picture), layer);

    const std::string file = ReadFile(track);
    // The audio must follow the new tag unchanged, whether it was moved by a copy or left in
    // place.
    ASSERT_EQ(file.size(), c.total + audio.size());
    EXPECT_EQ(file.substr(c.total), audio);
    EXPECT_EQ(SizeField(file), c.total - 10);
    // The zero padding starts exactly at the new size and runs to the end of the tag.
    EXPECT_EQ(file.substr(c.newSize, c.padding), std::string(c.padding, '\0'));
    EXPECT_NE(file[c.newSize - 1], '\0');  // the picture ends where the padding starts
    EXPECT_EQ(layer.replaces, c.copied ? 1 : 0);
    // In place, only the tag region is written and the audio bytes are never touched.
    if (!c.copied) {
      EXPECT_EQ(layer.written, int64_t(c.total));  // only the tag region
    }
    if (!c.oldTotal) {
      // A new tag is ID3v2.4, revision 0, with no header flags.
      EXPECT_EQ(file.substr(0, 6), std::string("ID3\x04\x00\x00", 6));
      EXPECT_EQ(file.substr(10, 10), "APIC" + Synchsafe(30014) + std::string(2, '\0'));
      // This is encoding byte 0, the MIME type with its terminator, picture type 3 (front cover)
      // and an empty description.
      EXPECT_EQ(file.substr(20, 14), std::string("\0image/jpeg\0\x03\0", 14));
      EXPECT_EQ(file.substr(34, 30000), Picture(30000));
    }
  }
}

TEST(TagWrite, KeepsVersionAndOrderAppendsPictureLast) {
  for (int major : {2, 3, 4}) {
    SCOPED_TRACE(major);
    TempDir dir;
    const bool v2 = major == 2;
    // The slash in "A/B" makes the lead artist read back as two entries.
    const std::string body = Frame(major, v2 ? "TT2" : "TIT2", Text(0, "Song")) +
                             Frame(major, v2 ? "TP1" : "TPE1", Text(0, "A/B")) +
                             Frame(major, v2 ? "TAL" : "TALB", Text(0, "Record"));
    const std::string track = dir.write("t.mp3", PaddedTag(major, body, 2048) + Audio(3000));
    tagwrite::AttachPicture(track, Picture(5000));
    const std::string file = ReadFile(track);
    // Byte 3 of the header is the major version, which the rewrite must keep.
    EXPECT_EQ(file[3], char(major));
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    if (v2) {
      EXPECT_EQ(FrameNames(tag), (std::vector<std::string>{"TT2", "TP1", "TAL", "PIC"}));
      // An ID3v2.2 picture frame carries a three-letter image format in place of a MIME type.
      const std::string pic = Frame22("PIC", std::string("\0JPG\x03\0", 6) + Picture(5000));
      EXPECT_NE(file.find(pic), std::string::npos);  // 6-byte frame header, image format "JPG"
    } else {
      EXPECT_EQ(FrameNames(tag), (std::vector<std::string>{"TIT2", "TPE1", "TALB", "APIC"}));
    }
    EXPECT_EQ(tag.Texts.LeadArtist(), (std::vector<std::string>{"A", "B"}));
    TID3Frame* f;
    ASSERT_TRUE(tag.FindFrame(TID3FrameID::fiPicture, f));
    EXPECT_EQ(static_cast<TID3PictureFrame*>(f)->Data, Picture(5000));
  }
}

// The stored picture is a front cover, so attaching another front cover must leave the tag as it
// was.
TEST(TagWrite, DuplicateFrontCoverKeepsTheOldPicture) {
  TempDir dir;
  const std::string old = Frame24("APIC", std::string("\0image/jpeg\0\x03\0", 14) + "OLD");
  const std::string track = dir.write("t.mp3", PaddedTag(4, old, 2048) + Audio(100));
  tagwrite::AttachPicture(track, Picture(100));
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  ASSERT_EQ(tag.Frames().size(), 1u);
  EXPECT_EQ(static_cast<TID3PictureFrame&>(*tag.Frames()[0]).Data, "OLD");
  // A back cover is no duplicate of a front cover.
  tagwrite::AttachPicture(track, Picture(100), SystemFileLayer(), ptCoverBack);
  // Deactivating and then activating again makes the object read the file once more.
  tag.SetActive(false);
  tag.SetActive(true);
  EXPECT_EQ(tag.Frames().size(), 2u);
}

TEST(TagWrite, DetachRemovesTheFirstPictureWhateverItsType) {
  TempDir dir;
  // The back cover comes first. The first pass removes it and leaves "FRONT"; the second removes
  // the front cover and leaves no frames.
  const std::string body = Frame23("APIC", std::string("\0image/jpeg\0\x04\0", 14) + "BACK") +
                           Frame23("APIC", std::string("\0image/jpeg\0\x03\0", 14) + "FRONT");
  const std::string audio = Audio(500);
  const std::string track = dir.write("t.mp3", PaddedTag(3, body, 2048) + audio);
  for (const char* left : {"FRONT", ""}) {
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    TID3Frame* f;
    ASSERT_TRUE(tag.FindFrame(TID3FrameID::fiPicture, f));
    // FindFrame returns the first picture frame whatever its picture type.
    tag.DetachFrame(f);
    // Empty frames are dropped before the write, so a detached frame does not come back as an
    // empty one.
    tag.DropEmptyFrames();
    tag.WriteTag();
    tag.SetActive(false);
    tag.SetActive(true);
    const std::string file = ReadFile(track);
    EXPECT_EQ(file.size(), 2048 + audio.size());  // rewritten in place, the file keeps its size
    EXPECT_EQ(file.substr(2048), audio);
    if (*left) {
      ASSERT_TRUE(tag.FindFrame(TID3FrameID::fiPicture, f));
      EXPECT_EQ(static_cast<TID3PictureFrame*>(f)->Data, left);
    } else {
      // The only frame gone: a header and padding.
      EXPECT_TRUE(tag.Frames().empty());
      // With no frames left, the size field still covers the whole 2048-byte tag less its header,
      // and all of it is zero padding.
      EXPECT_EQ(SizeField(file), 2038u);
      EXPECT_EQ(file.substr(10, 2038), std::string(2038, '\0'));
    }
  }
}

// Frames the command did not add come back byte for byte in every version: frames of the other
// generation, duplicates, empty frames, text in any encoding, values the checks would correct.
TEST(TagWrite, FramesReadAreWrittenBackAsTheyWere) {
  // The last character lies outside the Basic Multilingual Plane, so its UTF-16 forms need a
  // surrogate pair.
  const std::u16string wide = u"Bj\u00F6rk \u2605 \u6771\u4EAC \U0001F3B5";
  // The bodies mix frames of the other version (TDRC in ID3v2.3, TYER in ID3v2.4), duplicates and
  // values such as "5 of 12" that ValidateFrames would clear. All of them must survive untouched.
  struct Case { int major; std::string body; } cases[] = {
      {3, Frame23("TDRC", Text(0, "2001")) + Frame23("TYER", Text(0, "2002")) + Frame23("TSOP", Text(0, "Band, The")) +
              Frame23("TBPM", Text(0, "128 BPM")) + Frame23("TLAN", Text(0, "English")) +
              Frame23("TRCK", Text(0, "5 of 12")) + Frame23("TPE1", Text(1, Utf16LE(wide) + std::string(2, '\0'))) +
              Frame23("TPE1", Text(1, Utf16BE(wide))) + Frame23("TIT2", Text(0, "")) +
              Frame23("POPM", "a@b\0\x80"s) + Frame23("COMM", Text(0, "   d\0t"s))},
      {4, Frame24("TYER", Text(0, "2001")) + Frame24("TDRC", Text(0, "sometime")) + Frame24("TDRC", Text(0, "2001")) +
              Frame24("TPE1", Text(2, Utf16BE(wide, false))) + Frame24("TPE1", Text(3, sleevo::Utf16ToUtf8(wide))) +
              Frame24("TXXX", Text(3, "key\0one\0two"s)) + Frame24("TCON", Text(0, "(17)Rock")) +
              Frame24("XYZ1", "raw", 0x60, 0x40)},
      {2, Frame22("TYE", Text(0, "1999")) + Frame22("TP1", Text(1, Utf16LE(wide))) + Frame22("TP1", Text(0, "A/B"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major);
    TempDir dir;
    const std::string audio = Audio(100);
    const std::string track = dir.write("t.mp3", PaddedTag(c.major, c.body, 1024) + audio);
    tagwrite::AttachPicture(track, Picture(3000));
    std::string file = ReadFile(track);
    // The bytes read must be written back at the same place, and the new picture frame follows
    // them directly.
    EXPECT_EQ(file.substr(10, c.body.size()), c.body);
    EXPECT_EQ(file.substr(10 + c.body.size(), c.major == 2 ? 3 : 4), c.major == 2 ? "PIC" : "APIC");
    EXPECT_EQ(file.substr(file.size() - audio.size()), audio);
    tagwrite::DetachPicture(track);
    file = ReadFile(track);
    // After the picture is detached, padding begins right after the original body.
    EXPECT_EQ(file.substr(10, c.body.size() + 1), c.body + '\0');
  }
}

TEST(TagWrite, ChecksCorrectWhatTheyDefine) {
  TempDir dir;
  const std::string track = dir.write("t.mp3", Audio(100));
  // Track numbers keep only a number or "n/m"; any other form is cleared. A time of 2400, or one
  // with three digits, becomes 0000. An impossible day-month date becomes 0101. Each language
  // triplet is lowercased, or becomes XXX if it is not letters. An album frame is left alone.
  struct Case { TID3FrameID kind; const char* in; const char* out; } texts[] = {
      {TID3FrameID::fiTrackNum, "5 of 12", ""}, {TID3FrameID::fiTrackNum, "05", "05"},
      {TID3FrameID::fiTrackNum, "5/12", "5/12"}, {TID3FrameID::fiTrackNum, "/12", ""},
      {TID3FrameID::fiTrackNum, "5/", ""},      {TID3FrameID::fiPartInSet, "1/2/3", ""},
      {TID3FrameID::fiTime, "2359", "2359"},    {TID3FrameID::fiTime, "2400", "0000"},
      {TID3FrameID::fiTime, "930", "0000"},     {TID3FrameID::fiDate, "3112", "3112"},
      {TID3FrameID::fiDate, "0012", "0101"},    {TID3FrameID::fiDate, "3213", "0101"},
      {TID3FrameID::fiLanguage, "ENGxx1fre", "engXXXfre"},
      {TID3FrameID::fiAlbum, "5 of 12", "5 of 12"},
  };
  for (const auto& c : texts) {
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    // AppendFrame creates a frame of the requested kind and returns it. The cast relies on these
    // kinds being text frames.
    auto* f = static_cast<TID3CustomTextFrame*>(tag.AppendFrame(c.kind));
    f->SetText(c.in);
    // ValidateFrames corrects the frames in place, so the same pointers show the result.
    tag.ValidateFrames();
    EXPECT_EQ(f->GetText(), c.out) << c.in;
  }
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  auto* artists = static_cast<TID3SimpleListFrame*>(tag.AppendFrame(TID3FrameID::fiLeadArtist));
  // A slash inside an item would split it on reading, so the checks remove it ("AC/DC" becomes
  // "ACDC").
  artists->Items = {"AC/DC", "B"};
  auto* comm = static_cast<TID3ContentFrame*>(tag.AppendFrame(TID3FrameID::fiComment));
  comm->Language = "ENG";
  comm->Text = "x";
  auto* lyrics = static_cast<TID3ContentFrame*>(tag.AppendFrame(TID3FrameID::fiUnsyncedLyrics));
  lyrics->Language = "q1!";
  lyrics->Text = "y";
  auto* year = static_cast<TID3NumberFrame*>(tag.AppendFrame(TID3FrameID::fiYear));
  // A year of 10000 does not fit four digits and is reset to 0.
  year->Value = 10000;
  auto* pic = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
  pic->Description = std::string(63, 'd') + "\xC3\xA9" + "overflow";  // 64 characters, then more
  tag.ValidateFrames();
  EXPECT_EQ(artists->Items, (std::vector<std::string>{"ACDC", "B"}));
  EXPECT_EQ(comm->Language, "eng");
  EXPECT_EQ(lyrics->Language, "XXX");
  EXPECT_EQ(year->Value, 0u);
  // The description is cut after 64 characters, not bytes, so the two-byte é at position 64 stays
  // whole.
  EXPECT_EQ(pic->Description, std::string(63, 'd') + "\xC3\xA9");
}

TEST(TagWrite, UnsynchronisedTagStaysUnsynchronised) {
  TempDir dir;
  // Header flag 0x80 marks the ID3v2.3 tag as unsynchronised.
  const std::string track = dir.write("t.mp3", PaddedTag(3, Frame23("TALB", Text(0, "A")), 1024, 0x80) + Audio(100));
  const std::string data = std::string("\xFF\xD8") + "\xFF\xE0" + "x\xFF";
  tagwrite::AttachPicture(track, data);
  const std::string file = ReadFile(track);
  // The unsynchronisation flag must still be set after the rewrite.
  EXPECT_EQ(uint8_t(file[5]), 0x80);
  // FF D8 needs nothing; FF E0 does.
  EXPECT_NE(file.find(std::string("\xFF\xD8\xFF\x00\xE0x\xFF", 7)), std::string::npos);
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  TID3Frame* f;
  ASSERT_TRUE(tag.FindFrame(TID3FrameID::fiPicture, f));
  // Reading undoes the unsynchronisation, so the picture comes back byte for byte.
  EXPECT_EQ(static_cast<TID3PictureFrame*>(f)->Data, data);
}

TEST(TagWrite, FooterIsNotWrittenAndTheOldOneStaysBehind) {
  TempDir dir;
  // The footer repeats the header under "3DI". Its size 1014 is the 1024-byte tag less its header.
  const std::string footer = std::string("3DI\x04\x00\x10", 6) + Synchsafe(1014);
  const std::string audio = Audio(300);
  const std::string track =
      dir.write("t.mp3", PaddedTag(4, Frame24("TALB", Text(0, "Album")), 1024, 0x10) + footer + audio);
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  // WriteTag is called with no frame changed, so only the footer handling differs from what was
  // read.
  tag.WriteTag();
  const std::string file = ReadFile(track);
  // The rewritten header has its footer flag cleared, and the old footer stays behind it, in front
  // of the audio.
  EXPECT_EQ(file[5], 0);
  EXPECT_EQ(file.substr(1024), footer + audio);
}

// Frame headers of each version come back as read, flags and added fields included; a frame
// unsynchronised on its own stays as it was stored.
TEST(TagWrite, FrameHeadersPerVersion) {
  TempDir dir;
  const std::string big(200, 'b');
  // The frames carry header flags and the fields those flags announce: a group byte, a data length
  // or a decompressed size. The rewrite must reproduce each one at offset 10 without
  // reinterpreting it.
  const std::string cases[][2] = {
      {"4", Frame24("XYZ1", "\x07" + Synchsafe(200) + big, 0x40, 0x41)},
      {"4", Frame24("XYZ2", Synchsafe(9) + std::string("\xFF\x00\xE0z", 4), 0, 0x03)},
      {"4", Frame24("XYZ2", std::string("\xFF\xE0\xFF", 3), 0, 0x02)},
      {"3", Frame23("XYZ1", "\x09" + big, 0x20, 0x20)},
      {"3", Frame23("XYZ1", BE(900, 4) + "\x78\x9Czlib"s, 0xE0, 0x80)},
  };
  for (const auto& [major, frame] : cases) {
    // The version digit is turned into a number by subtracting '0'.
    const std::string track = dir.write("t.mp3", PaddedTag(major[0] - '0', frame, 2048) + Audio(10));
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    ASSERT_EQ(tag.Frames().size(), 1u);
    tag.WriteTag();
    EXPECT_EQ(ReadFile(track).substr(10, frame.size()), frame) << major;
  }
}

// ID3v2.4 unsynchronises frame by frame: a picture stored with FF 00 inside reads whole with the
// frame after it, and a picture attached to such a tag is unsynchronised on its own, its length
// field giving the plain size.
TEST(TagWrite, Id3v24UnsynchronisationIsPerFrame) {
  TempDir dir;
  const std::string data = "\xFF\xD8\xFF\x00\x01\xFF\xE0z"s;  // stored: FF 00 D8 FF 00 00 01 FF 00 E0 z
  // The whole frame content is unsynchronised, and the frame's format flags 0x03 mark it as
  // unsynchronised with a data length field.
  const std::string stored = ApplyUnsynchronisation("\0image/jpeg\0\x04\0"s + data);
  const std::string body = Frame24("APIC", Synchsafe(uint32_t(stored.size())) + stored, 0, 0x03) +
                           Frame24("TALB", Text(0, "Album"));
  // Tag flag 0x80 in ID3v2.4 must not make the reader undo unsynchronisation across the whole tag;
  // only the APIC frame is stored that way.
  const std::string track = dir.write("t.mp3", PaddedTag(4, body, 1024, 0x80) + Audio(100));
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  // An empty refusal means the tag as read may be rewritten.
  EXPECT_EQ(tag.RewriteRefusal(), "");
  TID3Frame* f;
  ASSERT_TRUE(tag.FindFrame(TID3FrameID::fiPicture, f));
  // The picture is restored and the TALB frame after it reads whole, so the frame boundary was
  // found in the stored bytes.
  EXPECT_EQ(static_cast<TID3PictureFrame*>(f)->Data, data);
  EXPECT_EQ(tag.Texts.Album(), "Album");
  tag.SetActive(false);

  const std::string added = "\xFF\xD8\xFF\xE0\x00\xFF"s;
  tagwrite::AttachPicture(track, added);
  const std::string file = ReadFile(track);
  EXPECT_EQ(uint8_t(file[5]), 0x80);
  // The frames already stored are copied back unchanged, and the new picture follows them.
  EXPECT_EQ(file.substr(10, body.size()), body);
  const std::string content = "\0image/jpeg\0\x03\0"s + added;
  const std::string unsynced = ApplyUnsynchronisation(content);
  // The size field counts the 4-byte data length field plus the unsynchronised bytes. The data
  // length field holds the plain content size, 14 + 6 = 20.
  EXPECT_EQ(file.substr(10 + body.size(), 10 + 4 + unsynced.size()),
            "APIC" + Synchsafe(uint32_t(4 + unsynced.size())) + "\0\x03"s + Synchsafe(uint32_t(content.size())) + unsynced);
  tag.SetActive(true);
  EXPECT_EQ(tag.RewriteRefusal(), "");
  // The appended picture comes last, after the old APIC and TALB frames.
  ASSERT_EQ(tag.Frames().size(), 3u);
  EXPECT_EQ(static_cast<TID3PictureFrame&>(*tag.Frames()[2]).Data, added);
}

TEST(TagWrite, NewTextBeyondLatin1IsWrittenInUnicode) {
  TempDir dir;
  const std::string track = dir.write("t.mp3", Audio(100));
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  static_cast<TID3TextFrame*>(tag.AppendFrame(TID3FrameID::fiAlbum))->Text = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // Łódź
  tag.WriteTag();
  // Size 8 is encoding byte 3 (UTF-8) plus the 7 UTF-8 bytes of the text, which holds a character
  // outside Latin-1.
  EXPECT_NE(ReadFile(track).find("TALB" + Synchsafe(8) + std::string(2, '\0') + "\x03\xC5\x81\xC3\xB3" "d\xC5\xBA"),
            std::string::npos);
}

TEST(TagWriteFailures, Messages) {
  TempDir dir;
  const std::string track = dir.write("t.mp3", PaddedTag(3, Frame23("TALB", Text(0, "A")), 1024) + Audio(10));
  TID3v2 tag;
  tag.SetFileName(track);
  // This returns the message of an EID3Error, or "no failure" when the call throws nothing.
  auto message = [](auto&& fn) {
    try {
      fn();
    } catch (const EID3Error& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  // Until the object is activated, both appending and writing are refused.
  EXPECT_EQ(message([&] { tag.AppendFrame(TID3FrameID::fiPicture); }), "Controller is not active");
  EXPECT_EQ(message([&] { tag.WriteTag(); }), "Controller is not active");
  tag.SetActive(true);
  // A second album frame is refused, while pictures may be appended any number of times.
  EXPECT_EQ(message([&] { tag.AppendFrame(TID3FrameID::fiAlbum); }), "Tag already contains a 'TALB' frame");
  EXPECT_NO_THROW(tag.AppendFrame(TID3FrameID::fiPicture));
  EXPECT_NO_THROW(tag.AppendFrame(TID3FrameID::fiPicture));

  const std::string before = ReadFile(track);
  // A read-only file makes the open fail. The message must start with the quoted path, and the
  // file must keep its bytes.
  chmod(track.c_str(), 0444);
  EXPECT_EQ(message([&] { tag.WriteTag(); }).rfind("Cannot open file \"" + track + "\". ", 0), 0u);
  chmod(track.c_str(), 0644);
  EXPECT_EQ(ReadFile(track), before);

  TID3v2 old;
  const std::string v22 = dir.write("v22.mp3", PaddedTag(2, Frame22("TAL", Text(0, "A")), 1024));
  old.SetFileName(v22);
  old.SetActive(true);
  // Data of 0x1000000 bytes alone exceeds the largest size the three-byte frame size field of
  // ID3v2.2 can hold.
  static_cast<TID3PictureFrame*>(old.AppendFrame(TID3FrameID::fiPicture))->Data = std::string(0x1000000, 'x');
  EXPECT_EQ(message([&] { old.WriteTag(); }), "Frame size is too big");
}

// A disk that fills up while the copy is written, at several points, and an exchange that fails:
// the message reaches the caller, the track is untouched and no copy is left behind.
TEST(TagWriteFailures, FullDiskAndFailedExchangeLeaveTheTrack) {
  TempDir dir;
  const std::string original = PaddedTag(4, Frame24("TALB", Text(0, "A")), 2048) + Audio(300000);
  // Each budget runs out at a different point while the copy of a file over 300000 bytes is
  // written. The tag must grow, so the write goes through a temporary copy.
  for (int64_t budget : {int64_t(0), int64_t(100), int64_t(40000), int64_t(200000)}) {
    const std::string track = dir.write("t.mp3", original);
    CountingLayer layer;
    layer.budget = budget;
    std::string msg;
    try {
      tagwrite::AttachPicture(track, Picture(30000), layer);
    } catch (const EID3Error& e) {
      msg = e.what();
    }
    EXPECT_EQ(msg.rfind("Cannot create file \"" + track + ".sleevo-tmp-", 0), 0u) << budget << msg;
    EXPECT_NE(msg.find(std::strerror(ENOSPC)), std::string::npos);
    EXPECT_EQ(ReadFile(track), original);
    // No temporary file with the track's prefix may be left in the directory after a failure.
    EXPECT_EQ(SystemFileLayer().ListPrefixed(dir.path(), "t.mp3.sleevo-tmp-").size(), 0u);
  }
  const std::string track = dir.write("t.mp3", original);
  CountingLayer layer;
  // A failed exchange is reported as EXDEV in the system error format, and the track is still left
  // as it was.
  layer.failReplace = true;
  std::string msg;
  try {
    tagwrite::AttachPicture(track, Picture(30000), layer);
  } catch (const EID3Error& e) {
    msg = e.what();
  }
  EXPECT_EQ(msg, "System Error.  Code: " + std::to_string(EXDEV) + ".\r\n" + std::strerror(EXDEV));
  EXPECT_EQ(ReadFile(track), original);
  EXPECT_EQ(SystemFileLayer().ListPrefixed(dir.path(), "t.mp3.sleevo-tmp-").size(), 0u);
}

// The size limit of a tag header, a tag used again while it is written, an in-place write that
// fails.
TEST(TagWriteFailures, SizeLimitReentryAndFailedInPlaceWrite) {
  // A header size field holds at most 0x0FFFFFFF, so a tag can total 10 + 0x0FFFFFFF bytes. An old
  // tag of exactly that size still fits when the new size is smaller, and one byte more does not.
  struct Size { uint64_t oldSize, newSize; bool fits; } sizes[] = {
      {0, 0x0FFFF000, true}, {0, 0x0FFFFC00, false}, {10 + 0x0FFFFFFF, 100, true}, {11 + 0x0FFFFFFF, 100, false},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.newSize);
    if (c.fits) {
      EXPECT_LE(CheckedTagSize(c.oldSize, c.newSize), 10u + 0x0FFFFFFF);
    } else {
      try {
        CheckedTagSize(c.oldSize, c.newSize);
        ADD_FAILURE() << "no failure";
      } catch (const EID3Error& e) {
        EXPECT_STREQ(e.what(), "Tag is too big");
      }
    }
  }

  TempDir dir;
  const std::string audio = Audio(1000);
  const std::string original = PaddedTag(4, Frame24("TALB", Text(0, "Album")), 4096) + audio;
  const std::string track = dir.write("t.mp3", original);
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  // A layer that, once the file is opened, tries to use the tag again.
  struct Reentering : CountingLayer {
    TID3v2* tag = nullptr;
    std::vector<std::string> messages;
    // Each of the three uses is tried while the write holds the file open, and its message is
    // recorded before the file is opened as usual.
    std::unique_ptr<TFileHandle> OpenExclusive(const std::string& path, bool forWriting, std::string& reason) override {
      for (auto use : std::initializer_list<std::function<void()>>{
               [&] { tag->WriteTag(); }, [&] { tag->SetActive(false); }, [&] { tag->SetFileName(path + "x"); }}) {
        try {
          use();
          messages.push_back("no failure");
        } catch (const EID3Error& e) {
          messages.push_back(e.what());
        }
      }
      return CountingLayer::OpenExclusive(path, forWriting, reason);
    }
  } reentering;
  reentering.tag = &tag;
  tag.WriteTag(reentering);
  // Writing, deactivating and renaming are all refused during a write, and the tag stays active
  // with its frames.
  EXPECT_EQ(reentering.messages, std::vector<std::string>(3, "Already reading or writing"));
  EXPECT_TRUE(tag.Active());
  EXPECT_EQ(tag.Texts.Album(), "Album");

  // The tag fits, so it is written in place; the disk fills up on the way.
  CountingLayer full;
  // A 300-byte picture fits the 4096-byte tag, so the write is in place. It has no exchange to
  // fail, and it reports a stream error.
  full.budget = 100;
  try {
    tagwrite::AttachPicture(track, Picture(300), full);
    ADD_FAILURE() << "no failure";
  } catch (const EID3Error& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  EXPECT_EQ(full.replaces, 0);
  // Even after the failed in-place write, the audio after the tag region is intact.
  EXPECT_EQ(ReadFile(track).substr(4096), audio);
}

// Another program rewrote or cut the track between our read and our write: nothing is written
// over what we never saw.
TEST(TagWriteFailures, TrackChangedSinceItWasRead) {
  const std::string audio = Audio(1000);
  const std::string original = PaddedTag(3, Frame23("TALB", Text(0, "Album")), 4096) + audio;
  struct Case {
    const char* name;
    std::string meanwhile;
    const char* message;
  } cases[] = {
      {"another tag put in front", PaddedTag(4, Frame24("TIT2", Text(0, "Other")), 64) + audio,
       "Cannot rewrite tag: the file changed since it was read"},
      {"cut inside the tag", original.substr(0, 2000), "Cannot rewrite tag: its size passes the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string track = dir.write("t.mp3", original);
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    // The file is replaced after the tag was read but before it is written.
    dir.write("t.mp3", c.meanwhile);
    auto* f = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
    f->MIMEType = "image/jpeg";
    f->Data = Picture(300);
    try {
      tag.WriteTag();
      ADD_FAILURE() << "no failure";
    } catch (const EID3Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The file must still hold exactly what the other program left.
    EXPECT_TRUE(ReadFile(track) == c.meanwhile) << "the track changed";
  }
}

TEST(TagWrite, MimeTypeForExtension) {
  // The jpeg and tiff spellings map regardless of case. Other extensions keep their text after the
  // dot as given, so ".PNG" gives "image/PNG" and an empty extension gives "image/".
  std::pair<const char*, const char*> cases[] = {
      {".jpg", "image/jpeg"}, {".JPEG", "image/jpeg"}, {".Tif", "image/tif"}, {".tiff", "image/tif"},
      {".bmp", "image/bitmap"}, {".png", "image/png"}, {".PNG", "image/PNG"}, {"", "image/"},
  };
  for (auto [ext, mime] : cases) EXPECT_EQ(MimeTypeForExtension(ext), mime) << ext;
}

}  // namespace

namespace {

// Extended headers are written back without CRC; an ID3v2.3 one states the padding written.
TEST(TagWrite, ExtendedHeaders) {
  TempDir dir;
  const std::string talb23 = Frame23("TALB", Text(0, "A"));
  // The ID3v2.3 extended header size excludes its own four bytes: 2 flag bytes, 4 padding bytes
  // and 4 CRC bytes make 10. Flag 0x80 announces the CRC.
  const std::string ext23 = BE(10, 4) + Bytes({0x80, 0}) + BE(0, 4) + BE(0xDEADBEEF, 4);  // with CRC
  std::string track = dir.write("t.mp3", PaddedTag(3, ext23 + talb23, 1024, 0x40) + Audio(10));
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  tag.WriteTag();
  std::string file = ReadFile(track);
  // Bytes used are the tag header, the 10-byte extended header and the frame. The rewritten
  // extended header must state the rest of the 1024 bytes as padding.
  const size_t used = 10 + 10 + talb23.size();
  // The header is written back with size 6, no CRC flag and the padding size.
  EXPECT_EQ(file.substr(10, 10), BE(6, 4) + Bytes({0, 0}) + BE(1024 - used, 4));
  EXPECT_EQ(file.substr(20, talb23.size()), talb23);

  const std::string talb24 = Frame24("TALB", Text(0, "A"));
  // Update and restrictions flags, CRC present: the CRC is not written again.
  const std::string ext24 = Synchsafe(15) + Bytes({1, 0x70, 0, 5}) + std::string(5, '\x01') + Bytes({1, 0xA5});
  track = dir.write("u.mp3", PaddedTag(4, ext24 + talb24, 1024, 0x40) + Audio(10));
  tag.SetFileName(track);
  tag.SetActive(true);
  tag.WriteTag();
  file = ReadFile(track);
  // The CRC field is dropped, leaving 9 bytes: flags 0x50, the empty update field and the
  // restrictions byte A5.
  EXPECT_EQ(file.substr(10, 9), Synchsafe(9) + Bytes({1, 0x50, 0, 1, 0xA5}));
  EXPECT_EQ(file.substr(19, talb24.size()), talb24);
}

}  // namespace
