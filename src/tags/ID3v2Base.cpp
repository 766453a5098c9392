/*
 * Reads an ID3v2 tag, from a named file or from a whole or ranged stream, into a list of frame
 * objects, and provides the byte stream that frames decode from and encode into. Open and both
 * ReadFrom overloads end in ReadFile, which marks reading, resets state and calls ReadTag. ReadTag
 * checks the 10-byte header, gets the body (mapped, read plainly, or with unsynchronisation
 * undone), then ReadExtendedHeader and ReadFrames walk it, with each frame decoding content from a
 * stream bounded to that frame. Faults that would make a rewrite lose bytes are recorded once by
 * Refuse while reading goes on. Hard faults throw EID3Error, and the controller becomes active
 * only when ReadTag returns.
 */
#include "tags/ID3v2Base.h"

#include <algorithm>
#include <cstring>

#include "support/sysutils.h"

namespace sleevo {

// ---------------------------------------------------------------- TID3Stream

TID3Stream::TID3Stream(std::string_view body)
    : data_(new char[body.size() ? body.size() : 1]), base_(data_.get()), size_(body.size()), frameEnd_(body.size()) {
  // Owns a copy of body. At least one byte is allocated, so an empty body still gets a real
  // buffer.
  std::memcpy(data_.get(), body.data(), body.size());
}

// Views body without copying; the caller keeps body alive while the stream is read, as ReadTag
// does with its mapping.
TID3Stream TID3Stream::Over(std::string_view body) {
  TID3Stream s;
  s.base_ = body.data();
  s.size_ = body.size();
  s.frameEnd_ = body.size();
  return s;
}

void TID3Stream::SetFrameBounds(size_t start, size_t end) {
  // Clamped so that start <= end <= size. For example, with size 100, bounds (120, 50) become
  // (100, 100), and every read then finds nothing.
  frameStart_ = std::min(start, size_);
  frameEnd_ = std::clamp(end, frameStart_, size_);
  pos_ = frameStart_;
}

uint8_t TID3Stream::ReadByte() {
  // Past the frame's end a read yields 0 rather than failing, so a field cut short reads as zeros.
  if (pos_ >= frameEnd_) return 0;
  return static_cast<uint8_t>(base_[pos_++]);
}

std::string TID3Stream::ReadBytes(size_t count) {
  count = std::min(count, Remaining());
  std::string r(base_ + pos_, count);
  pos_ += count;
  return r;
}

std::string TID3Stream::ReadRest() { return ReadBytes(Remaining()); }

uint32_t TID3Stream::ReadBigEndian(int bytes) {
  uint32_t v = 0;
  // Most significant byte first; with only 0x12 0x34 left, ReadBigEndian(4) gives 0x12340000.
  for (int i = 0; i < bytes; ++i) v = (v << 8) | ReadByte();
  return v;
}

uint32_t TID3Stream::ReadSynchsafe(int bytes) {
  uint32_t v = 0;
  // Seven bits from each byte, the top bit dropped; bytes 00 00 02 01 give 2<<7 | 1 = 257.
  for (int i = 0; i < bytes; ++i) v = (v << 7) | (ReadByte() & 0x7F);
  return v;
}

TID3Encoding TID3Stream::ReadEncodingByte() {
  uint8_t b = ReadByte();
  // Only the four encodings 0 to 3 are returned; any other byte throws.
  if (b > 3) throw EID3Error("Unknown encoding");
  return static_cast<TID3Encoding>(b);
}

std::string TID3Stream::ReadText(TID3Encoding source) { return DecodeText(source); }

std::string TID3Stream::DecodeText(TID3Encoding source) {
  const char* p = base_;
  switch (source) {
    case ienISO_8859_1:
    case ienUTF_8: {
      // Scans to a zero byte or the frame's end. The terminator is consumed only when one was
      // found.
      size_t end = pos_;
      while (end < frameEnd_ && p[end] != 0) ++end;
      std::string_view raw(p + pos_, end - pos_);
      pos_ = end < frameEnd_ ? end + 1 : end;
      return source == ienUTF_8 ? Utf8ToSystem(raw) : Latin1ToSystem(raw);
    }
    case ienUTF_16:
    case ienUTF_16BE: {
      bool bigEndian = source == ienUTF_16BE;
      if (source == ienUTF_16) {
        // With fewer than two bytes left, a UTF-16 text is empty and nothing is consumed.
        if (Remaining() < 2) return {};
        auto b0 = static_cast<uint8_t>(p[pos_]), b1 = static_cast<uint8_t>(p[pos_ + 1]);
        // Some encoders leave the mark out; their text is little-endian, as on the machines
        // they ran on.
        if (b0 == 0xFF && b1 == 0xFE) pos_ += 2;
        else if (b0 == 0xFE && b1 == 0xFF) {
          bigEndian = true;
          pos_ += 2;
        }
      }
      std::u16string text;
      // Reads whole 16-bit units until a zero unit or until fewer than two bytes remain. A zero
      // unit is consumed but not kept.
      while (Remaining() >= 2) {
        auto b0 = static_cast<uint8_t>(p[pos_]), b1 = static_cast<uint8_t>(p[pos_ + 1]);
        pos_ += 2;
        char16_t unit = bigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0);
        if (unit == 0) break;
        text.push_back(unit);
      }
      if (Remaining() == 1) ++pos_;  // a dangling odd byte at the frame's end is no character
      return WideToSystem(text);
    }
  }
  // Reached only for an encoding value outside the four cases.
  return {};
}

void TID3Stream::WriteBigEndian(uint32_t value, int bytes) {
  // Most significant byte first; 0x01020304 in 4 bytes is written as 01 02 03 04.
  for (int i = bytes - 1; i >= 0; --i) WriteByte(static_cast<uint8_t>(value >> (8 * i)));
}

void TID3Stream::WriteSynchsafe(uint32_t value, int bytes) {
  // Only the low 7*bytes bits are written; 257 in 4 bytes becomes 00 00 02 01.
  for (int i = bytes - 1; i >= 0; --i) WriteByte(static_cast<uint8_t>((value >> (7 * i)) & 0x7F));
}

void TID3Stream::WriteText(std::string_view systemText, bool terminate) {
  // Text that fits Latin-1, in a Latin-1 write encoding, goes straight out. Text that does not fit
  // sets needsUnicode_, and every other case is converted to UTF-16 first.
  if (SystemFitsLatin1(systemText)) {
    if (writeEncoding_ == ienISO_8859_1) {
      WriteLatin1(systemText, terminate);
      return;
    }
  } else {
    needsUnicode_ = true;
  }
  const std::u16string converted = SystemToWide(systemText);
  const std::u16string* wide = &converted;
  switch (writeEncoding_) {
    case ienISO_8859_1:
      // Units above 0xFF become '?' when the write encoding is Latin-1.
      for (char16_t c : *wide) out_.push_back(c > 0xFF ? '?' : static_cast<char>(c));
      if (terminate) out_.push_back('\0');
      break;
    case ienUTF_16:
    case ienUTF_16BE: {
      const bool big = writeEncoding_ == ienUTF_16BE;
      // Only the little-endian form writes a byte-order mark, FF FE; the big-endian form writes
      // none.
      if (!big) out_.append("\xFF\xFE", 2);
      auto unit = [&](char16_t c) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out_.push_back(big ? hi : lo);
        out_.push_back(big ? lo : hi);
      };
      for (char16_t c : *wide) unit(c);
      // The UTF-16 terminator is a whole zero unit, two bytes.
      if (terminate) unit(0);
      break;
    }
    case ienUTF_8:
      out_.append(Utf16ToUtf8(*wide));
      if (terminate) out_.push_back('\0');
      break;
  }
}

void TID3Stream::WriteLatin1(std::string_view systemText, bool terminate) {
  out_.append(SystemToLatin1(systemText));
  if (terminate) out_.push_back('\0');
}

size_t TID3Stream::TextSize(std::string_view systemText, bool terminate) {
  // Counts the Latin-1 form plus the terminator, whatever writeEncoding_ is.
  return SystemToLatin1(systemText).size() + (terminate ? 1 : 0);
}

void RemoveUnsynchronisation(std::string_view in, std::string& out, bool& lastWasFF) {
  for (char c : in) {
    // Drops each zero byte that follows 0xFF, so FF 00 E0 becomes FF E0. lastWasFF carries over
    // between calls, so a pair split across two read chunks is still undone. A dropped zero clears
    // it, so FF 00 00 becomes FF 00.
    if (!(lastWasFF && c == 0)) out.push_back(c);
    lastWasFF = static_cast<uint8_t>(c) == 0xFF;
  }
}

std::string ApplyUnsynchronisation(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 64);
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    // Inserts a zero after 0xFF when the next byte is zero or has its top three bits set, so FF E0
    // becomes FF 00 E0. A 0xFF in the last position gets none.
    if (static_cast<uint8_t>(in[i]) == 0xFF && i + 1 < in.size() &&
        (in[i + 1] == 0 || (static_cast<uint8_t>(in[i + 1]) & 0xE0) == 0xE0))
      out.push_back('\0');
  }
  return out;
}

// ---------------------------------------------------------------- TID3Frame

std::string TID3Frame::FrameName(TID3Version version) const {
  // An unknown frame keeps the ID read from the tag; any other frame takes the ID its version
  // uses.
  if (FrameID == TID3FrameID::fiUnknownFrame) return UnknownID;
  return std::string(FrameIDForVersion(FrameID, version));
}

size_t TID3Frame::ContentSize() const {
  TID3Stream s;
  // The size is found by encoding the whole content into a scratch stream.
  WriteContent(s);
  return s.Output().size();
}

std::optional<std::string> TID3Frame::IdentityKey() const { return FrameKey(FrameID); }

bool TID3Frame::SameUniqueIdentity(const TID3Frame& earlier) const {
  const auto mine = IdentityKey();
  // A frame without an identity key never matches, even another frame without one.
  if (!mine) return false;
  const auto theirs = earlier.IdentityKey();
  return theirs && *theirs == *mine;
}

std::string FrameKey(TID3FrameID kind, std::initializer_list<std::string_view> fields) {
  // The kind byte, then each field with a 4-byte big-endian length before it, so the fields ("ab",
  // "c") and ("a", "bc") give different keys.
  std::string key(1, static_cast<char>(kind));
  for (std::string_view f : fields) {
    const auto n = static_cast<uint32_t>(f.size());
    key.append({static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                static_cast<char>(n)});
    key.append(f);
  }
  return key;
}

// ---------------------------------------------------------------- TID3Controller

void TID3Controller::SetFileName(const std::string& name) {
  // Setting the same name does nothing. While active, the old tag is closed and the new file read.
  // If that read fails, it throws with the new name set and the controller inactive.
  if (name == fileName_) return;
  if (reading_ || writing_) throw EID3Error("Already reading or writing");
  if (active_) {
    Close();
    fileName_ = name;
    Open();
  } else {
    fileName_ = name;
  }
}

void TID3Controller::SetActive(bool active) {
  // Activating reads the tag from fileName_; deactivating only drops the frames.
  if (active == active_) return;
  if (reading_ || writing_) throw EID3Error("Already reading or writing");
  if (active) Open();
  else Close();
}

void TID3Controller::Reset() {
  // fileName_, active_, the read range and picturesLeftInFile_ are left as they are.
  refusal_.clear();
  readHead_.clear();
  header_ = {};
  extendedHeader_ = {};
  frames_.clear();
}

void TID3Controller::Close() {
  // header_, readHead_ and refusal_ stay until the next Reset.
  frames_.clear();
  active_ = false;
}

namespace {
// Clears the flag on every exit, exceptions included, so a failed read does not leave later calls
// refused as "already reading".
struct ReadingMark {
  bool& flag;
  explicit ReadingMark(bool& f) : flag(f) { flag = true; }
  ~ReadingMark() { flag = false; }
};
struct FileCloser {
  std::FILE* f;
  ~FileCloser() { std::fclose(f); }
};
}  // namespace

void TID3Controller::Open() {
  if (reading_ || writing_) throw EID3Error("Already reading or writing");
  Reset();
  std::string reason;
  std::FILE* f = OpenForReading(fileName_, &reason);
  if (!f) throw EID3Error("Cannot open file \"" + fileName_ + "\". " + reason);
  FileCloser closer{f};
  // fromStream false: the body may be mapped by file name, and frame offsets count from the file's
  // start.
  ReadFile(f, false);
}

void TID3Controller::ReadFrom(std::FILE* file) {
  rangeAt_ = 0;
  // ~uint64_t(0) is the marker for "no range", tested in ReadTag.
  rangeSize_ = ~uint64_t(0);
  ReadFile(file, true);
}

void TID3Controller::ReadFrom(std::FILE* file, uint64_t at, uint64_t size) {
  rangeAt_ = at;
  rangeSize_ = size;
  struct Whole {
    TID3Controller& c;
    // Restores the whole-file range even when ReadFile throws, so later reads are not confined to
    // this range.
    ~Whole() { c.rangeAt_ = 0, c.rangeSize_ = ~uint64_t(0); }
  } whole{*this};
  ReadFile(file, true);
}

void TID3Controller::ReadFile(std::FILE* file, bool fromStream) {
  if (reading_ || writing_) throw EID3Error("Already reading or writing");
  ReadingMark mark(reading_);
  fromStream_ = fromStream;
  Reset();
  // Inactive during the read, so a read that throws leaves the controller inactive, with whatever
  // frames were appended.
  active_ = false;
  ReadTag(file);
  active_ = true;
}

TID3Frame* TID3Controller::AppendNewFrame(TID3FrameID kind) {
  // The new frame goes at the end, so lookups find it after every frame already read.
  frames_.push_back(CreateFrame(kind));
  return frames_.back().get();
}

bool TID3Controller::FindFrame(TID3FrameID kind, TID3Frame*& frame) const {
  // Clearing frame first makes the search start at the beginning.
  frame = nullptr;
  return FindFrameAfter(kind, frame);
}

bool TID3Controller::FindFrameAfter(TID3FrameID kind, TID3Frame*& frame) const {
  auto it = frames_.begin();
  if (frame) {
    it = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.get() == frame; });
    // A starting frame not in the list leaves it at the end, so nothing is found.
    if (it != frames_.end()) ++it;
  }
  it = std::find_if(it, frames_.end(), [&](const auto& f) { return f->FrameID == kind; });
  frame = it == frames_.end() ? nullptr : it->get();
  return frame != nullptr;
}

namespace {

// Reads in the unsynchronised case take at most this many bytes, so the chunk buffer stays small
// whatever the tag's size.
constexpr size_t kChunk = 61440;

// Measures by seeking to the end and then back to the start, which is where an unranged read takes
// the header from. Returns -1 when the seek fails.
int64_t StreamSize(std::FILE* f) {
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
  int64_t end = _ftelli64(f);
  _fseeki64(f, 0, SEEK_SET);
#else
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  int64_t end = ftello(f);
  fseeko(f, 0, SEEK_SET);
#endif
  return end;
}

}  // namespace

void TID3Controller::Refuse(const std::string& reason) {
  // Only the first reason is kept.
  if (refusal_.empty()) refusal_ = "Cannot rewrite tag: " + reason;
}

void TID3Controller::ReadTag(std::FILE* f) {
  int64_t fileSize = StreamSize(f);
  const bool ranged = rangeSize_ != ~uint64_t(0);
  // A range starting past the file's end reads as no tag. Otherwise the range is cut to the file:
  // a 1000-byte file read at 900 for 500 bytes gives 100.
  if (ranged) {
    if (fileSize < 0 || rangeAt_ > uint64_t(fileSize)) return;
    fileSize = static_cast<int64_t>(std::min<uint64_t>(rangeSize_, uint64_t(fileSize) - rangeAt_));
    if (fileSize >= 10 && !SeekFile(f, static_cast<int64_t>(rangeAt_))) return;
  }
  // Fewer than ten bytes, or no "ID3" at the start, means no tag, with no refusal.
  if (fileSize < 10) return;
  unsigned char h[10];
  if (std::fread(h, 1, 10, f) != 10) return;
  if (std::memcmp(h, "ID3", 3) != 0) return;
  readHead_.assign(reinterpret_cast<const char*>(h), 10);
  header_.HasTag = true;
  header_.MajorVersion = h[3];
  header_.RevisionNumber = h[4];
  header_.Flags.Set(TID3HeaderFlag::hfUnsynchronisation, h[5] & 0x80);
  header_.Flags.Set(TID3HeaderFlag::hfExtendedHeader, (h[5] & 0x40) && h[3] != 2);
  header_.Flags.Set(TID3HeaderFlag::hfExperimentalIndicator, h[5] & 0x20);
  header_.Flags.Set(TID3HeaderFlag::hfFooterPresent, h[5] & 0x10);
  // A synchsafe size of 28 bits, not counting the header or any footer.
  header_.Size = uint32_t(h[6] & 0x7F) << 21 | uint32_t(h[7] & 0x7F) << 14 |
                 uint32_t(h[8] & 0x7F) << 7 | uint32_t(h[9] & 0x7F);
  const uint64_t available = static_cast<uint64_t>(fileSize) - 10;
  TID3Version v = Version();
  // An unknown version refuses a rewrite and returns with HasTag set and no frames read; it does
  // not throw.
  if (v != TID3Version::ive2_2 && v != TID3Version::ive2_3 && v != TID3Version::ive2_4) {
    Refuse("version 2." + std::to_string(h[3]) + " is unknown");
    return;
  }

  // The body is checked against the file's real size before anything is reserved for it, so a
  // header that claims far more than the file holds costs nothing.
  // ID3v2.4 unsynchronises frame by frame (the header flag says every frame is), so only the
  // earlier versions undo it over the whole body.
  const bool unsync = header_.Flags.Has(TID3HeaderFlag::hfUnsynchronisation) && v != TID3Version::ive2_4;
  // A tag read without its pictures cannot be rewritten, since their bytes are not held.
  if (picturesLeftInFile_) Refuse("it was read without its pictures");
  TID3Stream s;
  TFileHead head;  // the bytes s may read; kept until the frames are read
  if (!unsync) {
    if (header_.Size > available) {
      // Reading fails as it always did; a rewrite asked for afterwards can say why.
      Refuse("its size passes the end of the file");
      throw EID3Error("Stream read error");
    }
    if (picturesLeftInFile_) {
      // Seen through a mapping where the system offers one: the pictures' pages are never read.
      if (!fileName_.empty() && !fromStream_ && head.Open(fileName_, 10 + uint64_t(header_.Size)))
        s = TID3Stream::Over(head.Data().substr(10));
    }
    // When the mapping did not give exactly Size bytes, the body is read from the file position
    // just past the header.
    if (s.Data().size() != header_.Size) {
      // Filled by the read at once, so the buffer is not cleared first.
      std::unique_ptr<char[]> body(new char[header_.Size ? header_.Size : 1]);
      if (std::fread(body.get(), 1, header_.Size, f) != header_.Size) throw EID3Error("Stream read error");
      s = TID3Stream(std::move(body), header_.Size);
    }
    // The body's offset in the file: 10 for a named file, rangeAt_ + 10 for a ranged stream (4106
    // for a range at 4096), and kNotInFile for a whole stream.
    s.FileOffset = !fromStream_ ? 10 : ranged ? rangeAt_ + 10 : TID3Stream::kNotInFile;
    s.PicturesLeftInFile = picturesLeftInFile_;
  } else {
    if (header_.Size > available) {
      Refuse("its size passes the end of the file");
      throw EID3Error("Could not read data from stream");
    }
    std::string body;
    body.reserve(header_.Size);
    std::string chunk(std::min<size_t>(kChunk, header_.Size), '\0');
    bool lastWasFF = false;
    // The zero bytes removed make the body shorter than Size. lastWasFF links the chunks.
    for (uint32_t left = header_.Size; left > 0;) {
      size_t want = std::min<size_t>(kChunk, left);
      size_t got = std::fread(chunk.data(), 1, want, f);
      if (got != want) throw EID3Error("Could not read data from stream");
      RemoveUnsynchronisation(std::string_view(chunk.data(), got), body, lastWasFF);
      left -= static_cast<uint32_t>(got);
    }
    s = TID3Stream(body);
  }
  // Frames read their content by this version.
  s.Version = v;

  if (header_.Flags.Has(TID3HeaderFlag::hfExtendedHeader)) ReadExtendedHeader(s);
  ReadFrames(s);
}

void TID3Controller::ReadExtendedHeader(TID3Stream& s) {
  auto& e = extendedHeader_;
  const uint64_t bodySize = s.Data().size();
  if (Version() == TID3Version::ive2_3) {
    // The version 2.3 size does not count its own four bytes, hence the skip to 4 + size. Flag
    // fields are read through ReadByte, so any that lie past the body read as zeros.
    uint32_t size = s.ReadBigEndian(4);
    uint8_t flags1 = s.ReadByte();
    s.ReadByte();
    e.Flags.Set(TID3HeaderExtendedFlag::hefCRCDataPresent, flags1 & 0x80);
    e.SizeOfPadding = s.ReadBigEndian(4);
    if (flags1 & 0x80) e.TotalFrameCRC = s.ReadBigEndian(4);
    // A size past the body refuses a rewrite but reading goes on, with the seek clamped to the
    // body's end.
    if (4ull + size > bodySize) Refuse("unreadable extended header");
    s.Seek(static_cast<size_t>(std::min<uint64_t>(4ull + size, bodySize)));
  } else if (Version() == TID3Version::ive2_4) {
    // The version 2.4 size counts itself. Under 6 it cannot hold the flag bytes, so only the size
    // field is skipped.
    uint32_t size = s.ReadSynchsafe(4);
    if (size < 6) {
      s.Seek(4);
      return;
    }
    s.ReadByte();  // number of flag bytes
    uint8_t flags = s.ReadByte();
    e.Flags.Set(TID3HeaderExtendedFlag::hefTagIsAnUpdate, flags & 0x40);
    e.Flags.Set(TID3HeaderExtendedFlag::hefCRCDataPresent, flags & 0x20);
    e.Flags.Set(TID3HeaderExtendedFlag::hefTagRestrictions, flags & 0x10);
    // Each flagged field has a length byte before its data; that byte is read and skipped.
    if (flags & 0x40) s.ReadByte();
    if (flags & 0x20) {
      s.ReadByte();
      e.TotalFrameCRC = s.ReadSynchsafe(5);  // the bits beyond 32 are of no use here
    }
    if (flags & 0x10) {
      s.ReadByte();
      uint8_t r = s.ReadByte();
      // Bit split of the restrictions byte: 2 bits tag size, 1 text encoding, 2 text field size, 1
      // image encoding, 2 image size.
      e.RestrictionTagSize = r >> 6;
      e.RestrictionTextEncoding = (r >> 5) & 1;
      e.RestrictionTextFieldsSize = (r >> 3) & 3;
      e.RestrictionImageEncoding = (r >> 2) & 1;
      e.RestrictionImageSize = r & 3;
    }
    if (size > bodySize) Refuse("unreadable extended header");
    s.Seek(static_cast<size_t>(std::min<uint64_t>(size, bodySize)));
  }
}

namespace {

// Where the zero bytes that end the body begin: padding is zero bytes to the end of the tag.
size_t PaddingStart(std::string_view body) {
  // For example, "ABC" followed by two zero bytes gives 3, and an all-zero body gives 0. Zero
  // bytes ending the last frame count as padding too.
  size_t end = body.size();
  while (end > 0 && body[end - 1] == 0) --end;
  return end;
}

bool IsIdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether a frame ending at `end` is followed by another frame's ID, by true padding or by the
// end of the body: the test that tells which reading of an ID3v2.4 frame size a writer meant.
bool EndsWell(std::string_view body, uint64_t end, size_t idLen, size_t paddingStart) {
  if (end > body.size()) return false;
  // An end inside the padding, or at the body's end, always counts as a good end.
  if (end >= paddingStart) return true;
  const std::string_view next = body.substr(static_cast<size_t>(end), idLen);
  return next.size() == idLen && std::all_of(next.begin(), next.end(), IsIdChar);
}

}  // namespace

void TID3Controller::ReadFrames(TID3Stream& s) {
  const TID3Version v = Version();
  // Version 2.2 has 3-byte IDs and a 6-byte header with no flags; later versions have 4-byte IDs
  // and a 10-byte header.
  const size_t idLen = v == TID3Version::ive2_2 ? 3 : 4;
  const size_t headerLen = v == TID3Version::ive2_2 ? 6 : 10;
  const std::string_view body = s.Data();
  const size_t bodyEnd = body.size();
  const size_t paddingStart = PaddingStart(body);
  // In version 2.4 the header flag marks every frame as unsynchronised, since ReadTag did not undo
  // it over the body.
  const bool tagUnsync = v == TID3Version::ive2_4 && header_.Flags.Has(TID3HeaderFlag::hfUnsynchronisation);
  const auto& finder = TID3TermFinder::Instance();
  // Rough bytes the frames hold: the object, the decoded fields, the stored bytes.
  constexpr size_t kFrameOverhead = 256;
  // The budget grows with the body. For a 1000-byte body it is kTagMemoryAllowance + 6000, and a
  // 500-byte frame uses 256 + 2000 of it.
  const uint64_t allowance = kTagMemoryAllowance + 6ull * bodyEnd;
  uint64_t held = 0;

  size_t pos = s.Position();
  // The loop runs while a whole frame header fits. This also keeps fieldsStart at or below bodyEnd
  // in the size check below.
  while (pos <= bodyEnd && bodyEnd - pos >= headerLen) {
    // Bounded to the body's end, so the header fields can be read before the frame's own size is
    // known.
    s.SetFrameBounds(pos, bodyEnd);
    std::string id = s.ReadBytes(idLen);
    TID3FrameID kind = finder.FrameIDFor(id);
    if (kind == TID3FrameID::fiPaddingFrame) break;
    // An unreadable ID refuses a rewrite and ends the walk; the frames read so far are kept.
    if (kind == TID3FrameID::fiErrorFrame) {
      Refuse("unreadable frame at byte " + std::to_string(pos));
      return;
    }
    if (frames_.size() >= kMaxFramesPerTag) throw EID3Error("Tag has too many frames");
    // Appended before its size is checked, so a frame refused below stays in the list with no
    // content.
    TID3Frame* frame = AppendNewFrame(kind);
    if (kind == TID3FrameID::fiUnknownFrame) frame->UnknownID = id;

    uint32_t size = 0;
    using F = TID3FrameHeaderFlag;
    if (v == TID3Version::ive2_2) {
      size = s.ReadBigEndian(3);
    } else if (v == TID3Version::ive2_3) {
      size = s.ReadBigEndian(4);
      uint8_t status = s.ReadByte(), format = s.ReadByte();
      frame->Flags.Set(F::fhfOnTagAlterDiscardFrame, status & 0x80);
      frame->Flags.Set(F::fhfOnFileAlterDiscardFrame, status & 0x40);
      frame->Flags.Set(F::fhfReadOnly, status & 0x20);
      frame->Flags.Set(F::fhfIsCompressed, format & 0x80);
      frame->Flags.Set(F::fhfIsEncrypted, format & 0x40);
      frame->Flags.Set(F::fhfContainsGroupInformation, format & 0x20);
      if (format & 0x80) frame->DecompressedSize = s.ReadBigEndian(4);
      if (format & 0x40) frame->EncryptionID = s.ReadByte();
      if (format & 0x20) frame->GroupID = s.ReadByte();
    } else {
      // Many writers put plain 32-bit sizes into ID3v2.4 tags. A size with a byte of 0x80 or
      // more cannot be synchsafe; otherwise, as the common readers do, the plain reading is taken
      // when only it leads to a next frame, true padding or the body's end.
      const uint32_t plain = s.ReadBigEndian(4);
      // Worked example: stored bytes 00 00 01 00 read as synchsafe 128 and plain 256. 256 is taken
      // only if ending at fields + 128 finds no next ID or padding and ending at fields + 256
      // does. For 0x000000FF, a byte of 0x80 or more, plain is taken at once.
      size = (plain >> 24 & 0x7F) << 21 | (plain >> 16 & 0x7F) << 14 | (plain >> 8 & 0x7F) << 7 | (plain & 0x7F);
      const uint64_t fields = uint64_t(pos) + headerLen;
      if (plain & 0x80808080u) size = plain;
      else if (plain != size && !EndsWell(body, fields + size, idLen, paddingStart) &&
               EndsWell(body, fields + plain, idLen, paddingStart))
        size = plain;
      uint8_t status = s.ReadByte(), format = s.ReadByte();
      frame->Flags.Set(F::fhfOnTagAlterDiscardFrame, status & 0x40);
      frame->Flags.Set(F::fhfOnFileAlterDiscardFrame, status & 0x20);
      frame->Flags.Set(F::fhfReadOnly, status & 0x10);
      frame->Flags.Set(F::fhfContainsGroupInformation, format & 0x40);
      frame->Flags.Set(F::fhfIsCompressed, format & 0x08);
      frame->Flags.Set(F::fhfIsEncrypted, format & 0x04);
      frame->Flags.Set(F::fhfUnsynchronisationApplied, (format & 0x02) || tagUnsync);
      frame->Flags.Set(F::fhfDataLengthIndicator, format & 0x01);
      // The added fields are read in flag order: group, encryption, then the data length
      // indicator.
      if (format & 0x40) frame->GroupID = s.ReadByte();
      if (format & 0x04) frame->EncryptionID = s.ReadByte();
      if (format & 0x01) frame->DataLengthIndicator = s.ReadSynchsafe(4);
    }
    frame->DeclaredSize = size;

    // As the standards have it, the size counts the fields the flags add after the header, as
    // stored; the content is what follows them.
    const size_t fieldsStart = pos + headerLen;
    if (size > bodyEnd - fieldsStart) {  // kept empty; the rest of the body is skipped
      Refuse("unreadable frame at byte " + std::to_string(pos));
      return;
    }
    const size_t end = fieldsStart + size;
    // Fields added by the flags can reach past a small size. For example, a version 2.3 compressed
    // frame of size 2 puts the position at fields + 4, so start is clamped to end and the content
    // is empty.
    const size_t start = std::min(s.Position(), end);
    held += kFrameOverhead + 4ull * (end - fieldsStart);
    // Throws before the frame's bytes are copied into it.
    if (held > allowance) throw EID3Error("Tag is too big");

    frame->FromTag = true;
    frame->StoredID = id;
    const size_t flagsAt = pos + idLen + (v == TID3Version::ive2_2 ? 3 : 4);
    // The raw flag bytes after the size: two for versions 2.3 and 2.4. For version 2.2, flagsAt is
    // pos + 6, equal to pos + headerLen, so the string is empty.
    frame->StoredFlags.assign(body.substr(flagsAt, pos + headerLen - flagsAt));
    // A picture left in the file is not held here either; such a tag is not rewritten.
    if (!(s.PicturesLeftInFile && kind == TID3FrameID::fiPicture)) frame->StoredBody.assign(body.substr(fieldsStart, size));

    std::string_view content = body.substr(start, end - start);
    // An unsynchronised frame is undone into a scratch stream of its own. Any other frame reads
    // from the shared stream bounded to its content.
    if (frame->Flags.Has(F::fhfUnsynchronisationApplied)) {
      std::string plainContent;
      bool lastWasFF = false;
      RemoveUnsynchronisation(content, plainContent, lastWasFF);
      TID3Stream scratch(plainContent);
      scratch.Version = v;
      frame->ReadContent(scratch);
    } else {
      s.SetFrameBounds(start, end);
      frame->ReadContent(s);
    }
    pos = end;
  }
  // What follows the last frame must be padding, else the reader lost track of the frames and a
  // rewrite would lose, or write over, what it did not understand.
  if (pos < paddingStart) Refuse("unreadable frame at byte " + std::to_string(pos));
}

}  // namespace sleevo
