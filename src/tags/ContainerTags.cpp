/*
 * Gathers what the container tag readers find into one result, and parses the comment and picture
 * formats they share. TTagFinds takes text values and pictures from the readers, caps each in
 * count and size, and logs problems in out_.Problems, which also marks the result as not whole.
 * Finish must come last: it settles the front cover, joins the artists, picks the album and reads
 * a front cover known only by its place in the file. ReadXiphComment walks Vorbis comment fields,
 * decoding pictures through TBase64Source and ReadPictureHead, while ReadEmbeddedId3v2 maps an
 * ID3v2 tag's frames onto the same calls.
 */
#include "tags/ContainerTags.h"

#include <algorithm>
#include <array>
#include <exception>

#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/TagCover.h"

namespace sleevo {

namespace {

// At most max bytes, not ending inside a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Non-empty values joined by "/": {"A", "", "B"} gives "A/B".
std::string JoinedValues(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) {
    if (v.empty()) continue;
    if (!out.empty()) out += "/";
    out += v;
  }
  return out;
}

}  // namespace

void TTagFinds::Problem(std::string what) {
  // Any problem, even a repeated one, marks the result as not whole.
  out_.Whole = false;
  // One of each is enough for the log; a flood of them would be a flood of log lines.
  if (out_.Problems.size() < 32 && std::find(out_.Problems.begin(), out_.Problems.end(), what) == out_.Problems.end())
    out_.Problems.push_back(std::move(what));
}

void TTagFinds::Value(TTagField field, std::string_view utf8) {
  std::vector<std::string>& list = ListOf(*this, field);
  // Values past kMaxTagValues for a field are dropped and only flagged here; Finish turns the flag
  // into one problem.
  if (list.size() >= kMaxTagValues) {
    valuesCut_ = true;
    return;
  }
  if (utf8.size() > kMaxTagTextBytes) textCut_ = true;
  // Over-long text is cut at a UTF-8 boundary before conversion to the system encoding.
  list.push_back(Utf8ToSystem(CutUtf8(utf8, kMaxTagTextBytes)));
}

bool TTagFinds::Has(TTagField field) const { return !ListOf(*this, field).empty(); }

// For text already in the system encoding, as the ID3v2 frames hold it: the same count cap, but no
// cut and no conversion.
void TTagFinds::SystemValue(TTagField field, std::string text) {
  std::vector<std::string>& list = ListOf(*this, field);
  if (list.size() >= kMaxTagValues) {
    valuesCut_ = true;
    return;
  }
  list.push_back(std::move(text));
}

void TTagFinds::Values(TTagField field, std::string_view utf8List) {
  // A list of millions of empty values costs nothing to step through once it is cut.
  if (utf8List.size() > kMaxTagTextBytes) {
    textCut_ = true;
    utf8List = CutUtf8(utf8List, kMaxTagTextBytes);
  }
  // Splits at zero bytes, and the <= keeps a trailing empty piece: "a\0b" gives "a" and "b", "a\0"
  // gives "a" and "", and an empty list gives one empty value.
  for (size_t from = 0; from <= utf8List.size();) {
    size_t zero = utf8List.find('\0', from);
    if (zero == std::string_view::npos) zero = utf8List.size();
    Value(field, utf8List.substr(from, zero - from));
    from = zero + 1;
  }
}

bool TTagFinds::RoomForPicture(uint64_t size) {
  // Oversized pictures are reported each time; pictures beyond the count cap are only counted, and
  // Finish reports them once.
  if (size > kMaxTagPictureBytes) {
    Problem("refused a picture of " + std::to_string(size) + " bytes");
    return false;
  }
  if (out_.Pictures.size() >= kMaxTagPictures) {
    ++picturesOverCount_;
    return false;
  }
  return true;
}

void TTagFinds::PictureInFile(int type, std::string mime, uint64_t at, uint64_t size, bool front) {
  if (!RoomForPicture(size)) return;
  // With no stated MIME type, it is guessed from at most the first 16 bytes read from the file.
  if (mime.empty()) mime = MimeTypeForPicture(reader_.Peek(at, static_cast<size_t>(std::min<uint64_t>(size, 16))));
  out_.Pictures.push_back({type, std::move(mime), static_cast<size_t>(size)});
  // An empty one is listed, but it is no cover to show.
  if (front && size > 0 && out_.FrontIndex < 0) {
    out_.FrontIndex = static_cast<int>(out_.Pictures.size() - 1);
    // Only the location is kept; Finish reads the bytes if a front cover is wanted.
    out_.FrontAt = at;
    out_.FrontSize = size;
  }
}

void TTagFinds::PictureDecoded(int type, std::string mime, std::string& data, bool front) {
  if (!RoomForPicture(data.size())) return;
  if (mime.empty()) mime = MimeTypeForPicture(data);
  out_.Pictures.push_back({type, std::move(mime), data.size()});
  if (front && !data.empty() && out_.FrontIndex < 0) {
    out_.FrontIndex = static_cast<int>(out_.Pictures.size() - 1);
    // The caller's data is moved out, leaving it empty, only when the front cover is wanted.
    if (wantFront_) out_.FrontData = std::move(data);
  }
}

void TTagFinds::PictureUntyped(std::string& data) {
  if (!RoomForPicture(data.size())) return;
  out_.Pictures.push_back({kNoPictureType, MimeTypeForPicture(data), data.size()});
  // The first non-empty untyped picture is held back to serve as the front cover should no typed
  // front cover turn up.
  if (untypedIndex_ < 0 && !data.empty()) {
    untypedIndex_ = static_cast<int>(out_.Pictures.size() - 1);
    if (wantFront_) untypedData_ = std::move(data);
  }
}

void TTagFinds::Finish() {
  // A typed front cover wins over the untyped fallback.
  if (out_.FrontIndex < 0 && untypedIndex_ >= 0) {
    out_.FrontIndex = untypedIndex_;
    out_.FrontData = std::move(untypedData_);
  }
  out_.Artist = JoinedValues(artists_);
  // Album artists stand in only when no artist was found.
  if (out_.Artist.empty()) out_.Artist = JoinedValues(albumArtists_);
  // Only the first album value is used.
  out_.Album = albums_.empty() ? std::string() : albums_.front();
  if (textCut_) Problem("a text longer than " + std::to_string(kMaxTagTextBytes) + " bytes was cut");
  if (valuesCut_) Problem("more than " + std::to_string(kMaxTagValues) + " values of one field: the rest not read");
  if (picturesOverCount_)
    Problem("more than " + std::to_string(kMaxTagPictures) + " pictures: " + std::to_string(picturesOverCount_) + " not listed");
  // Reads the front cover only when it was recorded by its place: wanted, not to be left in the
  // file, non-empty, and with no bytes held yet.
  if (wantFront_ && !leaveFrontInFile_ && out_.FrontIndex >= 0 && out_.FrontSize > 0 && out_.FrontData.empty() &&
      !reader_.ReadInto(out_.FrontAt, out_.FrontSize, out_.FrontData))
    Problem("the front cover could not be read");
  out_.BytesRead = reader_.BytesRead();
}

// Parses a picture block laid out as in METADATA_BLOCK_PICTURE: big-endian type, MIME length and
// MIME type, description length and description, 16 bytes of width, height, depth and colours,
// then the data length. It returns an empty string on success, otherwise the problem in words.
std::string ReadPictureHead(TByteSource& source, TPictureHead& head) {
  const uint64_t size = source.Size();
  std::string b;
  if (!source.Bytes(0, 8, b)) return "a picture cut short";
  head.Type = static_cast<int>(Be32(b));
  const uint64_t mimeLength = Be32(b, 4);
  if (mimeLength > kMaxPictureMimeBytes) return "a picture whose MIME type is longer than " + std::to_string(kMaxPictureMimeBytes) + " bytes";
  // Reads the MIME type together with the 4-byte description length after it.
  if (!source.Bytes(8, static_cast<size_t>(mimeLength) + 4, b)) return "a picture cut short";
  head.Mime = b.substr(0, static_cast<size_t>(mimeLength));
  const uint64_t descriptionLength = Be32(b, static_cast<size_t>(mimeLength));
  if (descriptionLength > kMaxPictureDescriptionBytes) return "a picture whose description is longer than " + std::to_string(kMaxPictureDescriptionBytes) + " bytes";
  // With a 10-byte MIME type and a 5-byte description, the fixed fields start at 27, the data
  // length sits at 43 and the data at 47.
  const uint64_t fixedAt = 12 + mimeLength + descriptionLength;  // width, height, depth, colours, length
  if (fixedAt > size || !source.Bytes(fixedAt, 20, b)) return "a picture cut short";
  head.DataAt = fixedAt + 20;
  head.DataSize = Be32(b, 16);
  // The stated data size may not exceed the bytes that follow the head.
  if (head.DataSize > size - head.DataAt) return "a picture larger than its block";
  return "";
}

namespace {

// The value of each base64 character; -1 for anything else ('=' included).
const std::array<int8_t, 256>& Base64Values() {
  // Built once, on first use.
  static const std::array<int8_t, 256> values = [] {
    std::array<int8_t, 256> v;
    v.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) v[uint8_t(alphabet[i])] = static_cast<int8_t>(i);
    return v;
  }();
  return values;
}

}  // namespace

TBase64Source::TBase64Source(std::string_view text) : text_(text) {
  // Text whose length is not a multiple of 4 leaves the source invalid.
  if (text.size() % 4 != 0) return;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // Each quad gives 3 bytes, less the padding: "QUJD" gives 3, "QUI=" gives 2, and empty text
  // gives a valid source of 0 bytes.
  size_ = text.size() / 4 * 3 - padding;
  valid_ = true;
}

bool TBase64Source::Bytes(uint64_t at, size_t n, std::string& out) {
  out.clear();
  // The range must lie wholly within the decoded size; at equal to the size with n 0 passes.
  if (!valid_ || at > size_ || n > size_ - at) return false;
  const std::array<int8_t, 256>& values = Base64Values();
  // Only the quads covering the range are decoded: at 4 and n 2 decode quad 1 (bytes 3 to 5), then
  // skip 1 byte and keep 2.
  const uint64_t firstQuad = at / 3, lastQuad = (at + n + 2) / 3;
  out.resize(static_cast<size_t>((lastQuad - firstQuad) * 3));
  char* o = out.data();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text_.data()) + firstQuad * 4;
  for (uint64_t q = firstQuad; q < lastQuad; ++q, p += 4) {
    const int a = values[p[0]], b = values[p[1]], c = values[p[2]], d = values[p[3]];
    // All four characters are valid: none of the values is -1, so their OR is not negative.
    if ((a | b | c | d) >= 0) {
      const uint32_t bits = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
      *o++ = static_cast<char>(bits >> 16);
      *o++ = static_cast<char>(bits >> 8);
      *o++ = static_cast<char>(bits);
      continue;
    }
    // Only the last quad may end in padding: "xx==" or "xxx=".
    const bool last = (q + 1) * 4 == text_.size();
    // A bad character anywhere else, or padding out of place, marks the whole source invalid for
    // every later call.
    if (!last || a < 0 || b < 0 || p[3] != '=' || (c < 0 && p[2] != '=')) {
      valid_ = false;
      out.clear();
      return false;
    }
    const uint32_t bits = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c < 0 ? 0 : c) << 6;
    *o++ = static_cast<char>(bits >> 16);
    // "xx==" gives one byte, "xxx=" two.
    if (c >= 0) *o++ = static_cast<char>(bits >> 8);
  }
  out.resize(static_cast<size_t>(o - out.data()));
  const size_t skip = static_cast<size_t>(at - firstQuad * 3);
  // Padding may leave fewer bytes than were asked for.
  if (out.size() < skip + n) {
    out.clear();
    return false;
  }
  if (skip > 0) out.erase(0, skip);
  out.resize(n);
  return true;
}

namespace {

// ASCII-only case folding of name; upper must already be in capitals.
bool NameIs(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

constexpr int kFrontCoverType = 3;

void TakeCommentPicture(std::string_view base64, bool structured, TTagFinds& finds) {
  TBase64Source source(base64);
  if (!source.Valid()) {
    finds.Problem("a comment picture that is not base64");
    return;
  }
  // An early bound on the decoded size, 1 MiB over the picture cap; the picture's own size meets
  // RoomForPicture's check later.
  if (source.Size() > kMaxTagPictureBytes + (uint64_t(1) << 20)) {
    finds.Problem("refused a picture of " + std::to_string(source.Size()) + " bytes");
    return;
  }
  TPictureHead head;
  if (structured) {
    const std::string problem = ReadPictureHead(source, head);
    if (!problem.empty()) {
      finds.Problem(problem + ": not taken");
      return;
    }
  } else {
    // Unstructured: the whole decoded text is the picture.
    head.DataSize = source.Size();
  }
  std::string data;
  if (!source.Bytes(head.DataAt, static_cast<size_t>(head.DataSize), data)) {
    finds.Problem("a comment picture that is not base64");
    return;
  }
  // The older COVERART field holds the picture alone, of no stated kind.
  if (structured) finds.PictureDecoded(head.Type, head.Mime, data, head.Type == kFrontCoverType);
  else finds.PictureUntyped(data);
}

}  // namespace

void ReadXiphComment(std::string_view c, TTagFinds& finds) {
  // Layout: vendor length and vendor, field count, then each field as a length and "NAME=value",
  // all lengths 32-bit little-endian. Each problem ends the reading, keeping what was found so
  // far.
  if (c.size() < 8) return finds.Problem("a Vorbis comment cut short");
  const uint64_t vendor = Le32(c);
  // Keeping vendor within size minus 8 leaves room for both length fields, so the count read below
  // stays in bounds.
  if (vendor > c.size() - 8) return finds.Problem("a Vorbis comment vendor larger than the comment");
  size_t at = 4 + static_cast<size_t>(vendor);
  const uint32_t count = Le32(c, at);
  at += 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (c.size() - at < 4) return finds.Problem("Vorbis comment fields counted beyond the comment");
    const uint64_t length = Le32(c, at);
    at += 4;
    if (length > c.size() - at) return finds.Problem("a Vorbis comment field larger than the comment");
    const std::string_view field = c.substr(at, static_cast<size_t>(length));
    at += static_cast<size_t>(length);
    const size_t eq = field.find('=');
    // A field without '=' is skipped.
    if (eq == std::string_view::npos) continue;
    const std::string_view name = field.substr(0, eq), value = field.substr(eq + 1);
    // Names match without regard to ASCII case; values go in as UTF-8.
    if (NameIs(name, "ARTIST")) finds.Value(TTagField::Artist, value);
    else if (NameIs(name, "ALBUMARTIST")) finds.Value(TTagField::AlbumArtist, value);
    else if (NameIs(name, "ALBUM")) finds.Value(TTagField::Album, value);
    else if (NameIs(name, "METADATA_BLOCK_PICTURE")) TakeCommentPicture(value, true, finds);
    else if (NameIs(name, "COVERART")) TakeCommentPicture(value, false, finds);
  }
}

void ReadEmbeddedId3v2(TTagFinds& finds, uint64_t at, uint64_t size, bool takePictures) {
  TID3v2 tag;
  // With pictures left in the file, a frame can report where its data lies (DataInFileAt,
  // DataInFileSize) instead of holding the bytes.
  tag.SetPicturesLeftInFile(true);
  try {
    tag.ReadFrom(finds.Reader().File(), at, size);
  } catch (const std::exception& e) {
    // A tag that throws while being read becomes one problem, and nothing from it is taken.
    finds.Problem(std::string("an ID3v2 tag that cannot be read: ") + e.what());
    return;
  }
  if (!tag.Active() || tag.TagBodySize() == 0) return;
  for (const auto& frame : tag.Frames()) {
    // Lead artist frames give Artist and band frames give AlbumArtist, read as a list or as a
    // single text.
    if (frame->FrameID == TID3FrameID::fiLeadArtist || frame->FrameID == TID3FrameID::fiBand) {
      const TTagField field = frame->FrameID == TID3FrameID::fiBand ? TTagField::AlbumArtist : TTagField::Artist;
      if (auto* list = dynamic_cast<const TID3SimpleListFrame*>(frame.get()))
        for (const std::string& item : list->Items) finds.SystemValue(field, item);
      else if (auto* text = dynamic_cast<const TID3TextFrame*>(frame.get()))
        finds.SystemValue(field, text->Text);
    } else if (frame->FrameID == TID3FrameID::fiAlbum) {
      if (auto* text = dynamic_cast<const TID3TextFrame*>(frame.get())) finds.SystemValue(TTagField::Album, text->Text);
    } else if (takePictures && frame->FrameID == TID3FrameID::fiPicture) {
      auto* p = dynamic_cast<TID3PictureFrame*>(frame.get());
      if (!p || p->IsLink()) continue;
      const int type = static_cast<int>(p->PictureType);
      // The front cover is picture type 3; a picture with a place in the file is listed by that
      // place, otherwise by its decoded bytes.
      if (p->DataInFileSize > 0) finds.PictureInFile(type, p->MIMEType, p->DataInFileAt, p->DataInFileSize, type == kFrontCoverType);
      else finds.PictureDecoded(type, p->MIMEType, p->Data, type == kFrontCoverType);
    }
  }
}

}  // namespace sleevo
