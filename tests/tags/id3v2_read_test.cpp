/*
 * Builds ID3v2 tags byte by byte with the TagBytes helpers, writes each to a temporary file and
 * opens it through TID3v2, then checks the decoded frames, text lists, headers and error messages.
 * Reading happens when SetActive(true) follows SetFileName, or when the file name changes while
 * the tag is active. Opened activates in its constructor, so a failed read there escapes as an
 * exception and fails the test. OpenError catches EID3Error instead and returns its message, also
 * checking that the tag went inactive. FrameAt fetches the i-th frame as a given frame subclass.
 */
#include <gtest/gtest.h>

#include "TagBytes.h"
#include "common/TestUtil.h"
#include "tags/ID3v2.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;
using sleevo::testing::TempDir;

namespace {

// dir is declared before tag, so the file exists before the tag reads it, and the tag is destroyed
// before the directory.
struct Opened {
  TempDir dir;
  TID3v2 tag;
  // Writes the bytes to t.mp3 and activates the tag, which is where reading happens; an EID3Error
  // thrown here is not caught.
  explicit Opened(const std::string& bytes) {
    tag.SetFileName(dir.write("t.mp3", bytes));
    tag.SetActive(true);
  }
};

// Returns the EID3Error message from activating a tag over the bytes, or "(no error)" when
// activation succeeds, so a test can compare messages with EXPECT_EQ.
std::string OpenError(const std::string& bytes) {
  TempDir dir;
  TID3v2 tag;
  tag.SetFileName(dir.write("t.mp3", bytes));
  try {
    tag.SetActive(true);
  } catch (const EID3Error& e) {
    // A failed activation must leave the tag inactive.
    EXPECT_FALSE(tag.Active());
    return e.what();
  }
  return "(no error)";
}

// Yields nullptr both when i is past the end and when the frame is not a T, so callers check with
// ASSERT_NE before dereferencing.
template <typename T>
T* FrameAt(TID3v2& tag, size_t i) {
  if (i >= tag.Frames().size()) return nullptr;
  return dynamic_cast<T*>(tag.Frames()[i].get());
}

// A single byte under encoding 1 yields an empty string, and UTF-16 text stops at a double zero,
// as "terminated utf16" expects.
TEST(ID3v2Read, TextEncodingsDecodeIntoTheSystemCodePage) {
  struct Case {
    const char* name;
    std::string content;
    std::string album;
  } cases[] = {
      {"latin1", Text(0, "Caf\xE9"), "Café"},
      {"latin1 stops at zero", Text(0, std::string("Ab\0Cd", 5)), "Ab"},
      {"utf16 le", Text(1, Utf16LE(u"Zo\u00EB \u2603")), "Zoë ☃"},
      {"utf16 be mark", Text(1, Utf16BE(u"Zo\u00EB \u2603")), "Zoë ☃"},
      {"utf16 without mark is little-endian", Text(1, Utf16LE(u"Zo\u00EB", false)), "Zo\u00EB"},
      {"utf16 one byte", Text(1, "A"), ""},
      {"utf16be", Text(2, Utf16BE(u"Big \u00C9", false)), "Big É"},
      {"utf16 surrogates", Text(1, Utf16LE(u"\U0001F3B5!")), "\U0001F3B5!"},
      {"utf8", Text(3, "na\xC3\xAFve"), "naïve"},
      {"terminated utf16", Text(1, Utf16LE(u"ab") + std::string("\0\0x\0", 4)), "ab"},
      {"empty content", "", ""},
  };
  // Each case wraps the content in a v2.4 TALB frame followed by an MPEG frame. Whatever the
  // source encoding byte was, the frame's Encoding reads as ienISO_8859_1 afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(Tag(4, Frame24("TALB", c.content)) + MpegFrame());
    EXPECT_EQ(o.tag.Texts.Album(), c.album);
    auto* f = FrameAt<TID3TextFrame>(o.tag, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Encoding, ienISO_8859_1);
  }
  // Encoding bytes 4 and 9 are both rejected, in a text frame and in APIC alike, and both abort
  // the read with the same message.
  EXPECT_EQ(OpenError(Tag(3, Frame23("TIT2", Text(4, "x")))), "Unknown encoding");
  EXPECT_EQ(OpenError(Tag(3, Frame23("APIC", Text(9, "image/png\0")))), "Unknown encoding");
}

TEST(ID3v2Read, LeadArtistListsAndTheAddedEmptyFrame) {
  struct Case {
    int major;
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {3, "A/B/C", {"A", "B", "C"}},
      {4, std::string("A\0B", 3), {"A"}},
      {3, "A//B", {"A", "", "B"}},
      {3, "", {}},
  };
  for (const auto& c : cases) {
    Opened o(Tag(c.major, Frame(c.major, "TPE1", Text(0, c.text))));
    EXPECT_EQ(o.tag.Texts.LeadArtist(), c.items) << c.text;
  }

  // Asking for LeadArtist when no TPE1 exists adds an empty frame: the count goes from 1 to 2, and
  // the new frame is fiLeadArtist.
  Opened o(Tag(3, Frame23("TALB", Text(0, "X"))));
  ASSERT_EQ(o.tag.Frames().size(), 1u);
  EXPECT_TRUE(o.tag.Texts.LeadArtist().empty());
  ASSERT_EQ(o.tag.Frames().size(), 2u);
  EXPECT_EQ(o.tag.Frames()[1]->FrameID, TID3FrameID::fiLeadArtist);
  // After deactivation the list and album read empty and the body size is 0.
  o.tag.SetActive(false);
  EXPECT_TRUE(o.tag.Texts.LeadArtist().empty());
  EXPECT_EQ(o.tag.Texts.Album(), "");
  EXPECT_EQ(o.tag.TagBodySize(), 0u);
}

TEST(ID3v2Read, VersionsAndFilesWithoutTag) {
  // ID3v2.2: three-letter IDs and 6-byte frame headers; the extended-header bit means nothing.
  Opened v22(Tag(2, Frame22("TT2", Text(0, "T")) + Frame22("TP1", Text(0, "A/B")) +
                        Frame22("TAL", Text(0, "Al")) + Frame22("PIC", Text(0, "JPG\x03"s) + "d\0DATA"s),
                 0x40));
  EXPECT_FALSE(v22.tag.Header().Flags.Has(TID3HeaderFlag::hfExtendedHeader));
  EXPECT_EQ(v22.tag.Texts.Album(), "Al");
  EXPECT_EQ(v22.tag.Texts.LeadArtist(), (std::vector<std::string>{"A", "B"}));
  TID3Frame* f = nullptr;
  // FindFrame sets f to the first frame with the given ID and returns whether one was found.
  ASSERT_TRUE(v22.tag.FindFrame(TID3FrameID::fiPicture, f));
  // PIC names the image by a three-character format, offered as its MIME type.
  auto* pic = static_cast<TID3PictureFrame*>(f);
  // "JPG" maps to image/jpeg, type byte 3 reads as ptCoverFront, and the description ends at its
  // zero, leaving "DATA" as the picture bytes.
  EXPECT_EQ(pic->MIMEType, "image/jpeg");
  EXPECT_EQ(pic->PictureType, ptCoverFront);
  EXPECT_EQ(pic->Description, "d");
  EXPECT_EQ(pic->Data, "DATA");

  // Major version 5 still activates, with the header recognised and a body size counted, but no
  // frame is parsed.
  Opened v25(Tag(5, Frame24("TALB", Text(0, "x"))));
  EXPECT_TRUE(v25.tag.Active());
  EXPECT_TRUE(v25.tag.Header().HasTag);
  EXPECT_GT(v25.tag.TagBodySize(), 0u);
  EXPECT_TRUE(v25.tag.Frames().empty());
  EXPECT_EQ(v25.tag.Texts.Album(), "");

  // None of these holds a tag: an empty file, a truncated header, bare MPEG audio, and "ID3" not
  // at offset 0. Each activates with HasTag false and size 0.
  for (std::string bytes : {std::string(), std::string("ID3\x03"), MpegFrame(), std::string("XID3....")}) {
    Opened o(bytes);
    EXPECT_TRUE(o.tag.Active());
    EXPECT_FALSE(o.tag.Header().HasTag);
    EXPECT_EQ(o.tag.TagBodySize(), 0u);
  }
}

TEST(ID3v2Read, PictureFrames) {
  // Builds an APIC with encoding 0, a zero-terminated MIME type and the type byte; rest carries
  // description, zero and data.
  auto apic = [](int type, std::string mime, std::string rest) {
    return Frame23("APIC", Text(0, mime + std::string(1, '\0')) + static_cast<char>(type) + rest);
  };
  Opened o(Tag(3, apic(4, "image/png", std::string("back\0BACK", 9)) +
                      apic(3, "image/jpeg", "\0\xFF\xD8"s) +
                      apic(21, "image/gif", std::string("\0G", 2)) +
                      apic(3, "-->", std::string("\0http://x/y.jpg\0junk", 20)) +
                      Frame23("APIC", Text(0, std::string("image/bmp\0", 10)))));
  // The five frames are, in order, a back cover, a front-cover JPEG with empty description, type
  // 21, a "-->" link and a frame ending after its MIME type.
  ASSERT_EQ(o.tag.Frames().size(), 5u);
  TID3Frame* f = nullptr;
  ASSERT_TRUE(o.tag.FindFrame(TID3FrameID::fiPicture, f));
  auto* first = static_cast<TID3PictureFrame*>(f);
  EXPECT_EQ(first->PictureType, ptCoverBack);  // the cover is never taken from the second frame
  EXPECT_EQ(first->Description, "back");
  EXPECT_EQ(first->Data, "BACK");
  ASSERT_TRUE(o.tag.FindFrameAfter(TID3FrameID::fiPicture, f));
  auto* second = static_cast<TID3PictureFrame*>(f);
  EXPECT_EQ(second->PictureType, ptCoverFront);
  EXPECT_EQ(second->MIMEType, "image/jpeg");
  EXPECT_EQ(second->Data, "\xFF\xD8");
  // A type byte of 21 reads as ptOther.
  EXPECT_EQ(FrameAt<TID3PictureFrame>(o.tag, 2)->PictureType, ptOther);
  // With MIME "-->" the bytes after the description are a URL ending at the next zero. The
  // trailing "junk" is dropped and Data stays empty.
  auto* link = FrameAt<TID3PictureFrame>(o.tag, 3);
  EXPECT_EQ(link->URL, "http://x/y.jpg");
  EXPECT_TRUE(link->Data.empty());
  // A frame that ends after its MIME type reads with type ptOther and with empty description and
  // data.
  auto* bare = FrameAt<TID3PictureFrame>(o.tag, 4);
  EXPECT_EQ(bare->MIMEType, "image/bmp");
  EXPECT_EQ(bare->PictureType, ptOther);
  EXPECT_TRUE(bare->Data.empty() && bare->Description.empty());

  TempDir dir;
  std::string out = dir.file("cover.jpg");
  // SaveDataToFile writes Data. The link frame's Data is empty, so the second call leaves
  // cover.jpg with zero bytes.
  second->SaveDataToFile(out);
  EXPECT_EQ(sleevo::testing::ReadFile(out), "\xFF\xD8");
  link->SaveDataToFile(out);
  EXPECT_EQ(sleevo::testing::ReadFile(out), "");
  // f sits at the second picture, so three more steps reach frames 3, 4 and 5. The next step fails
  // and sets f to nullptr.
  ASSERT_TRUE(o.tag.FindFrameAfter(TID3FrameID::fiPicture, f));
  ASSERT_TRUE(o.tag.FindFrameAfter(TID3FrameID::fiPicture, f));
  ASSERT_TRUE(o.tag.FindFrameAfter(TID3FrameID::fiPicture, f));
  EXPECT_FALSE(o.tag.FindFrameAfter(TID3FrameID::fiPicture, f));
  EXPECT_EQ(f, nullptr);
}

TEST(ID3v2Read, Unsynchronisation) {
  // Whole-tag scheme, including a FF / 00 pair split over the 61440-byte read chunks. Frame
  // sizes count the bytes after removal.
  const size_t fill = 61439 - 27;  // puts the second FF last in the first chunk
  std::string plain = Frame23("APIC", Text(0, std::string("image/jpeg\0", 11)) + "\x03" +
                                          std::string(1, '\0') + "\xFF\xE0" + std::string(fill, 'x') +
                                          "\xFF" + "Z") +
                      Frame23("TALB", Text(0, "Al"));
  std::string stored;
  // Inserting a zero after every FF applies the scheme, while Frame23 already sized the frames
  // from the plain bytes.
  for (char c : plain) {
    stored += c;
    if (static_cast<uint8_t>(c) == 0xFF) stored += '\0';
  }
  ASSERT_EQ(static_cast<uint8_t>(stored[61439]), 0xFF);
  ASSERT_EQ(stored[61440], '\0');
  // Header flag 0x80 marks the whole tag as unsynchronised.
  Opened o(Tag(3, stored, 0x80) + MpegFrame());
  auto* pic = FrameAt<TID3PictureFrame>(o.tag, 0);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Data.substr(0, 2), "\xFF\xE0");
  EXPECT_EQ(pic->Data.substr(pic->Data.size() - 2), "\xFFZ");
  EXPECT_EQ(o.tag.Texts.Album(), "Al");
  // A declared tag size 10 bytes beyond the stored body fails, and on this path the message is the
  // unsynchronisation reader's wording.
  EXPECT_EQ(OpenError(Tag(3, stored, 0x80, stored.size() + 10)), "Could not read data from stream");

  // ID3v2.4 per-frame scheme with a data length indicator.
  std::string content = Text(0, std::string("image/png\0", 10)) + "\x03" + std::string(1, '\0') +
                        std::string("\xFF\x00\xE0\xFF\x00\x00", 6);
  // Frame flags 0x03 set unsynchronisation and the data length indicator. content is 19 bytes, and
  // removing the zero after each of its two FFs leaves 17, the indicator's value. The data FF 00
  // E0 FF 00 00 thus becomes FF E0 FF 00.
  Opened v24(Tag(4, Frame24("APIC", Synchsafe(17) + content, 0, 0x03) +
                        Frame24("TALB", Text(0, "B"))));
  auto* p24 = FrameAt<TID3PictureFrame>(v24.tag, 0);
  ASSERT_NE(p24, nullptr);
  EXPECT_TRUE(p24->Flags.Has(TID3FrameHeaderFlag::fhfUnsynchronisationApplied));
  EXPECT_EQ(p24->DataLengthIndicator, 17u);
  EXPECT_EQ(p24->Data, std::string("\xFF\xE0\xFF\x00", 4));
  EXPECT_EQ(v24.tag.Texts.Album(), "B");
}

TEST(ID3v2Read, ExtendedHeaders) {
  // The 20 zero bytes after the frame are the padding the v2.3 extended header declares.
  std::string frames = Frame23("TALB", Text(0, "Al")) + std::string(20, '\0');
  // ID3v2.3 with CRC: size 10 counts what follows the size field.
  std::string ext23 = BE(10, 4) + Bytes({0x80, 0}) + BE(20, 4) + BE(0xDEADBEEF, 4);
  Opened v23(Tag(3, ext23 + frames, 0x40));
  EXPECT_EQ(v23.tag.Texts.Album(), "Al");
  EXPECT_TRUE(v23.tag.ExtendedHeader().Flags.Has(TID3HeaderExtendedFlag::hefCRCDataPresent));
  EXPECT_EQ(v23.tag.ExtendedHeader().SizeOfPadding, 20u);
  EXPECT_EQ(v23.tag.ExtendedHeader().TotalFrameCRC, 0xDEADBEEFu);

  // ID3v2.4 with update, CRC and restrictions: size 15 counts the whole header.
  std::string ext24 = Synchsafe(15) + Bytes({1, 0x70, 0, 5}) + Synchsafe(0x12345, 5) +
                      Bytes({1, 0b10110110});
  Opened v24(Tag(4, ext24 + Frame24("TALB", Text(0, "B")), 0x40));
  const auto& e = v24.tag.ExtendedHeader();
  EXPECT_EQ(v24.tag.Texts.Album(), "B");
  EXPECT_TRUE(e.Flags.Has(TID3HeaderExtendedFlag::hefTagIsAnUpdate));
  EXPECT_TRUE(e.Flags.Has(TID3HeaderExtendedFlag::hefTagRestrictions));
  EXPECT_EQ(e.TotalFrameCRC, 0x12345u);
  EXPECT_EQ(e.RestrictionTagSize, 2);
  EXPECT_EQ(e.RestrictionTextEncoding, 1);
  EXPECT_EQ(e.RestrictionTextFieldsSize, 2);
  EXPECT_EQ(e.RestrictionImageEncoding, 1);
  EXPECT_EQ(e.RestrictionImageSize, 2);

  // Below 6 the frames start right after the size field.
  Opened small(Tag(4, Synchsafe(2) + Frame24("TALB", Text(0, "S")), 0x40));
  EXPECT_EQ(small.tag.Texts.Album(), "S");

  // An extended header claiming more than the body: no frames, no failure.
  for (std::string ext : {BE(0xFFFFFFF0, 4) + std::string(6, '\0'), Synchsafe(0x0FFFFFFF) + "\x01"}) {
    Opened big(Tag(ext.size() == 10 ? 3 : 4, ext + frames, 0x40));
    EXPECT_TRUE(big.tag.Active());
    EXPECT_TRUE(big.tag.Frames().empty());
  }
}

TEST(ID3v2Read, FrameLoopEndsOnBadSizesAndIds) {
  std::string good = Frame23("TALB", Text(0, "Al"));
  // After the TIT2 header, 27 bytes remain: 11 of text and 16 for the TPE1 frame. Each size here
  // exceeds them, so TIT2 is kept with empty text and its DeclaredSize, and the loop stops before
  // TPE1.
  for (uint32_t size : {0xFFFFFFFFu, 1000u, 28u}) {  // 27 bytes remain after the header
    Opened o(Tag(3, good + "TIT2" + BE(size, 4) + Bytes({0, 0}) + Text(0, "title text") +
                        Frame23("TPE1", Text(0, "never"))));
    ASSERT_EQ(o.tag.Frames().size(), 2u) << size;
    EXPECT_EQ(o.tag.Texts.Album(), "Al");
    auto* t = FrameAt<TID3TextFrame>(o.tag, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Text, "");
    EXPECT_EQ(t->DeclaredSize, size);
  }

  // "XYZ1" is kept as a skip frame holding its raw bytes. Lowercase "xyz1" ends the loop, so the
  // TPE1 after it is not read and the count stays 2.
  Opened unknown(Tag(3, Frame23("XYZ1", "raw\x01") + good + Frame23("xyz1", "r") + Frame23("TPE1", Text(0, "n"))));
  ASSERT_EQ(unknown.tag.Frames().size(), 2u);
  auto* skip = FrameAt<TID3SkipFrame>(unknown.tag, 0);
  ASSERT_NE(skip, nullptr);
  EXPECT_EQ(skip->FrameID, TID3FrameID::fiUnknownFrame);
  EXPECT_EQ(skip->FrameName(), "XYZ1");
  EXPECT_EQ(skip->Data, "raw\x01");

  // Padding ends the loop; a frame header that does not fit is not read.
  Opened padded(Tag(3, good + std::string(30, '\0') + Frame23("TPE1", Text(0, "n"))));
  EXPECT_EQ(padded.tag.Frames().size(), 1u);
  Opened tail(Tag(3, good + "TPE1\0\0"));
  EXPECT_EQ(tail.tag.Frames().size(), 1u);

  // Fields the flags add after the frame header count in the frame size, as the standards have
  // it, so frames after them keep their place.
  Opened v23(Tag(3, Frame23("TALB", BE(99, 4) + "\x07" + "\x09" + Text(0, "G"), 0xE0, 0xE0)));
  auto* flagged = FrameAt<TID3TextFrame>(v23.tag, 0);
  ASSERT_NE(flagged, nullptr);
  EXPECT_EQ(flagged->DecompressedSize, 99u);
  EXPECT_EQ(flagged->EncryptionID, 7);
  EXPECT_EQ(flagged->GroupID, 9);
  EXPECT_EQ(flagged->Text, "G");  // the size counts the added fields
  EXPECT_TRUE(flagged->Flags.Has(TID3FrameHeaderFlag::fhfReadOnly));
  EXPECT_TRUE(flagged->Flags.Has(TID3FrameHeaderFlag::fhfIsCompressed));
  // Frame flags 0x41 add a group byte and a synchsafe data length indicator. TIT2 declares 1 byte,
  // too few for those fields, yet TIT3 after it is still read.
  Opened v24(Tag(4, Frame24("TALB", "\x05" + Synchsafe(3) + Text(0, "Al"), 0, 0x41) +
                        Frame24("TPE1", Text(0, "Ar")) + Frame24("TIT2", "\x01", 0, 0x41) +
                        Frame24("TIT3", Text(0, "Sub"))));
  EXPECT_EQ(v24.tag.Texts.Album(), "Al");
  EXPECT_EQ(v24.tag.Frames()[0]->GroupID, 5);
  EXPECT_EQ(v24.tag.Frames()[0]->DataLengthIndicator, 3u);
  EXPECT_EQ(v24.tag.Texts.LeadArtist(), std::vector<std::string>{"Ar"});
  ASSERT_EQ(v24.tag.Frames().size(), 4u);  // a size smaller than its added fields: no content
  EXPECT_EQ(FrameAt<TID3TextFrame>(v24.tag, 2)->Text, "");
  EXPECT_EQ(FrameAt<TID3TextFrame>(v24.tag, 3)->Text, "Sub");
}

TEST(ID3v2Read, FailuresCarryTheirMessages) {
  // A declared size of 500 in a shorter file fails with the plain reader's message.
  EXPECT_EQ(OpenError(Tag(3, Frame23("TALB", Text(0, "x")), 0, 500)), "Stream read error");
  // A tag that claims 256 MB in a 1 KB file fails at once, without reserving the claim.
  EXPECT_EQ(OpenError(Tag(3, std::string(1000, 'A'), 0, 0x0FFFFFFF)), "Stream read error");
  EXPECT_EQ(OpenError(Tag(3, std::string(1000, 'A'), 0x80, 0x0FFFFFFF)), "Could not read data from stream");

  TempDir dir;
  TID3v2 tag;
  std::string missing = dir.file("missing.mp3");
  tag.SetFileName(missing);
  try {
    tag.SetActive(true);
    FAIL() << "opened a missing file";
  } catch (const EID3Error& e) {
    // The message starts with the quoted path and goes on with further text after it.
    std::string expect = "Cannot open file \"" + missing + "\". ";
    EXPECT_EQ(std::string(e.what()).substr(0, expect.size()), expect);
    EXPECT_GT(std::string(e.what()).size(), expect.size());
  }
  EXPECT_FALSE(tag.Active());

  // Frames read before a failure stay until the next opening resets them.
  tag.SetFileName(dir.write("bad.mp3", Tag(3, Frame23("TALB", Text(0, "x")) + Frame23("TIT2", Text(5, "y")))));
  EXPECT_THROW(tag.SetActive(true), EID3Error);
  EXPECT_EQ(tag.Frames().size(), 2u);
}

TEST(ID3v2Read, FileNameChangeWhileActiveRereads) {
  TempDir dir;
  std::string a = dir.write("a.mp3", Tag(3, Frame23("TALB", Text(0, "First"))));
  std::string b = dir.write("b.mp3", Tag(4, Frame24("TALB", Text(0, "Second"))));
  TID3v2 tag;
  tag.SetFileName(a);
  // Setting a file name on an inactive tag reads nothing.
  EXPECT_EQ(tag.Texts.Album(), "");
  tag.SetActive(true);
  EXPECT_EQ(tag.Texts.Album(), "First");
  // Changing the name while active rereads at once: the album, the activity and the version all
  // follow the new file.
  tag.SetFileName(b);
  EXPECT_TRUE(tag.Active());
  EXPECT_EQ(tag.Texts.Album(), "Second");
  EXPECT_EQ(tag.Version(), TID3Version::ive2_4);
  tag.SetActive(false);
  tag.SetActive(true);
  EXPECT_EQ(tag.Texts.Album(), "Second");
}

}  // namespace

// A reader that leaves pictures in the file notes where each picture's bytes are, in every
// generation and behind an extended header, and holds them itself only where the file's bytes
// are not the picture's (unsynchronisation); such a tag is never rewritten.
TEST(ID3v2Read, PicturesLeftInTheFile) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0picture bytes\xFF\xD9"s;
  const std::string fields23 = Text(0, std::string("image/jpeg\0", 11)) + "\x03" + std::string("desc\0", 5);
  const std::string fields22 = Text(0, "JPG") + "\x03" + std::string("desc\0", 5);
  // A zero is inserted after every FF, the same scheme the Unsynchronisation test uses.
  std::string unsynced;
  for (char c : fields23 + jpeg) {
    unsynced += c;
    if (static_cast<uint8_t>(c) == 0xFF) unsynced += '\0';
  }
  struct Case {
    const char* name;
    std::string file;
    bool inFile;
  } cases[] = {
      {"2.2", Tag(2, Frame22("TAL", Text(0, "Al")) + Frame22("PIC", fields22 + jpeg)), true},
      {"2.3", Tag(3, Frame23("TALB", Text(0, "Al")) + Frame23("APIC", fields23 + jpeg) + std::string(30, '\0')),
       true},
      {"2.3 extended header", Tag(3, BE(6, 4) + Bytes({0, 0}) + BE(0, 4) + Frame23("APIC", fields23 + jpeg), 0x40),
       true},
      {"2.4", Tag(4, Frame24("APIC", fields23 + jpeg) + Frame24("TALB", Text(0, "Al"))), true},
      {"2.4 frame unsynchronised", Tag(4, Frame24("APIC", unsynced, 0, 0x02)), false},
      {"2.3 tag unsynchronised", Tag(3, Frame23("APIC", fields23 + jpeg), 0x80), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.write("t.mp3", c.file + MpegFrame());
    TID3v2 tag;
    // Picture mode is set before the file name and activation, so it is in force when the frames
    // are read.
    tag.SetPicturesLeftInFile(true);
    tag.SetFileName(path);
    tag.SetActive(true);
    TID3Frame* f = nullptr;
    ASSERT_TRUE(tag.FindFrame(TID3FrameID::fiPicture, f));
    auto* pic = static_cast<TID3PictureFrame*>(f);
    EXPECT_EQ(pic->PictureType, ptCoverFront);
    EXPECT_EQ(pic->Description, "desc");
    if (c.inFile) {
      EXPECT_TRUE(pic->Data.empty());
      // DataInFileAt and DataInFileSize give an offset and a length in the whole file, counted
      // from its first byte.
      EXPECT_EQ(sleevo::testing::ReadFile(path).substr(pic->DataInFileAt, pic->DataInFileSize), jpeg);
    } else {
      EXPECT_EQ(pic->DataInFileSize, 0u);
      EXPECT_EQ(pic->Data, jpeg);
    }
    // Every case, in the file or not, reports a reason to refuse rewriting.
    EXPECT_FALSE(tag.RewriteRefusal().empty());
    // Only the 2.3 case puts TALB before the picture with padding after it, and the album is
    // checked there.
    if (std::string(c.name) == "2.3") {
      EXPECT_EQ(tag.Texts.Album(), "Al");
    }
  }
}
