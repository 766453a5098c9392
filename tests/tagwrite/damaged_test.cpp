// Damaged and unusual tags through attach and detach: a tag the reader did not wholly understand
// is refused and the track left byte for byte; any other is rewritten with every frame the
// command did not touch written back byte for byte.
#include <gtest/gtest.h>

#include "TagWriteUtil.h"
#include "tags/ID3v2Writer.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;
using sleevo::testing::ReadFile;
using sleevo::testing::TempDir;

namespace {

// One frame as the reader stored it: ID, header flag bytes and everything after the header.
struct FrameView {
  std::string id;
  std::string flags;
  std::string body;
  bool operator==(const FrameView&) const = default;
};

std::vector<FrameView> Frames(const std::string& track) {
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  std::vector<FrameView> frames;
  for (const auto& f : tag.Frames()) frames.push_back({f->StoredID, f->StoredFlags, f->StoredBody});
  return frames;
}

// The attach and detach commands' calling orders; the message of a failure, else "". A read that
// fails is reported by its reason for refusing a rewrite when the reader gave one, as the
// commands report it.
template <typename Edit>
std::string Rewrite(const std::string& track, Edit edit) {
  TID3v2 tag;
  tag.SetFileName(track);
  try {
    tag.SetActive(true);
  } catch (const EID3Error& e) {
    return tag.RewriteRefusal().empty() ? e.what() : tag.RewriteRefusal();
  }
  try {
    edit(tag);
    tag.DropEmptyFrames();
    tag.WriteTag();
  } catch (const EID3Error& e) {
    return e.what();
  }
  return "";
}

std::string Attach(const std::string& track) {
  return Rewrite(track, [](TID3v2& tag) {
    auto* f = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
    f->MIMEType = "image/jpeg";
    f->PictureType = ptCoverFront;
    f->Data = tagwrite::Picture(700, 'n');
  });
}

std::string Detach(const std::string& track) {
  return Rewrite(track, [](TID3v2& tag) {
    TID3Frame* f;
    if (tag.FindFrame(TID3FrameID::fiPicture, f)) tag.DetachFrame(f);
  });
}

std::string Pic22(char type, std::string_view data) { return Frame22("PIC", "\0JPG"s + type + "\0"s + std::string(data)); }

struct Row {
  const char* name;
  std::string tag;
  const char* refusal;             // the failure's message, or null when the tag is rewritten
  std::vector<std::string> kept;   // frames that must come through byte for byte
};

TEST(TagWriteDamaged, RefusedUntouchedOrRewrittenWhole) {
  const std::string jfif1 = "\xFF\xD8\xFF\xE0\x00\x10JFIF one"s, jfif2 = "\xFF\xD8\xFF\xE0\x00\x10JFIF two"s;
  const std::string longTitle(300, 't');
  // An ID3v2.4 tag whose writer put plain 32-bit sizes into the frame headers.
  const std::string plainSizes = "TIT2" + BE(301, 4) + "\0\0"s + Text(0, longTitle) + "TALB" + BE(3, 4) + "\0\0"s +
                                 Text(0, "Al") + std::string(100, '\0');
  const std::string multi = Frame24("TPE1", Text(0, "A\0B"s));
  const std::string userMulti = Frame24("TXXX", Text(3, "key\0one\0two"s));
  const std::string badUtf8 = Frame24("TIT2", Text(3, "ok \xC3 \xFF bad"s));
  const std::string badMark = Frame24("TALB", Text(1, "\x01\x02" + Utf16LE(u"xy", false)));
  const std::string oddUtf16 = Frame23("TCOM", Text(1, Utf16LE(u"Bach") + "\x01"s));
  const std::string urlTail = Frame23("WOAR", "http://a/\0junk"s);
  const std::string typeOutOfRange = Frame23("APIC", "\0image/png\0\x30\0PNGDATA"s);
  const Row rows[] = {
      // The tag of the report: version byte 5 and a size of 0x7F7F7F7F.
      {"version 5, huge size", Tag(5, Frame24("TALB", Text(0, "x")), 0, 0x0FFFFFFF), "Cannot rewrite tag: version 2.5 is unknown", {}},
      {"version 5", Tag(5, Frame24("TALB", Text(0, "x")) + std::string(50, '\0')), "Cannot rewrite tag: version 2.5 is unknown", {}},
      {"version 1", Tag(1, Frame24("TALB", Text(0, "x"))), "Cannot rewrite tag: version 2.1 is unknown", {}},
      {"size past the end", Tag(3, Frame23("TALB", Text(0, "x")), 0, 90000),
       "Cannot rewrite tag: its size passes the end of the file", {}},
      {"unsynchronised size past the end", Tag(3, Frame23("TALB", Text(0, "x")), 0x80, 90000),
       "Cannot rewrite tag: its size passes the end of the file", {}},
      {"garbage ID before the padding", Tag(3, Frame23("TALB", Text(0, "x")) + "ta!b" + std::string(30, 'z')),
       "Cannot rewrite tag: unreadable frame at byte 12", {}},
      {"frame past the body", Tag(4, Frame24("TALB", Text(0, "x")) + "TIT2" + Synchsafe(900) + "\0\0\0abc"s),
       "Cannot rewrite tag: unreadable frame at byte 12", {}},
      {"stray bytes after the last frame", Tag(2, Frame22("TAL", Text(0, "x")) + "\x01\x02"s),
       "Cannot rewrite tag: unreadable frame at byte 8", {}},
      {"extended header past the body", Tag(3, BE(5000, 4) + "\0\0"s + BE(0, 4) + Frame23("TALB", Text(0, "x")), 0x40),
       "Cannot rewrite tag: unreadable extended header", {}},
      {"plain sizes in ID3v2.4", Tag(4, plainSizes), nullptr, {}},
      {"values and bytes the fields do not hold", Tag(4, multi + userMulti + badUtf8 + badMark + std::string(64, '\0')), nullptr,
       {multi, userMulti, badUtf8, badMark}},
      {"ID3v2.3 tails and ranges", Tag(3, oddUtf16 + urlTail + typeOutOfRange), nullptr, {oddUtf16, urlTail, typeOutOfRange}},
      {"ID3v2.2 pictures", Tag(2, Frame22("TT2", Text(0, "Song")) + Pic22(4, jfif1) + Pic22(8, jfif2)), nullptr,
       {Pic22(4, jfif1), Pic22(8, jfif2)}},
      // The header's size runs past the padding into what follows: written over, it would be lost.
      {"padding, then anything", Tag(3, Frame23("TALB", Text(0, "x")) + std::string(10, '\0') + "junk"),
       "Cannot rewrite tag: unreadable frame at byte 12", {}},
      // A plain size whose synchsafe reading happens to end on zero bytes inside the picture.
      {"plain size with a byte of 0x80", Tag(4, "APIC" + BE(200, 4) + "\0\0"s + "\0image/jpeg\0\x04\0"s +
                                                    std::string(50, 'j') + std::string(136, '\0') + Frame24("TALB", Text(0, "Al"))),
       nullptr, {}},
      {"plain size landing on zeros", Tag(4, "APIC" + BE(256, 4) + "\0\0"s + "\0image/jpeg\0\x04\0"s +
                                                 std::string(100, 'j') + std::string(142, '\0') + Frame24("TALB", Text(0, "Al"))),
       nullptr, {}},
  };
  const std::string audio = tagwrite::Audio(5000);
  for (const auto& row : rows) {
    for (const bool attach : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (attach ? ", attach" : ", detach"));
      TempDir dir;
      const std::string original = row.tag + audio;
      const std::string track = dir.write("t.mp3", original);
      std::vector<FrameView> before;
      if (!row.refusal) before = Frames(track);
      const std::string failure = attach ? Attach(track) : Detach(track);
      if (row.refusal) {
        EXPECT_EQ(failure, row.refusal);
        EXPECT_TRUE(ReadFile(track) == original) << "the track changed";
        continue;
      }
      ASSERT_EQ(failure, "");
      const std::string file = ReadFile(track);
      EXPECT_EQ(file.substr(file.size() - audio.size()), audio);
      bool detached = attach;  // detach takes the first picture out
      for (const auto& frame : row.kept) {
        const bool gone = !detached && (frame.starts_with("PIC") || frame.starts_with("APIC"));
        detached = detached || gone;
        EXPECT_EQ(file.find(frame) != std::string::npos, !gone) << frame;
      }
      // Every other frame reads back as before: the picture appended, or the first one gone.
      std::vector<FrameView> expected = before;
      const bool v22 = row.tag[3] == 2;
      const std::string pictureId = v22 ? "PIC" : "APIC";
      if (attach) {
        const std::string mime = v22 ? "JPG" : "image/jpeg\0"s;
        expected.push_back({pictureId, v22 ? "" : "\0\0"s, "\0"s + mime + "\x03\0"s + tagwrite::Picture(700, 'n')});
      } else {
        for (auto it = expected.begin(); it != expected.end(); ++it)
          if (it->id == pictureId) {
            expected.erase(it);
            break;
          }
      }
      EXPECT_EQ(Frames(track), expected);
    }
  }
}

// ID3v2.2 pictures by their own layout: two JFIF pictures of different types are no duplicates,
// the image format reads as a MIME type, and a picture attached to such a tag is a PIC "JPG".
TEST(TagWriteDamaged, Id3v22PicturesKeepTheirLayout) {
  TempDir dir;
  const std::string one = "\xFF\xD8\xFF\xE0one"s, two = "\xFF\xD8\xFF\xE0two"s;
  const std::string track = dir.write("t.mp3", Tag(2, Pic22(3, one) + Frame22("PIC", "\0PNG\x04" "back\0"s + two)) + tagwrite::Audio(100));
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  ASSERT_EQ(tag.Frames().size(), 2u);
  const auto& first = static_cast<const TID3PictureFrame&>(*tag.Frames()[0]);
  const auto& second = static_cast<const TID3PictureFrame&>(*tag.Frames()[1]);
  EXPECT_EQ(first.MIMEType, "image/jpeg");
  EXPECT_EQ(first.PictureType, ptCoverFront);
  EXPECT_EQ(first.Data, one);
  EXPECT_EQ(second.MIMEType, "image/png");
  EXPECT_EQ(second.PictureType, ptCoverBack);
  EXPECT_EQ(second.Description, "back");
  EXPECT_EQ(second.Data, two);
  EXPECT_FALSE(second.SameUniqueIdentity(first));

  struct Case { const char* format; const char* mime; } formats[] = {
      {"JPG", "image/jpeg"}, {"PNG", "image/png"}, {"GIF", "image/gif"}, {"BMP", "image/bmp"}, {"-->", "-->"},
  };
  for (const auto& c : formats) {
    EXPECT_EQ(MimeTypeForImageFormat(c.format), c.mime);
    EXPECT_EQ(ImageFormatForMimeType(c.mime), c.format);
  }
  EXPECT_EQ(ImageFormatForMimeType("image/bitmap"), "BMP");
  EXPECT_EQ(ImageFormatForMimeType("image/tif"), "TIF");
}

// Tags of countless tiny frames stop at a bound instead of filling the memory.
TEST(TagWriteDamaged, TooManyFramesFailToRead) {
  TempDir dir;
  std::string body;
  const std::string tiny = Frame22("TT1", Text(0, "x"));
  for (size_t i = 0; i <= kMaxFramesPerTag; ++i) body += tiny;
  TID3v2 tag;
  tag.SetFileName(dir.write("t.mp3", Tag(2, body)));
  try {
    tag.SetActive(true);
    ADD_FAILURE() << "read a tag of " << kMaxFramesPerTag + 1 << " frames";
  } catch (const EID3Error& e) {
    EXPECT_STREQ(e.what(), "Tag has too many frames");
  }
  // One frame fewer is a tag like any other.
  body.resize(body.size() - tiny.size());
  tag.SetFileName(dir.write("u.mp3", Tag(2, body)));
  tag.SetActive(true);
  EXPECT_EQ(tag.Frames().size(), kMaxFramesPerTag);
}

// A rewrite of a tag of very many frames, duplicates and empty ones among them, stays linear and
// keeps every frame byte for byte; the picture appended follows them.
TEST(TagWriteDamaged, EveryFrameOfALargeTagComesThrough) {
  TempDir dir;
  std::string body;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    body += Frame23("COMM", Text(0, "eng" + std::to_string(i % 1000) + "\0c"s));  // 1000 identities
    body += Frame23("TXXX", Text(0, std::to_string(i) + "\0v"s));
    body += Frame23("TIT2", Text(0, i % 2 ? "" : "t"));                             // empty every other
  }
  const std::string track = dir.write("t.mp3", Tag(3, body) + tagwrite::Audio(100));
  EXPECT_EQ(Attach(track), "");
  const std::string file = ReadFile(track);
  EXPECT_EQ(file.find(body), 10u);
  const std::vector<FrameView> frames = Frames(track);
  ASSERT_EQ(frames.size(), 3u * n + 1);
  EXPECT_EQ(frames.back().id, "APIC");
}

}  // namespace
