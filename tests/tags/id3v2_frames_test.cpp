// Each frame class decodes its layout into fields and encodes the same bytes back from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "TagBytes.h"
#include "common/TestUtil.h"
#include "tags/ID3v2.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;
using sleevo::testing::TempDir;

namespace {

// One frame to round-trip: the tag version, the frame ID, the content bytes and a check on the
// decoded fields.
struct FrameCase {
  int major;
  const char* id;
  std::string content;  // canonical: encoding 0, as the frame writes it
  std::function<void(const TID3Frame&)> check;
};

// Casts a frame to the class a case expects; a wrong class throws, and gtest reports that as a
// failure of the running test.
template <typename T>
const T& As(const TID3Frame& f) {
  auto* p = dynamic_cast<const T*>(&f);
  if (!p) throw std::runtime_error("frame of an unexpected class");
  return *p;
}

// Renders the purchase date as year-month-day with no zero padding, so 20200229 reads 2020-2-29.
std::string Date(const TID3OwnershipFrame& f) {
  int y, m, d;
  DecodeDate(f.DateOfPurch, y, m, d);
  return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

TEST(ID3v2Frames, EveryClassReadsItsFieldsAndWritesThemBack) {
  // Each content is canonical, so the decoded frame must write back the same bytes and report the
  // same ContentSize. The second APIC case, with MIME "-->", stores its data as a URL.
  const FrameCase cases[] = {
      {4, "TIT2", "\0Title"s, [](auto& f) { EXPECT_EQ(As<TID3TextFrame>(f).Text, "Title"); }},
      {4, "TCOM", "\0A/B"s, [](auto& f) { EXPECT_EQ(As<TID3SimpleListFrame>(f).Items, (std::vector<std::string>{"A", "B"})); }},
      {4, "TLAN", "\0engdeu"s, [](auto& f) { EXPECT_EQ(As<TID3SimpleListFrame>(f).Items, (std::vector<std::string>{"eng", "deu"})); }},
      {4, "TCON", "\0Rock\0(17)\0"s, [](auto& f) { EXPECT_EQ(As<TID3SimpleListFrame>(f).Items, (std::vector<std::string>{"Rock", "(17)"})); }},
      {4, "TBPM", "\0" "120"s, [](auto& f) { EXPECT_EQ(As<TID3NumberFrame>(f).Value, 120u); }},
      {3, "TYER", "\0" "0999"s, [](auto& f) { EXPECT_EQ(As<TID3NumberFrame>(f).Value, 999u); }},
      {4, "TDRC", "\0" "2004-05-06T07:08:09"s, [](auto& f) { EXPECT_EQ(As<TID3TimestampFrame>(f).GetText(), "2004-05-06T07:08:09"); }},
      {4, "TDOR", "\0" "1999-12-31"s, [](auto& f) { EXPECT_GT(As<TID3TimestampFrame>(f).DateTime, 36000); }},
      {4, "TIPL", "\0producer\0Al\0mix\0Bo\0"s, [](auto& f) { EXPECT_EQ(As<TID3DoubleListFrame>(f).Items, (std::vector<std::string>{"producer=Al", "mix=Bo"})); }},
      {3, "IPLS", "\0drums\0Cy\0"s, [](auto& f) { EXPECT_EQ(As<TID3DoubleListFrame>(f).Items, (std::vector<std::string>{"drums=Cy"})); }},
      {4, "TXXX", "\0key\0value"s, [](auto& f) { auto& u = As<TID3UserFrame>(f); EXPECT_EQ(u.Description + "|" + u.Value, "key|value"); }},
      {4, "COMM", "\0engdesc\0text"s, [](auto& f) { auto& c = As<TID3ContentFrame>(f); EXPECT_EQ(c.Language + "|" + c.Description + "|" + c.Text, "eng|desc|text"); }},
      {4, "USLT", "\0XXX\0la la"s, [](auto& f) { auto& c = As<TID3ContentFrame>(f); EXPECT_EQ(c.Language + "|" + c.Description + "|" + c.Text, "XXX||la la"); }},
      {4, "WOAR", "http://artist/"s, [](auto& f) { EXPECT_EQ(As<TID3URLFrame>(f).URL, "http://artist/"); }},
      {4, "WXXX", "\0home\0http://h/"s, [](auto& f) { auto& w = As<TID3URLUserFrame>(f); EXPECT_EQ(w.Description + "|" + w.URL, "home|http://h/"); }},
      {4, "GEOB", "\0application/x\0f.bin\0obj\0\x01\x00\xFF"s, [](auto& f) {
         auto& g = As<TID3GeneralObjFrame>(f);
         EXPECT_EQ(g.MIMEType + "|" + g.FileName + "|" + g.Description, "application/x|f.bin|obj");
         EXPECT_EQ(g.Data, "\x01\x00\xFF"s); }},
      {4, "AENC", "owner\0\x00\x05\x01\x00info"s, [](auto& f) {
         // The preview start and length are 2-byte big-endian: 00 05 is 5 and 01 00 is 256; the
         // rest is the data.
         auto& a = As<TID3AudioEncryptionFrame>(f);
         EXPECT_EQ(a.OwnerID, "owner"); EXPECT_EQ(a.PreviewStart, 5); EXPECT_EQ(a.PreviewLength, 256); EXPECT_EQ(a.Data, "info"); }},
      {4, "OWNE", "\0USD1.50\0" "20200229Shop"s, [](auto& f) {
         // After the encoding byte and the terminated price come eight date digits, and the seller
         // runs to the end.
         auto& o = As<TID3OwnershipFrame>(f);
         EXPECT_EQ(o.PricePaid, "USD1.50"); EXPECT_EQ(Date(o), "2020-2-29"); EXPECT_EQ(o.Seller, "Shop"); }},
      {4, "PCNT", "\x00\x01\x00\x02"s, [](auto& f) { EXPECT_EQ(As<TID3PlayCounterFrame>(f).Counter, 65538u); }},
      {4, "POPM", "a@b\0\xC8\x00\x00\x00\x07"s, [](auto& f) {
         // The rating is the byte after the email's terminator, C8 being 200, and the counter is
         // the four bytes after it.
         auto& p = As<TID3PopularimeterFrame>(f);
         EXPECT_EQ(p.Email, "a@b"); EXPECT_EQ(p.Rating, 200); EXPECT_EQ(p.Counter, 7u); }},
      {4, "USER", "\0engterms"s, [](auto& f) { auto& u = As<TID3TermsOfUseFrame>(f); EXPECT_EQ(u.Language + "|" + u.Text, "eng|terms"); }},
      {4, "MCDI", "\x01\x02\x00\x03"s, [](auto& f) { EXPECT_EQ(As<TID3BinaryFrame>(f).Data, "\x01\x02\x00\x03"s); EXPECT_EQ(f.FrameID, TID3FrameID::fiCDID); }},
      {4, "PRIV", "owner\0\x09"s, [](auto& f) { EXPECT_EQ(As<TID3SkipFrame>(f).Data, "owner\0\x09"s); }},
      {4, "APIC", "\0image/png\0\x04" "desc\0\x89PNG"s, [](auto& f) {
         // The picture type byte 4 decodes to ptCoverBack.
         auto& p = As<TID3PictureFrame>(f);
         EXPECT_EQ(p.MIMEType + "|" + p.Description + "|" + p.Data, "image/png|desc|\x89PNG"); EXPECT_EQ(p.PictureType, ptCoverBack); }},
      {4, "APIC", "\0-->\0\x03\0http://c/x.jpg"s, [](auto& f) { EXPECT_EQ(As<TID3PictureFrame>(f).URL, "http://c/x.jpg"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    TID3v2 tag;
    // Writes a one-frame tag of the case's version into a file, with an MPEG frame after it.
    tag.SetFileName(dir.write("f.mp3", Tag(c.major, Frame(c.major, c.id, c.content)) + MpegFrame()));
    // Frames are only available after SetActive(true), which comes after SetFileName.
    ASSERT_NO_THROW(tag.SetActive(true));
    ASSERT_EQ(tag.Frames().size(), 1u);
    const TID3Frame& frame = *tag.Frames()[0];
    // FrameName takes the tag version, so a v2.3 case must give its four-character v2.3 ID back.
    EXPECT_EQ(frame.FrameName(tag.Version()), c.id);
    c.check(frame);
    TID3Stream out;
    // Encodes only the content, without the frame header, so it can be compared with c.content.
    frame.WriteContent(out);
    EXPECT_EQ(out.Output(), c.content);
    EXPECT_EQ(frame.ContentSize(), c.content.size());
  }
}

TEST(ID3v2Frames, NonCanonicalContentIsNormalised) {
  // Contents the reader accepts but does not write: each comes back in the written form. TDRC
  // keeps a time only when it is not midnight, so T00:00:00 is written as the date alone, while an
  // hour of 10 brings the full time.
  struct Case {
    int major;
    const char* id;
    std::string content;
    std::string written;
  } cases[] = {
      {4, "TALB", Text(1, Utf16LE(u"Zo\u00EB")), "\0Zo\xEB"s},  // re-encoded as ISO-8859-1
      {4, "TLEN", "\0" "12a"s, "\0" "0"s},
      {3, "TORY", "\0" "7"s, "\0" "0007"s},
      {4, "TDRC", "\0" "2004"s, "\0" "2004-01-01"s},
      {4, "TDRC", "\0" "2004-1x-07"s, "\0" "2004-01-01"s},  // a non-digit ends the reading
      {4, "TDRC", "\0" "2004/05/06 10"s, "\0" "2004-05-06T10:00:00"s},
      {4, "TDRC", "\0" "2004-02-30"s, "\0" "1899-12-30"s},  // no such day: the zero date
      {4, "TDRC", "\0" "2004-05-06T00:00:00"s, "\0" "2004-05-06"s},
      {4, "PCNT", "\x01\x02\x03"s, "\0\0\0\0"s},             // counters count only with 4 bytes
      {4, "POPM", "a\0\x05\x01\x02\x03\x04\x05"s, "a\0\x05\0\0\0\0"s},
      {4, "OWNE", "\0" "1\0" "2020x101Shop"s, "\0" "1\0" "18991230" "2020x101Shop"s},
      {4, "OWNE", "\0" "1\0" "20201301Shop"s, "\0" "1\0" "18991230Shop"s},
      {4, "AENC", "o\0\x01"s, "o\0\0\0\0\0\x01"s},           // preview fields need 4 bytes
      {4, "COMM", "\0en"s, "\0XXXen\0"s},                  // too short for a language
  };
  // Unlike the round trip above, no MPEG frame follows the tag.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.content);
    TempDir dir;
    TID3v2 tag;
    tag.SetFileName(dir.write("f.mp3", Tag(c.major, Frame(c.major, c.id, c.content))));
    tag.SetActive(true);
    ASSERT_EQ(tag.Frames().size(), 1u);
    TID3Stream out;
    // The bytes come from the decoded fields, not from the stored content, which is why they
    // differ from it.
    tag.Frames()[0]->WriteContent(out);
    EXPECT_EQ(out.Output(), c.written);
  }
}

TEST(ID3v2Frames, EmptinessAndIdentity) {
  TempDir dir;
  TID3v2 tag;
  // Ten frames in order: four APIC (0 to 3), three COMM (4 to 6), then TXXX, TYER and TLEN (7 to
  // 9), as indexed below.
  tag.SetFileName(dir.write("f.mp3", Tag(4,
      Frame24("APIC", "\0image/jpeg\0\x03\0A"s) + Frame24("APIC", "\0image/png\0\x03\0B"s) +
      Frame24("APIC", "\0image/png\0\x03x\0C"s) + Frame24("APIC", "\0-->\0\x01\0"s) +
      Frame24("COMM", "\0eng\0a"s) + Frame24("COMM", "\0eng\0b"s) + Frame24("COMM", "\0deu\0c"s) +
      Frame24("TXXX", "\0\0"s) + Frame24("TYER", "\0" "0"s) + Frame24("TLEN", "\0" "0"s))));
  tag.SetActive(true);
  const auto& f = tag.Frames();
  ASSERT_EQ(f.size(), 10u);
  EXPECT_TRUE(f[1]->SameUniqueIdentity(*f[0]));   // same type, same empty description
  EXPECT_FALSE(f[2]->SameUniqueIdentity(*f[0]));  // another description
  EXPECT_TRUE(f[3]->IsEmpty());                   // a link without address
  EXPECT_FALSE(f[0]->IsEmpty());
  // Two COMM frames with the same language and the same description share an identity; another
  // language does not.
  EXPECT_TRUE(f[5]->SameUniqueIdentity(*f[4]));
  EXPECT_FALSE(f[6]->SameUniqueIdentity(*f[4]));
  // A TXXX with an empty description and an empty value counts as empty.
  EXPECT_TRUE(f[7]->IsEmpty());
  EXPECT_TRUE(f[8]->IsEmpty());   // a year of 0
  EXPECT_FALSE(f[9]->IsEmpty());  // other numbers are written even when 0
}

// The frame IDs of the three standards, written out here: each is known, the v2.2 IDs and their
// v2.3 counterparts name the same kind, and each kind is written in the generations that have it.
TEST(ID3v2Frames, FrameIdsOfTheStandards) {
  // ID3v2.3 section 4, and whether ID3v2.4 kept the frame.
  const std::vector<std::string> v23 = {
      "AENC", "APIC", "COMM", "COMR", "ENCR", "EQUA", "ETCO", "GEOB", "GRID", "IPLS", "LINK", "MCDI", "MLLT",
      "OWNE", "PRIV", "PCNT", "POPM", "POSS", "RBUF", "RVAD", "RVRB", "SYLT", "SYTC", "TALB", "TBPM", "TCOM",
      "TCON", "TCOP", "TDAT", "TDLY", "TENC", "TEXT", "TFLT", "TIME", "TIT1", "TIT2", "TIT3", "TKEY", "TLAN",
      "TLEN", "TMED", "TOAL", "TOFN", "TOLY", "TOPE", "TORY", "TOWN", "TPE1", "TPE2", "TPE3", "TPE4", "TPOS",
      "TPUB", "TRCK", "TRDA", "TRSN", "TRSO", "TSIZ", "TSRC", "TSSE", "TYER", "TXXX", "UFID", "USER", "USLT",
      "WCOM", "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPAY", "WPUB", "WXXX"};
  // Text frames that ID3v2.4 replaced are left out of its tags and the new ones out of ID3v2.3
  // tags; the binary frames either generation added or dropped (EQUA, RVAD, ASPI, ...) are
  // carried through a rewrite whatever the version.
  const std::vector<std::string> droppedIn24 = {"IPLS", "TDAT", "TIME", "TORY", "TRDA", "TSIZ", "TYER"};
  // Of the frames new in v2.4, only these binary ones also keep their ID in v2.3 tags.
  const std::vector<std::string> carried = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN"};
  const std::vector<std::string> new24 = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN", "TDEN", "TDOR", "TDRC", "TDRL",
                                          "TDTG", "TIPL", "TMCL", "TMOO", "TPRO", "TSOA", "TSOP", "TSOT", "TSST"};
  // ID3v2.2 IDs and the ID3v2.3 frames they became.
  const std::vector<std::pair<std::string, std::string>> v22 = {
      {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"EQU", "EQUA"}, {"ETC", "ETCO"},
      {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"},
      {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
      {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"},
      {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
      {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
      {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
      {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
      {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
      {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
      {"WXX", "WXXX"}};
  // The finder maps an ID string of any version to its kind.
  const auto& finder = TID3TermFinder::Instance();
  auto kindOf = [&](const std::string& id) { return finder.FrameIDFor(id); };
  auto in = [](const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  // Both loops insert into this set, so no two IDs across the v2.3 and new v2.4 lists may share a
  // kind.
  std::set<TID3FrameID> kinds;
  for (const auto& id : v23) {
    SCOPED_TRACE(id);
    const TID3FrameID kind = kindOf(id);
    // Every listed ID must map to a kind numerically above fiUnknownFrame.
    ASSERT_GT(static_cast<int>(kind), static_cast<int>(TID3FrameID::fiUnknownFrame));
    EXPECT_TRUE(kinds.insert(kind).second) << "two IDs for one kind";
    EXPECT_EQ(FrameIDForVersion(kind, TID3Version::ive2_3), id);
    // A v2.3 frame keeps its ID in v2.4 unless v2.4 dropped it, in which case the v2.4 ID is
    // empty.
    EXPECT_EQ(FrameIDForVersion(kind, TID3Version::ive2_4), in(droppedIn24, id) ? "" : id);
  }
  for (const auto& id : new24) {
    SCOPED_TRACE(id);
    const TID3FrameID kind = kindOf(id);
    ASSERT_GT(static_cast<int>(kind), static_cast<int>(TID3FrameID::fiUnknownFrame));
    EXPECT_TRUE(kinds.insert(kind).second) << "two IDs for one kind";
    EXPECT_EQ(FrameIDForVersion(kind, TID3Version::ive2_4), id);
    EXPECT_EQ(FrameIDForVersion(kind, TID3Version::ive2_3), in(carried, id) ? id : "");
    // No v2.4 addition has a v2.2 ID.
    EXPECT_EQ(FrameIDForVersion(kind, TID3Version::ive2_2), "");
  }
  // Each v2.2 ID must reach the same kind as its v2.3 form, and that kind must give the short ID
  // back for v2.2.
  for (const auto& [shortId, longId] : v22) {
    SCOPED_TRACE(shortId);
    EXPECT_EQ(kindOf(shortId), kindOf(longId));
    EXPECT_EQ(FrameIDForVersion(kindOf(longId), TID3Version::ive2_2), shortId);
  }
  // v2.3 frames without a v2.2 ancestor are not written into v2.2 tags.
  for (const char* id : {"COMR", "ENCR", "GRID", "OWNE", "PRIV", "POSS", "TOWN", "TRSN", "TRSO", "USER", "WORS", "WPAY"})
    EXPECT_EQ(FrameIDForVersion(kindOf(id), TID3Version::ive2_2), "") << id;
  // Well-formed IDs of no standard, an all-zero ID, an ID with a character outside A-Z and 0-9.
  EXPECT_EQ(kindOf("XYZ1"), TID3FrameID::fiUnknownFrame);
  // TP9 has the shape of a v2.2 ID but names no frame.
  EXPECT_EQ(kindOf("TP9"), TID3FrameID::fiUnknownFrame);
  // Zero bytes of either length read as padding, not as an error.
  EXPECT_EQ(kindOf(std::string(4, '\0')), TID3FrameID::fiPaddingFrame);
  EXPECT_EQ(kindOf(std::string(3, '\0')), TID3FrameID::fiPaddingFrame);
  // A lowercase letter or a dash makes the ID malformed, which gives fiErrorFrame rather than
  // fiUnknownFrame.
  EXPECT_EQ(kindOf("TAl1"), TID3FrameID::fiErrorFrame);
  EXPECT_EQ(kindOf("T-1"), TID3FrameID::fiErrorFrame);
}

}  // namespace
