// The FLAC, Ogg and MP4 cover writers on tracks built here: where the picture goes, what keeps
// its bytes, which sizes, offsets, page numbers and checksums change, and what is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/HostileTracks.h"
#include "common/TestUtil.h"
#include "tags/ContainerTags.h"
#include "tags/CoverWrite.h"
#include "tags/TagCover.h"
#include "tagwrite/TagWriteUtil.h"

namespace {

using namespace sleevo::testing::hostile;
using sleevo::testing::ReadFile;
using sleevo::testing::TempDir;
using ::testing::ElementsAre;

// Reads four bytes at `at` as an unsigned big-endian number, as FLAC block headers and MP4 atom
// fields store them: bytes 00 00 01 02 give 258. The caller keeps at + 4 within the string.
uint32_t GetBe32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}
// The little-endian counterpart, used for Ogg page fields: bytes 02 01 00 00 give 258.
uint32_t GetLe32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// Base64 bit by bit, apart from the code under test.
std::string Base64(const std::string& bytes) {
  // The standard 64-character alphabet; index 0 is 'A' and index 63 is '/'.
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // `bits` collects input bits and `held` counts how many low bits of it are not yet written; bits
  // above those may be shifted out without harm because each output takes only 6 bits.
  uint32_t bits = 0;
  int held = 0;
  // Each byte adds 8 bits, and every complete group of 6 becomes one character. For "x" (0x78),
  // the first character is index 30 ('e') and 2 bits are left over.
  for (unsigned char c : bytes) {
    bits = bits << 8 | c;
    held += 8;
    while (held >= 6) out += alphabet[bits >> (held -= 6) & 63];
  }
  // Leftover bits of 2 or 4 are padded on the right with zeros. For "x", the 2 leftover bits give
  // 'A', and padding then makes "eA==".
  if (held > 0) out += alphabet[bits << (6 - held) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

// Starts with the JPEG start-of-image and APP0 marker bytes, so the data is recognisable as JPEG,
// and fills the rest with `fill`; a size below 4 cuts the markers short.
std::string Jpeg(size_t size, char fill) {
  std::string p = "\xFF\xD8\xFF\xE0";
  p.resize(size, fill);
  return p;
}

// Attaches through the same entry point the commands use. The MIME type is taken from the
// picture's own bytes and the real file system layer is used.
sleevo::TCoverEditResult Attach(const std::string& track, const std::string& picture) {
  sleevo::TCoverEdit edit;
  edit.Attach = true;
  edit.Data = picture;
  edit.Mime = sleevo::MimeTypeForPicture(picture);
  return sleevo::EditTrackCover(track, edit, sleevo::SystemFileLayer());
}
// A default edit, with Attach left unset, asks EditTrackCover to remove the first picture.
sleevo::TCoverEditResult Detach(const std::string& track) {
  return sleevo::EditTrackCover(track, {}, sleevo::SystemFileLayer());
}

// ---------------------------------------------------------------- FLAC

struct TBlock {
  // The 7-bit FLAC block type, for example 0 stream info, 1 padding, 4 comment and 6 picture.
  int type;
  // The last-metadata-block flag, which only the final block should carry.
  bool last;
  std::string body;
  // Member-wise equality, so whole block lists can be compared with EXPECT_EQ and ElementsAre.
  bool operator==(const TBlock&) const = default;
};

// The metadata blocks and what follows them, read independently of the writer.
std::vector<TBlock> FlacBlocks(const std::string& file, std::string* audio = nullptr) {
  std::vector<TBlock> blocks;
  // Skips the 4-byte "fLaC" marker.
  size_t at = 4;
  for (;;) {
    // The top bit is the last flag, the next 7 bits are the type and the low 24 bits are the body
    // length. For example, 0x84000010 is a last comment block of 16 bytes.
    const uint32_t header = GetBe32(file, at);
    const size_t length = header & 0xFFFFFF;
    blocks.push_back({int(header >> 24 & 0x7F), (header >> 31) != 0, file.substr(at + 4, length)});
    at += 4 + length;
    // The walk ends only at a block with the last flag, so every input built here sets it on one
    // block.
    if (blocks.back().last) break;
  }
  // Everything after the last block counts as audio, so a test can check it came through
  // unchanged.
  if (audio) *audio = file.substr(at);
  return blocks;
}

// Fixed audio bytes after the metadata; every test compares them before and after a write.
const std::string kFlacAudio = "\xFF\xF8\x69\x08" + std::string(5000, '\x5A');
// Stream info bodies are 34 bytes long; only the length matters here.
const std::string kStreamInfo(34, '\x11');
// Field names in mixed case, so the writer is seen to keep them as they are.
const std::string kComment = XiphComment({"TITLE=Song", "artist=Mixed Case", "ALBUM=Album"});

// The caller sets each block's last flag itself, so deliberately odd layouts can be built too.
std::string FlacFile(const std::vector<TBlock>& blocks) {
  std::string out = "fLaC";
  for (const TBlock& b : blocks) out += FlacBlock(b.type, b.body, b.last);
  return out + kFlacAudio;
}

TEST(FlacCoverWrite, PictureTakesPaddingRoomOrGrowsTheStreamAndDetachUndoesIt) {
  // The 700-byte picture and its picture-block body decide `need`, the full size of the block the
  // writer must insert.
  const std::string picture = Jpeg(700, 'j');
  const std::string structure = sleevo::FrontCoverStructure("image/jpeg", picture);
  // The 4-byte block header plus the body.
  const size_t need = 4 + structure.size();
  const TBlock info{0, false, kStreamInfo}, comment{4, false, kComment}, lastComment{4, true, kComment};
  const TBlock pictureBlock{6, false, structure}, lastPicture{6, true, structure};
  // A padding block of n zero bytes, whose full size is n + 4.
  auto padding = [](size_t n, bool last) { return TBlock{1, last, std::string(n, '\0')}; };
  struct Case {
    const char* name;
    std::vector<TBlock> before, attached;
    // `sameSize`: the picture fitted into existing padding, so the file length did not change.
    // `detachRestores`: detach gives back the original bytes exactly.
    bool sameSize, detachRestores;
  } cases[] = {
      {"ample padding", {info, comment, padding(4096, true)}, {info, comment, pictureBlock, padding(4096 - need, true)}, true, true},
      {"padding of exactly the block's size", {info, comment, padding(need - 4, true)}, {info, comment, lastPicture}, true, false},
      {"padding 2 bytes short of room for its own header", {info, comment, padding(need - 2, true)},
       {info, comment, pictureBlock, padding(need - 2, true)}, false, false},
      {"no padding: the last flag moves", {info, lastComment}, {info, comment, lastPicture}, false, true},
      {"padding before the comment", {info, padding(need, false), lastComment}, {info, pictureBlock, padding(0, false), lastComment}, true, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = FlacFile(c.before);
    const std::string track = dir.write("t.flac", original);
    const sleevo::TCoverEditResult done = Attach(track, picture);
    EXPECT_TRUE(done.Changed);
    const std::string attached = ReadFile(track);
    std::string audio;
    EXPECT_EQ(FlacBlocks(attached, &audio), c.attached);
    EXPECT_EQ(audio, kFlacAudio);
    // The file length stays the same only when padding gave the room.
    EXPECT_EQ(attached.size() == original.size(), c.sameSize);
    // With `true`, the reader also loads the front picture's data, which is compared with what was
    // attached.
    const sleevo::TOtherTags read = sleevo::ReadOtherTags(track, true);
    EXPECT_TRUE(read.Whole);
    EXPECT_EQ(read.FrontData, picture);

    const sleevo::TCoverEditResult removed = Detach(track);
    EXPECT_TRUE(removed.Changed);
    // Detach reports the type and data size of the picture it removed.
    EXPECT_EQ(removed.PictureType, 3);
    EXPECT_EQ(removed.Bytes, picture.size());
    const std::string detached = ReadFile(track);
    // Byte-for-byte restoration is expected only in the cases marked for it.
    EXPECT_EQ(detached == original, c.detachRestores);
    EXPECT_TRUE(sleevo::ReadOtherTags(track, false).Pictures.empty());
    std::string after;
    std::vector<TBlock> kept = FlacBlocks(detached, &after);
    EXPECT_EQ(after, kFlacAudio);
    // Whatever detach leaves, the final metadata block must carry the last flag.
    EXPECT_TRUE(kept.back().last);
  }
}

TEST(FlacCoverWrite, FrontCoverWithoutDescriptionIsKeptAndDetachTakesTheFirstPicture) {
  TempDir dir;
  // Builds a FLAC picture body: type, MIME length and text, description length and text, four zero
  // 32-bit fields, then the data length and data.
  auto pictureBody = [](int type, const std::string& description, const std::string& data) {
    return Be32(type) + Be32(10) + "image/jpeg" + Be32(uint32_t(description.size())) + description + std::string(16, '\0') +
           Be32(uint32_t(data.size())) + data;
  };
  // A back cover (type 4) and a front cover (type 3) that has a description.
  const std::string back = pictureBody(4, "", Jpeg(50, 'b')), described = pictureBody(3, "live", Jpeg(60, 'd'));
  const std::string front = pictureBody(3, "", Jpeg(70, 'f'));
  // A front cover with a description is another picture: the new one is added.
  const std::string withDescribed = FlacFile({{0, false, kStreamInfo}, {6, false, back}, {6, true, described}});
  std::string track = dir.write("a.flac", withDescribed);
  // Neither one counts as an undescribed front cover, so a third picture is added.
  EXPECT_TRUE(Attach(track, Jpeg(40, 'n')).Changed);
  EXPECT_EQ(sleevo::ReadOtherTags(track, false).Pictures.size(), 3u);
  // One without: kept, and the file not even rewritten.
  const std::string withFront = FlacFile({{0, false, kStreamInfo}, {6, false, back}, {6, true, front}});
  track = dir.write("b.flac", withFront);
  // An undescribed front cover already exists, so nothing is written and the bytes stay identical.
  EXPECT_FALSE(Attach(track, Jpeg(40, 'n')).Changed);
  EXPECT_EQ(ReadFile(track), withFront);
  // Detach removes the first picture in file order, the 50-byte back cover, and not the front
  // cover.
  const sleevo::TCoverEditResult removed = Detach(track);
  EXPECT_EQ(removed.PictureType, 4);
  EXPECT_EQ(removed.Bytes, 50u);
  // The front cover stays, and it now ends the metadata with the last flag.
  EXPECT_THAT(FlacBlocks(ReadFile(track)), ElementsAre(TBlock{0, false, kStreamInfo}, TBlock{6, true, front}));
  EXPECT_TRUE(Detach(track).Changed);
  // Once no picture is left, detach reports no change.
  EXPECT_FALSE(Detach(track).Changed);
  // Only the stream info block remains, now flagged as last.
  EXPECT_EQ(ReadFile(track), FlacFile({{0, true, kStreamInfo}}));
}

// ---------------------------------------------------------------- Ogg

struct TOggPageView {
  // The header type byte: 1 marks a continued packet, 2 the first page and 4 the last page.
  uint8_t flags;
  uint64_t granule;
  uint32_t serial, sequence;
  std::string lacing, body;
  bool crcHolds;
};

// Splits a file into Ogg pages using the header layout: flags at 5, granule at 6 to 13, serial at
// 14, sequence at 18, checksum at 22, segment count at 26 and the lacing table from 27.
std::vector<TOggPageView> OggPages(const std::string& file) {
  std::vector<TOggPageView> pages;
  for (size_t at = 0; at < file.size();) {
    // A page that does not start with "OggS" is reported as a failure, and the walk stops there
    // instead of reading garbage.
    EXPECT_EQ(file.compare(at, 4, "OggS"), 0) << "at " << at;
    if (file.compare(at, 4, "OggS") != 0) break;
    TOggPageView p;
    p.flags = uint8_t(file[at + 5]);
    p.granule = GetLe32(file, at + 6) | uint64_t(GetLe32(file, at + 10)) << 32;
    p.serial = GetLe32(file, at + 14);
    p.sequence = GetLe32(file, at + 18);
    const size_t count = uint8_t(file[at + 26]);
    p.lacing = file.substr(at + 27, count);
    size_t body = 0;
    // The body length is the sum of the lacing values; for example 255, 255, 90 gives 600.
    for (char c : p.lacing) body += uint8_t(c);
    p.body = file.substr(at + 27 + count, body);
    std::string page = file.substr(at, 27 + count + body);
    // The checksum is computed with its own 4-byte field zeroed, and the result is compared with
    // the value that was stored there.
    page.replace(22, 4, std::string(4, '\0'));
    p.crcHolds = OggCrc(page) == GetLe32(file, at + 22);
    pages.push_back(p);
    at += 27 + count + body;
  }
  return pages;
}

// The packets of one stream, and the sequence numbers in order.
std::vector<std::string> OggPackets(const std::vector<TOggPageView>& pages) {
  std::vector<std::string> packets;
  std::string packet;
  for (const auto& p : pages) {
    size_t at = 0;
    for (char l : p.lacing) {
      packet.append(p.body, at, uint8_t(l));
      at += uint8_t(l);
      if (uint8_t(l) < 255) packets.push_back(std::move(packet)), packet.clear();
    }
  }
  return packets;
}

// Pages as an encoder writes them: the identification header alone, the comment and setup
// headers together, then audio pages with granule positions.
std::string OggFile(const std::string& id, const std::string& comment, const std::string& setup, int audioPages) {
  std::string out;
  // Each page gets the next sequence number, starting at 0.
  uint32_t sequence = 0;
  auto page = [&](char flags, uint64_t granule, const std::string& lacing, const std::string& body) {
    // Version 0, then flags, the granule as two 32-bit halves, a fixed serial, the sequence number
    // and a zeroed checksum, followed by the segment count, which must fit in one byte.
    std::string p = "OggS" + std::string(1, '\0') + flags + Le32(uint32_t(granule)) + Le32(uint32_t(granule >> 32)) + Le32(0xC0FFEE) +
                    Le32(sequence++) + Le32(0) + char(lacing.size()) + lacing + body;
    // The checksum is computed over the page with that field still zero, then written into it.
    p.replace(22, 4, Le32(OggCrc(p)));
    out += p;
  };
  // For example, a 600-byte packet gives 255, 255, 90; a length that is a multiple of 255 ends
  // with a 0 entry, so the packet still ends.
  auto lacingOf = [](const std::string& packet) { return std::string(packet.size() / 255, char(255)) + char(packet.size() % 255); };
  // The identification header is alone on the first page, flagged 2.
  page(2, 0, lacingOf(id), id);
  // The comment and setup packets share one lacing sequence, which is split into pages.
  std::string lacing = lacingOf(comment) + (setup.empty() ? "" : lacingOf(setup)), body = comment + setup;
  bool continued = false;
  // Each page takes at most 255 lacing entries together with the bytes they cover.
  for (size_t from = 0; from < lacing.size(); from += 255) {
    const size_t n = std::min<size_t>(255, lacing.size() - from);
    size_t bytes = 0;
    bool ends = false;
    for (size_t i = from; i < from + n; ++i) bytes += uint8_t(lacing[i]), ends |= uint8_t(lacing[i]) < 255;
    // A page on which no packet ends gets granule -1, and a page that continues the previous
    // page's packet gets flag 1.
    page(continued ? 1 : 0, ends ? 0 : ~uint64_t(0), lacing.substr(from, n), body.substr(0, bytes));
    body.erase(0, bytes);
    // The next page is continued when this page's last lacing value is 255.
    continued = uint8_t(lacing[from + n - 1]) == 255;
  }
  for (int i = 0; i < audioPages; ++i) {
    const std::string audio(300 + i, char('a' + i % 26));
    // Audio packets of 300 bytes or more each fit on one page. Granules grow by 960 per page, and
    // the final page is flagged 4.
    page(i + 1 == audioPages ? 4 : 0, uint64_t(960) * (i + 1), lacingOf(audio), audio);
  }
  return out;
}

TEST(OggCoverWrite, CommentPagesAreLaidOutAnewAndLaterPagesRenumbered) {
  // The setup packet is 3007 bytes long, so it sits on the comment page and runs on past it.
  const std::string vorbisId = "\x01vorbis" + std::string(23, '\x02'), setup = "\x05vorbis" + std::string(3000, '\x07');
  const std::string opusId = "OpusHead" + std::string(11, '\x01');
  // A COVERART field ends the list, so detach finds a picture listed before the new one.
  const std::vector<std::string> fields = {"TITLE=Song", "Artist=Mixed", "album=lower", "COVERART=" + Base64("x")};
  // A Vorbis comment packet: type 3, "vorbis", the comment, and a final framing byte of 1.
  auto vorbisComment = [&](const std::vector<std::string>& f) { return "\x03vorbis" + XiphComment(f) + "\x01"; };
  // Four bytes after the Opus comment; the expected packet keeps them, so the writer must preserve
  // them.
  auto opusComment = [&](const std::vector<std::string>& f) { return "OpusTags" + XiphComment(f) + std::string("\0pad", 4); };
  // A field of about 150 KB, which makes the comment packet span several pages.
  const std::string bigField = "DESCRIPTION=" + std::string(150000, 'd');
  struct Case {
    const char* name, *ext;
    std::string id, comment, setup;
    std::vector<std::string> fields;
    size_t picture;
  } cases[] = {
      {"Vorbis, comment and setup on one page, growing to several", ".ogg", vorbisId, "", setup, fields, 100000},
      {"Vorbis, a comment of three pages growing by one", ".ogg", vorbisId, "", setup, {bigField, "ARTIST=x"}, 60000},
      {"Opus, small picture on the same page count", ".opus", opusId, "", "", fields, 500},
      {"Opus, comment over several pages", ".opus", opusId, "", "", {bigField}, 300000},
  };
  TempDir dir;
  // Taken by copy because `comment` is filled in from the fields below.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    const bool opus = std::string(c.ext) == ".opus";
    c.comment = opus ? opusComment(c.fields) : vorbisComment(c.fields);
    // 40 audio pages, which must come out unchanged behind the rewritten header pages.
    const std::string original = OggFile(c.id, c.comment, c.setup, 40);
    const std::string track = dir.write(std::string("t") + c.ext, original);
    const std::string picture = Jpeg(c.picture, 'p');
    ASSERT_TRUE(Attach(track, picture).Changed);

    const std::string attached = ReadFile(track);
    const auto before = OggPages(original), after = OggPages(attached);
    // Every page sound and numbered on from 0; the audio pages' granules and bodies unchanged.
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(after[i].crcHolds) << i;
      // Sequence numbers must run on without gaps, however many header pages were added.
      EXPECT_EQ(after[i].sequence, i);
      EXPECT_EQ(after[i].serial, 0xC0FFEEu);
    }
    const size_t audio = 40;
    ASSERT_GT(after.size(), audio);
    // The last 40 pages on each side are the audio pages; they are compared by granule, flags and
    // body.
    for (size_t i = 0; i < audio; ++i) {
      const auto& a = after[after.size() - audio + i];
      const auto& b = before[before.size() - audio + i];
      EXPECT_EQ(a.granule, b.granule);
      EXPECT_EQ(a.flags, b.flags);
      EXPECT_EQ(a.body, b.body);
    }
    // The packets: only the comment differs, by one field at its end.
    auto packetsBefore = OggPackets(before), packetsAfter = OggPackets(after);
    // Packet 1 is the comment; every other packet must be byte-identical.
    ASSERT_EQ(packetsAfter.size(), packetsBefore.size());
    for (size_t i = 0; i < packetsBefore.size(); ++i)
      if (i != 1) {
        EXPECT_EQ(packetsAfter[i], packetsBefore[i]) << i;
      }
    // The new field is the Base64 of the FLAC-style picture structure, appended after the existing
    // fields.
    const std::string field = "METADATA_BLOCK_PICTURE=" + Base64(sleevo::FrontCoverStructure("image/jpeg", picture));
    std::vector<std::string> expected = c.fields;
    expected.push_back(field);
    EXPECT_EQ(packetsAfter[1], opus ? opusComment(expected) : vorbisComment(expected));
    const sleevo::TOtherTags read = sleevo::ReadOtherTags(track, true);
    EXPECT_TRUE(read.Whole);
    EXPECT_EQ(read.FrontData, picture);

    // The first picture is the COVERART field where there is one, as the walk lists it.
    const sleevo::TCoverEditResult removed = Detach(track);
    EXPECT_TRUE(removed.Changed);
    // When a COVERART field exists, detach removes it first and reports no picture type, so a
    // second detach is needed for the attached picture. Otherwise one detach restores the exact
    // original bytes.
    const bool coverArt = c.fields.back().starts_with("COVERART=");
    EXPECT_EQ(removed.PictureType, coverArt ? sleevo::kNoPictureType : 3);
    if (!coverArt) EXPECT_EQ(ReadFile(track), original);
    else EXPECT_TRUE(Detach(track).Changed);
  }
}

TEST(OggCoverWrite, SoundPagesAreRequired) {
  const std::string comment = "OpusTags" + XiphComment({"A=b"});
  const std::string good = OggFile("OpusHead" + std::string(11, '\x01'), comment, "", 3);
  // The spoiled bytes are: one byte flipped in the final audio page, the last 5 bytes cut off, and
  // a broken comment signature.
  struct Case { const char* name; std::function<void(std::string&)> spoil; const char* problem; } cases[] = {
      {"a later page's checksum", [](std::string& f) { f[f.size() - 10] ^= 1; }, "checksum does not hold"},
      {"a page cut short", [](std::string& f) { f.resize(f.size() - 5); }, nullptr},
      {"a comment without its prefix", [](std::string& f) { f.replace(f.find("OpusTags"), 4, "Opux"); }, nullptr},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.spoil(bytes);
    const std::string track = dir.write("t.opus", bytes);
    try {
      // The picture is about 70 KB, about 93 KB in Base64, so the comment needs more pages and
      // every later page gets renumbered and checked.
      Attach(track, Jpeg(70000, 'q'));  // grows the comment to two pages: every later page is checked
      // Reached only if the writer accepted the spoiled track.
      ADD_FAILURE() << "not refused";
    } catch (const sleevo::ECoverWriteError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("Opus"));
      if (c.problem) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(c.problem));
      }
    }
    // A refusal leaves the file untouched.
    EXPECT_EQ(ReadFile(track), bytes);
  }
}

// ---------------------------------------------------------------- MP4

struct TAtomView {
  // The path of names from the root, for example "/moov/udta"; the offset of the atom header; and
  // its 32-bit size field.
  std::string path;
  uint64_t at, size;
};

// Every atom of the tree, depth first, with its path; containers by name.
void Mp4Atoms(const std::string& f, size_t from, size_t end, const std::string& parent, std::vector<TAtomView>& out) {
  // The number of bytes to skip after the 8-byte header before the children start; meta has 4
  // bytes of version and flags.
  static const std::map<std::string, size_t> containers = {{"moov", 0}, {"trak", 0}, {"mdia", 0}, {"minf", 0}, {"stbl", 0},
                                                           {"udta", 0}, {"meta", 4}, {"ilst", 0}, {"covr", 0}};
  // Reads on only while a complete 8-byte header fits within the parent.
  for (size_t at = from; at + 8 <= end;) {
    const uint64_t size = GetBe32(f, at);
    const std::string name = f.substr(at + 4, 4);
    out.push_back({parent + "/" + name, at, size});
    // Sizes below 8, such as 0 (to the end) or 1 (a 64-bit size), are listed but end this level,
    // so the walk cannot stand still.
    if (size < 8) return;
    auto c = containers.find(name);
    // Children are read from after the header and skip bytes up to the parent's end.
    if (c != containers.end()) Mp4Atoms(f, at + 8 + c->second, at + size, parent + "/" + name, out);
    at += size;
  }
}
std::vector<TAtomView> Mp4Atoms(const std::string& f) {
  std::vector<TAtomView> out;
  Mp4Atoms(f, 0, f.size(), "", out);
  return out;
}
// The first match in depth-first order, or null when there is none.
const TAtomView* Find(const std::vector<TAtomView>& atoms, const std::string& path) {
  for (const auto& a : atoms)
    if (a.path == path) return &a;
  return nullptr;
}
std::vector<uint64_t> ChunkOffsets(const std::string& f) {
  std::vector<uint64_t> out;
  for (const auto& a : Mp4Atoms(f)) {
    const bool wide = a.path.ends_with("/co64");
    if (!wide && !a.path.ends_with("/stco")) continue;
    // Version and flags occupy bytes 8 to 11, and the entry count sits at 12; entries start at 16,
    // 4 bytes wide in stco and 8 bytes wide in co64.
    const uint32_t count = GetBe32(f, a.at + 12);
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(wide ? uint64_t(GetBe32(f, a.at + 16 + 8 * i)) << 32 | GetBe32(f, a.at + 20 + 8 * i) : GetBe32(f, a.at + 16 + 4 * i));
  }
  return out;
}

// ftyp, then moov and mdat in the order asked; the chunk tables point at the chunks in mdat.
std::string Mp4File(bool moovFirst, const std::string& udta, uint32_t farOffset = 0) {
  // Three 1000-byte chunks, each filled with a different letter, so every offset can be checked by
  // the byte it points at.
  const std::string chunks = std::string(1000, 'A') + std::string(1000, 'B') + std::string(1000, 'C');
  auto moovWith = [&](uint64_t mdatBody) {
    // The first track's 32-bit table lists the A and B chunks, plus `farOffset` as a third entry
    // when one is given.
    const std::string stco = Atom("stco", Be32(0) + Be32(farOffset ? 3 : 2) + Be32(uint32_t(mdatBody)) + Be32(uint32_t(mdatBody + 1000)) +
                                              (farOffset ? Be32(farOffset) : ""));
    // The second track's 64-bit table lists the C chunk.
    const std::string co64 = Atom("co64", Be32(0) + Be32(1) + Be64(mdatBody + 2000));
    auto trak = [](const std::string& table) {
      return Atom("trak", Atom("tkhd", std::string(84, '\0')) + Atom("mdia", Atom("minf", Atom("stbl", Atom("stsd", Be32(0) + Be32(0)) + table))));
    };
    return Atom("moov", Atom("mvhd", std::string(100, '\0')) + trak(stco) + trak(co64) + udta);
  };
  const std::string ftyp = Ftyp();
  // The moov size does not depend on the offset values, because the tables are fixed width, so a
  // trial build with 0 gives the size.
  const size_t moovSize = moovWith(0).size();
  // When moov comes first, the media data starts after ftyp, moov and mdat's 8-byte header.
  if (moovFirst) return ftyp + moovWith(ftyp.size() + moovSize + 8) + Atom("mdat", chunks);
  return ftyp + Atom("mdat", chunks) + moovWith(ftyp.size() + 8);
}

std::string Ilst(const std::string& items) { return Atom("ilst", items); }
// A meta atom with its 4 version/flags bytes and a handler atom ahead of the given contents.
std::string Meta(const std::string& inside) { return Atom("meta", Be32(0) + Atom("hdlr", Be32(0) + Be32(0) + "mdirappl" + std::string(9, '\0')) + inside); }
std::string Udta(const std::string& inside) { return Atom("udta", inside); }
const std::string kTitle = Atom("\xA9" "nam", Data(1, "Song"));

TEST(Mp4CoverWrite, FreeRoomIsUsedOrChunkOffsetsFollowTheMediaData) {
  const std::string picture = Jpeg(900, 'm');
  // The covr header of 8 bytes, plus a data atom of an 8-byte header, a 4-byte type and 4 locale
  // bytes, plus the image.
  const size_t covr = 8 + 16 + picture.size();
  struct Case {
    const char* name;
    bool moovFirst;
    std::string udta;
    bool moovKeepsSize, offsetsMove, detachRestores;
  } cases[] = {
      {"moov first, no free atom", true, Udta(Meta(Ilst(kTitle))), false, true, true},
      {"moov first, free atom after ilst with room", true, Udta(Meta(Ilst(kTitle) + Atom("free", std::string(2000, '\0')))), true, false, true},
      {"moov first, free atom exactly the item's size", true, Udta(Meta(Ilst(kTitle) + Atom("free", std::string(covr - 8, '\0')))), true, false, false},
      {"moov first, free atom 4 bytes too big to leave a free atom", true, Udta(Meta(Ilst(kTitle) + Atom("free", std::string(covr - 4, '\0')))),
       false, true, false},
      {"moov first, free atom after udta", true, Udta(Meta(Ilst(kTitle))) + Atom("free", std::string(4000, '\0')), true, false, true},
      {"moov after mdat", false, Udta(Meta(Ilst(kTitle))), false, false, true},
      {"moov first, no udta at all", true, "", false, true, false},
      {"moov first, udta without meta", true, Udta(Atom("\xA9" "day", "2001")), false, true, false},
      {"moov first, meta without ilst", true, Udta(Meta("")), false, true, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = Mp4File(c.moovFirst, c.udta);
    const std::string track = dir.write("t.m4a", original);
    const std::vector<uint64_t> offsets = ChunkOffsets(original);
    ASSERT_EQ(offsets.size(), 3u);
    // Each chunk is where the table says, before and after.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(original[offsets[i]], char('A' + i));

    ASSERT_TRUE(Attach(track, picture).Changed);
    const std::string attached = ReadFile(track);
    const auto before = Mp4Atoms(original), after = Mp4Atoms(attached);
    EXPECT_EQ(Find(after, "/moov")->size == Find(before, "/moov")->size, c.moovKeepsSize);
    const std::vector<uint64_t> moved = ChunkOffsets(attached);
    ASSERT_EQ(moved.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(attached[moved[i]], char('A' + i));
      // Offsets change only when a grown moov lies ahead of mdat.
      EXPECT_EQ(moved[i] != offsets[i], c.offsetsMove);
    }
    const TAtomView* data = Find(after, "/moov/udta/meta/ilst/covr/data");
    ASSERT_NE(data, nullptr);
    // The data payload is type 13 (JPEG), a zero locale, and then the picture.
    EXPECT_EQ(attached.substr(data->at + 8, 8 + picture.size()), Be32(13) + Be32(0) + picture);
    EXPECT_NE(Find(after, "/moov/udta/meta/hdlr"), nullptr);
    // What was in the item list before is still there, byte for byte.
    if (const TAtomView* title = Find(before, "/moov/udta/meta/ilst/\xA9" "nam")) {
      // The title item keeps its bytes, wherever it ends up.
      EXPECT_EQ(attached.substr(Find(after, "/moov/udta/meta/ilst/\xA9" "nam")->at, title->size), original.substr(title->at, title->size));
    }
    const sleevo::TOtherTags read = sleevo::ReadOtherTags(track, true);
    EXPECT_TRUE(read.Whole);
    EXPECT_EQ(read.FrontData, picture);
    // A second picture is not added: covr's image is the front cover.
    EXPECT_FALSE(Attach(track, Jpeg(50, 'x')).Changed);
    EXPECT_EQ(ReadFile(track), attached);

    const sleevo::TCoverEditResult removed = Detach(track);
    EXPECT_TRUE(removed.Changed);
    EXPECT_EQ(removed.Bytes, picture.size());
    const std::string detached = ReadFile(track);
    EXPECT_EQ(detached == original, c.detachRestores);
    // Detach removes the covr item itself, not only its data.
    EXPECT_EQ(Find(Mp4Atoms(detached), "/moov/udta/meta/ilst/covr"), nullptr);
    const std::vector<uint64_t> back = ChunkOffsets(detached);
    // Whether or not the file shrinks back, the tables still point at their chunks.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(detached[back[i]], char('A' + i));
    EXPECT_TRUE(sleevo::ReadOtherTags(track, false).Whole);
  }
}

TEST(Mp4CoverWrite, DetachTakesTheFirstImageAndRefusalsLeaveTheTrack) {
  TempDir dir;
  // An empty covr item first: the images are in the second, as the walk lists them.
  const std::string two = Mp4File(true, Udta(Meta(Ilst(Atom("covr", Data(1, "text")) + kTitle +
                                                        Atom("covr", Data(14, "\x89PNG\r\n\x1A\none") + Data(13, "\xFF\xD8\xFFtwo"))))));
  std::string track = dir.write("two.m4a", two);
  const sleevo::TCoverEditResult removed = Detach(track);
  EXPECT_EQ(removed.Bytes, 11u);
  const sleevo::TOtherTags read = sleevo::ReadOtherTags(track, true);
  ASSERT_EQ(read.Pictures.size(), 1u);
  EXPECT_EQ(read.FrontData, "\xFF\xD8\xFFtwo");

  // The refusals: a grown moov would push this 32-bit offset past its range; stray bytes follow
  // the last atom; a size-0 atom runs to moov's end; and an ilst is sized beyond its parent.
  struct Case { const char* name; std::string bytes; const char* problem; } cases[] = {
      {"a 32-bit chunk offset that would pass 4 GB", Mp4File(true, Udta(Meta(Ilst(kTitle))), 0xFFFFFFF0u), "would pass 4 GB"},
      {"bytes after the last atom", Mp4File(false, "") + "xyz", "bytes after the last atom"},
      {"an atom sized to run to the end of moov, where udta would go",
       Ftyp() + Atom("moov", Atom("mvhd", std::string(100, '\0')) + Be32(0) + "skip" + std::string(20, '\0')), "runs to the end of moov"},
      {"an item list larger than its parent", Ftyp() + Atom("moov", Atom("udta", Atom("meta", Be32(0) + Be32(5000) + "ilst"))), "MP4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    track = dir.write("bad.m4a", c.bytes);
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the type.
    EXPECT_THROW(
        try { Attach(track, Jpeg(100, 'z')); } catch (const sleevo::ECoverWriteError& e) {
          EXPECT_THAT(e.what(), ::testing::HasSubstr(c.problem));
          EXPECT_THAT(e.what(), ::testing::HasSubstr("MP4"));
          throw;
        },
        sleevo::ECoverWriteError);
    EXPECT_EQ(ReadFile(track), c.bytes);
  }
}

// ---------------------------------------------------------------- failures

// A disk that fills up during the rewrite, or an exchange that fails, leaves each format's track
// byte for byte and no copy beside it.
TEST(ContainerCoverWrite, FailedRewriteLeavesTheTrack) {
  const std::string flac = FlacFile({{0, false, kStreamInfo}, {4, true, kComment}});
  const std::string opus = OggFile("OpusHead" + std::string(11, '\x01'), "OpusTags" + XiphComment({"A=b"}), "", 20);
  const std::string m4a = Mp4File(true, Udta(Meta(Ilst(kTitle))));
  struct Case { const char* name; std::string bytes; } tracks[] = {{"t.flac", flac}, {"t.opus", opus}, {"t.m4a", m4a}};
  TempDir dir;
  for (const auto& t : tracks) {
    for (const bool full : {true, false}) {
      SCOPED_TRACE(std::string(t.name) + (full ? ": disk full" : ": exchange fails"));
      const std::string track = dir.write(t.name, t.bytes);
      tagwrite::CountingLayer layer;
      // A 200-byte allowance makes a write run out partway through the rewrite and throw ENOSPC.
      if (full) layer.budget = 200;
      else layer.failReplace = true;
      sleevo::TCoverEdit edit;
      edit.Attach = true;
      edit.Data = Jpeg(5000, 'f');
      edit.Mime = "image/jpeg";
      EXPECT_THROW(sleevo::EditTrackCover(track, edit, layer), sleevo::EInOutError);
      EXPECT_TRUE(ReadFile(track) == t.bytes);
      std::string left;
      // The listing includes hidden entries, so a leftover temporary copy would show up.
      sleevo::testing::RunCommand("ls -A '" + dir.path() + "'", &left);
      EXPECT_EQ(left.find(".sleevo-"), std::string::npos) << left;
    }
  }
}

// ---------------------------------------------------------------- hostile tracks

// Every crafted track of these formats that its walk did not read whole is refused by both
// commands, byte for byte untouched; one it did read whole is changed and reads whole again.
TEST(ContainerCoverWrite, HostileTracksAreRefusedUnlessReadWhole) {
  TempDir dir;
  int refused = 0;
  for (const TCase& c : Cases()) {
    const std::string ext = c.ext;
    // Only the formats these writers handle are tried.
    if (ext != ".flac" && ext != ".ogg" && ext != ".opus" && ext != ".m4a") continue;
    SCOPED_TRACE(c.name);
    const std::string bytes = c.make();
    const std::string track = dir.write("h" + ext, bytes);
    // Whether the reader walked the whole track decides which outcome is expected.
    const bool whole = sleevo::ReadOtherTags(track, false, true).Whole;
    if (!whole) {
      ++refused;
      // Both attach and detach must refuse a track that was not read whole.
      EXPECT_THROW(Attach(track, Jpeg(64, 'h')), sleevo::ECoverWriteError);
      EXPECT_THROW(Detach(track), sleevo::ECoverWriteError);
      EXPECT_EQ(ReadFile(track), bytes);
      continue;
    }
    // A track read whole is either changed and still readable whole, or refused with its bytes
    // unchanged.
    try {
      Attach(track, Jpeg(64, 'h'));
      EXPECT_TRUE(sleevo::ReadOtherTags(track, false, true).Whole);
    } catch (const sleevo::ECoverWriteError& e) {
      // The writer's own checks may refuse what the walk let pass; then nothing changed.
      EXPECT_EQ(ReadFile(track), bytes) << e.what();
    }
  }
  // At least 8 of the crafted tracks must fall on the refused side.
  EXPECT_GE(refused, 8);
}

}  // namespace
