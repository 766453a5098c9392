// Adding and removing frames, and writing the frame list back into the track as its tag.
#include "tags/ID3v2Writer.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "support/FileLayer.h"
#include "tags/ID3v2Frames.h"

namespace sleevo {

// Extensions are compared in lower case, so ".JPG" gives "image/jpeg". Any other extension loses
// its leading character and is appended as given, so ".png" gives "image/png".
std::string MimeTypeForExtension(std::string_view extension) {
  std::string ext(extension);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (ext == ".jpeg" || ext == ".jpg") return "image/jpeg";
  if (ext == ".tiff" || ext == ".tif") return "image/tif";
  if (ext == ".bmp") return "image/bitmap";
  return "image/" + std::string(extension.empty() ? extension : extension.substr(1));
}

// Example with oldSize 4096 and newSize 5000: growth goes 4096, then 6145, the first value above
// 5000. Room is max(1145, 2048) = 2048, and the total rounds 7048 up to 8192. With no old tag the
// room is 2048, so 100 bytes become 4096. A new tag equal in size to the old one still grows,
// because only a smaller one keeps oldSize.
uint32_t RewrittenTagSize(uint32_t oldSize, uint32_t newSize) {
  if (newSize < oldSize) return oldSize;
  uint64_t room = 2048;
  if (oldSize > 0) {
    uint64_t growth = oldSize;
    while (growth <= newSize) growth += growth / 2 + 1;
    room = std::max<uint64_t>(growth - newSize, 2048);
  }
  const uint64_t total = (newSize + room + 2047) / 2048 * 2048;
  // Near the top of the range the sum can pass 32 bits, so it is computed in 64 bits and clamped,
  // and CheckedTagSize then rejects the clamped figure.
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

uint32_t CheckedTagSize(uint64_t oldSize, uint64_t newSize) {
  // Sizes here include the ten-byte header, while the header field states only the body, in 28
  // synchsafe bits.
  constexpr uint64_t kLargest = 10 + 0x0FFFFFFF;  // header and the largest synchsafe body
  if (newSize > kLargest || oldSize > kLargest) throw EID3Error("Tag is too big");
  const uint32_t total = RewrittenTagSize(static_cast<uint32_t>(oldSize), static_cast<uint32_t>(newSize));
  if (total > kLargest) throw EID3Error("Tag is too big");
  return total;
}

bool FrameExistsInVersion(TID3FrameID kind, TID3Version version) {
  using enum TID3FrameID;
  switch (kind) {
    case fiDate: case fiTime: case fiOrigYear: case fiRecordingDates: case fiSize: case fiYear:
    case fiInvolvedPeople:
      return version == TID3Version::ive2_2 || version == TID3Version::ive2_3;
    case fiEncodingTime: case fiOrigReleaseTime: case fiRecordingTime: case fiReleaseTime:
    case fiTaggingTime: case fiMood: case fiProducedNotice: case fiAlbumSortOrder:
    case fiPerformerSortOrder: case fiTitleSortOrder: case fiSetSubTitle: case fiInvolvedPeople2:
    case fiMusicianCreditList:
      return version == TID3Version::ive2_4;
    case fiFileOwner: case fiEncoderSettings: case fiOwnership: case fiTermsOfUse:
      return version == TID3Version::ive2_3 || version == TID3Version::ive2_4;
    default:
      return true;
  }
}

// ---------------------------------------------------------------- the frame list

TID3Frame* TID3Controller::AppendFrame(TID3FrameID kind) {
  if (!active_) throw EID3Error("Controller is not active");
  // The frame is created before the duplicate check, so a refused frame is destroyed by its
  // unique_ptr as the exception leaves.
  std::unique_ptr<TID3Frame> frame = CreateFrame(kind);
  // Text-bearing single-value frames may appear once; pictures and the rest any number of times.
  if (dynamic_cast<TID3CustomTextFrame*>(frame.get())) {
    TID3Frame* existing;
    if (FindFrame(kind, existing))
      throw EID3Error("Tag already contains a '" + std::string(LongFrameID(kind)) + "' frame");
  }
  frames_.push_back(std::move(frame));
  // The returned pointer is owned by frames_ and stays valid while the frame remains in that list.
  return frames_.back().get();
}

void TID3Controller::DetachFrame(TID3Frame* frame) {
  auto it = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.get() == frame; });
  if (it == frames_.end()) return;
  // The frame is kept alive in detached_ rather than destroyed, so a pointer the caller still
  // holds does not dangle. A pointer not found in frames_ is ignored.
  detached_.push_back(std::move(*it));
  frames_.erase(it);
}

void TID3Controller::DropEmptyFrames() {
  // Only frames made in memory: a frame read from the tag is the user's and stays as it was.
  std::erase_if(frames_, [](const auto& f) { return !f->FromTag && f->IsEmpty(); });
}

// A tag read in a version outside 2.2-2.4 is written as ID3v2.4.
TID3Version TID3Controller::WriteVersion() const {
  const TID3Version v = Version();
  if (v == TID3Version::ive2_2 || v == TID3Version::ive2_3 || v == TID3Version::ive2_4) return v;
  return TID3Version::ive2_4;
}

// ---------------------------------------------------------------- rendering

namespace {

// Writes the most significant byte first: 0x012345 over three bytes gives 01 23 45.
void PutBigEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Uses seven bits per byte with the top bit clear: 200 over four bytes gives 00 00 01 48. The
// value must fit in 7*bytes bits, and the callers check 0x0FFFFFFF for the four-byte case.
void PutSynchsafe(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (7 * i)) & 0x7F));
}

}  // namespace

// The content is first written in the stream's default encoding. Only when that pass reports
// characters it cannot hold is it written again, in UTF-8 for ID3v2.4 and in UTF-16 for older
// versions.
std::string TID3Frame::EncodedContent(TID3Version v) const {
  TID3Stream s;
  s.Version = v;
  WriteContent(s);
  if (!s.NeedsUnicode()) return std::move(s.Output());
  TID3Stream u;
  u.Version = v;
  u.SetWriteEncoding(v == TID3Version::ive2_4 ? ienUTF_8 : ienUTF_16);
  WriteContent(u);
  return std::move(u.Output());
}

void TID3Controller::RenderFrame(const TID3Frame& frame, TID3Version v, std::string& out) const {
  using F = TID3FrameHeaderFlag;
  const auto& fl = frame.Flags;
  const size_t idLen = v == TID3Version::ive2_2 ? 3 : 4;
  if (frame.FromTag) {
    // Written back as read: the tag is written in the version it was read in, so the stored
    // header fields and body mean what they meant.
    const uint64_t size = frame.StoredBody.size();
    // Each generation's size field limits the body: 24 bits in 2.2, 28 synchsafe bits in 2.4 and
    // 32 bits in 2.3.
    if (v == TID3Version::ive2_2 && size > 0xFFFFFF) throw EID3Error("Frame size is too big");
    if (v == TID3Version::ive2_4 ? size > 0x0FFFFFFF : size > 0xFFFFFFFF) throw EID3Error("Tag is too big");
    out += frame.StoredID;
    if (v == TID3Version::ive2_4) PutSynchsafe(out, static_cast<uint32_t>(size), 4);
    else PutBigEndian(out, static_cast<uint32_t>(size), v == TID3Version::ive2_2 ? 3 : 4);
    out += frame.StoredFlags;
    out += frame.StoredBody;
    return;
  }
  // Kinds that do not exist in the version being written, and kinds with no ID in its generation,
  // are left out silently rather than failing the write.
  if (!FrameExistsInVersion(frame.FrameID, v)) return;
  const std::string id = frame.FrameName(v);
  if (id.size() != idLen) return;  // no ID in this generation

  std::string content = frame.EncodedContent(v);
  // An ID3v2.4 tag flagged as unsynchronised has every frame unsynchronised on its own.
  const bool unsync = fl.Has(F::fhfUnsynchronisationApplied) ||
                      (v == TID3Version::ive2_4 && Header().Flags.Has(TID3HeaderFlag::hfUnsynchronisation));
  out += id;
  // An ID3v2.2 frame header is only the three-character ID and a three-byte size, so flags play no
  // part.
  if (v == TID3Version::ive2_2) {
    if (content.size() > 0xFFFFFF) throw EID3Error("Frame size is too big");
    PutBigEndian(out, static_cast<uint32_t>(content.size()), 3);
    out += content;
    return;
  }

  // Compressed or encrypted content was kept as stored, so it keeps the flags and fields that
  // tell a reader how to take it.
  std::string fields;
  uint8_t status = 0, format = 0;
  // ID3v2.3 puts the extra fields in the order decompressed size, encryption method, group,
  // matching the order of format bits 0x80, 0x40 and 0x20.
  if (v == TID3Version::ive2_3) {
    if (fl.Has(F::fhfOnTagAlterDiscardFrame)) status |= 0x80;
    if (fl.Has(F::fhfOnFileAlterDiscardFrame)) status |= 0x40;
    if (fl.Has(F::fhfReadOnly)) status |= 0x20;
    if (fl.Has(F::fhfIsCompressed)) {
      format |= 0x80;
      PutBigEndian(fields, frame.DecompressedSize, 4);
    }
    if (fl.Has(F::fhfIsEncrypted)) {
      format |= 0x40;
      fields.push_back(static_cast<char>(frame.EncryptionID));
    }
    if (fl.Has(F::fhfContainsGroupInformation)) {
      format |= 0x20;
      fields.push_back(static_cast<char>(frame.GroupID));
    }
  } else {
    // ID3v2.4 moves the status bits down one place and orders the extra fields group, encryption,
    // data length.
    if (fl.Has(F::fhfOnTagAlterDiscardFrame)) status |= 0x40;
    if (fl.Has(F::fhfOnFileAlterDiscardFrame)) status |= 0x20;
    if (fl.Has(F::fhfReadOnly)) status |= 0x10;
    if (fl.Has(F::fhfContainsGroupInformation)) {
      format |= 0x40;
      fields.push_back(static_cast<char>(frame.GroupID));
    }
    if (fl.Has(F::fhfIsCompressed)) format |= 0x08;
    if (fl.Has(F::fhfIsEncrypted)) {
      format |= 0x04;
      fields.push_back(static_cast<char>(frame.EncryptionID));
    }
    // The data length indicator states the size before unsynchronisation, so it is taken here,
    // ahead of ApplyUnsynchronisation. Compressed or encrypted content carries the stored figure
    // instead.
    uint32_t dataLength = static_cast<uint32_t>(content.size());
    if (fl.Has(F::fhfIsCompressed) || fl.Has(F::fhfIsEncrypted)) dataLength = frame.DataLengthIndicator;
    if (unsync) {
      format |= 0x02;
      content = ApplyUnsynchronisation(content);
    }
    // An unsynchronised 2.4 frame always carries the indicator, even when the frame did not ask
    // for one.
    if (fl.Has(F::fhfDataLengthIndicator) || unsync) {
      format |= 0x01;
      PutSynchsafe(fields, dataLength, 4);
    }
  }
  // The size field counts the extra fields and the content, but not the ten-byte frame header.
  const uint64_t size = fields.size() + content.size();
  if (v == TID3Version::ive2_4 ? size > 0x0FFFFFFF : size > 0xFFFFFFFF) throw EID3Error("Tag is too big");
  if (v == TID3Version::ive2_3) PutBigEndian(out, static_cast<uint32_t>(size), 4);
  else PutSynchsafe(out, static_cast<uint32_t>(size), 4);
  out.push_back(static_cast<char>(status));
  out.push_back(static_cast<char>(format));
  out += fields;
  out += content;
}

namespace {

std::string RenderWith(const TID3Controller& c, TID3Version v, uint32_t padding,
                       const std::function<void(std::string&)>& frames) {
  using H = TID3HeaderFlag;
  using E = TID3HeaderExtendedFlag;
  const auto& flags = c.Header().Flags;
  // The header is "ID3", the major version, revision 0 and a flag byte, then four size bytes left
  // zero for SetSizeField to fill once the body is known.
  std::string tag = "ID3";
  tag.push_back(static_cast<char>(v == TID3Version::ive2_2 ? 2 : v == TID3Version::ive2_3 ? 3 : 4));
  tag.push_back(0);
  uint8_t flagByte = flags.Has(H::hfUnsynchronisation) ? 0x80 : 0;
  // ID3v2.2 has no extended header, so its flag bit is never set there even when the header flags
  // carry it.
  const bool extended = v != TID3Version::ive2_2 && flags.Has(H::hfExtendedHeader);
  if (v != TID3Version::ive2_2) {
    if (extended) flagByte |= 0x40;
    if (flags.Has(H::hfExperimentalIndicator)) flagByte |= 0x20;
  }
  tag.push_back(static_cast<char>(flagByte));
  tag.append(4, '\0');

  std::string body;
  if (extended) {
    const auto& e = c.ExtendedHeader();
    if (v == TID3Version::ive2_3) {
      // The ID3v2.3 extended header is size 6, two zero flag bytes, then the padding size the
      // caller passes in.
      PutBigEndian(body, 6, 4);
      body.append(2, '\0');
      PutBigEndian(body, padding, 4);
    } else {
      const bool update = e.Flags.Has(E::hefTagIsAnUpdate), limits = e.Flags.Has(E::hefTagRestrictions);
      // The ID3v2.4 size counts the whole extended header: 6 bytes, plus 1 for the empty update
      // data and 2 for the restrictions length and byte, so both flags give 9.
      PutSynchsafe(body, 6 + (update ? 1 : 0) + (limits ? 2 : 0), 4);
      body.push_back(1);
      body.push_back(static_cast<char>((update ? 0x40 : 0) | (limits ? 0x10 : 0)));
      if (update) body.push_back(0);
      if (limits) {
        body.push_back(1);
        // From the top bit down: tag size in bits 7-6, text encoding in 5, text field size in 4-3,
        // image encoding in 2 and image size in 1-0. Tag size 1 with text encoding 1 gives 0x60.
        // Each value is masked to its width so it cannot spill into its neighbours.
        body.push_back(static_cast<char>((e.RestrictionTagSize & 3) << 6 | (e.RestrictionTextEncoding & 1) << 5 |
                                         (e.RestrictionTextFieldsSize & 3) << 3 |
                                         (e.RestrictionImageEncoding & 1) << 2 | (e.RestrictionImageSize & 3)));
      }
    }
  }
  frames(body);
  // Older versions unsynchronise the whole body, extended header included, while ID3v2.4 does it
  // per frame in RenderFrame.
  if (flags.Has(H::hfUnsynchronisation) && v != TID3Version::ive2_4) body = ApplyUnsynchronisation(body);
  tag += body;
  return tag;
}

void SetSizeField(std::string& tag, uint64_t bodySize) {
  if (bodySize > 0x0FFFFFFF) throw EID3Error("Tag is too big");
  // Fills header bytes 6-9, seven bits each: a body of 1000 bytes is stored as 00 00 07 68.
  for (int i = 0; i < 4; ++i) tag[6 + i] = static_cast<char>((bodySize >> (7 * (3 - i))) & 0x7F);
}

}  // namespace

// Builds the tag as the frames stand, with no padding and without dropping empty frames or
// validating, so the result can differ from what WriteTag puts in the file.
std::string TID3Controller::RenderTag() {
  const TID3Version v = WriteVersion();
  std::string frames;
  for (const auto& f : frames_) RenderFrame(*f, v, frames);
  std::string tag = RenderWith(*this, v, 0, [&](std::string& body) { body += frames; });
  SetSizeField(tag, tag.size() - 10);
  return tag;
}

// ---------------------------------------------------------------- writing

namespace {

struct WritingMark {
  bool& flag;
  // Sets the flag for the scope and clears it in the destructor, so a write that throws does not
  // leave the controller refusing every later read or write.
  explicit WritingMark(bool& f) : flag(f) { flag = true; }
  ~WritingMark() { flag = false; }
};

// The copy's failures in the tag code's messages, from what the layer recorded as they happened.
[[noreturn]] void RaiseCopyFailure(const EInOutError& e, const std::string& track) {
  // A failed replace keeps the system code and reason, and open and create failures pass their own
  // message through. Any other recorded operation counts as a read when it was a read or touched
  // the track, and as a write of the copy otherwise.
  if (e.Operation == "replace")
    throw EID3Error("System Error.  Code: " + std::to_string(e.Code) + ".\r\n" + e.Reason);
  if (e.Operation == "open" || e.Operation == "create") throw EID3Error(e.what());
  if (!e.Operation.empty()) {  // a read of the track or a write of the copy failed
    if (e.Path == track || e.Operation == "read") throw EID3Error("Cannot open file \"" + e.Path + "\". " + e.Reason);
    throw EID3Error("Cannot create file \"" + e.Path + "\". " + e.Reason);
  }
  throw EID3Error(e.what());
}

}  // namespace

void TID3Controller::WriteTag(TFileLayer& layer) {
  if (!active_) throw EID3Error("Controller is not active");
  // These checks run before anything is changed. An inactive controller, a read or write already
  // under way, or a recorded refusal each stop the write with its message.
  if (reading_ || writing_) throw EID3Error("Already reading or writing");
  if (!refusal_.empty()) throw EID3Error(refusal_);
  WritingMark mark(writing_);
  // Both steps change frames_ itself, so their effects remain after the write returns.
  if (RemoveEmpty) DropEmptyFrames();
  if (AutoCorrect) ValidateFrames();

  // The whole tag, padding included, is built before the file is touched.
  const TID3Version v = WriteVersion();
  std::string frames;
  for (const auto& f : frames_) RenderFrame(*f, v, frames);

  std::string reason;
  auto track = layer.OpenExclusive(fileName_, true, reason);
  if (!track) throw EID3Error("Cannot open file \"" + fileName_ + "\". " + reason);
  uint32_t oldSize = 0;
  std::string head;
  int64_t fileSize = 0;
  try {
    fileSize = track->Size();
    // A file under ten bytes cannot hold a header and counts as having no tag. A head not starting
    // with "ID3" is cleared, so any file without a tag yields an empty head for the comparison
    // that follows.
    if (fileSize >= 10) {
      head.resize(10);
      track->ReadAt(0, head.data(), 10);
      if (head.compare(0, 3, "ID3") != 0) head.clear();
    }
  } catch (const EInOutError& e) {
    throw EID3Error("Cannot open file \"" + fileName_ + "\". " + e.what());
  }
  // The tag replaced must be the one read, whole: another program may have changed the file.
  if (head != readHead_) throw EID3Error("Cannot rewrite tag: the file changed since it was read");
  if (!head.empty()) {
    // The old size is the synchsafe body size plus the ten-byte header: bytes 00 00 02 01 give 257
    // + 10 = 267.
    oldSize = 10 + (uint32_t(head[6] & 0x7F) << 21 | uint32_t(head[7] & 0x7F) << 14 |
                    uint32_t(head[8] & 0x7F) << 7 | uint32_t(head[9] & 0x7F));
    if (oldSize > fileSize) throw EID3Error("Cannot rewrite tag: its size passes the end of the file");
  }

  auto render = [&](uint32_t padding) {
    return RenderWith(*this, v, padding, [&](std::string& body) { body += frames; });
  };
  // The tag is rendered without padding first, to learn the real size that CheckedTagSize grows
  // from.
  std::string tag = render(0);
  const uint32_t total = CheckedTagSize(oldSize, tag.size());
  // An ID3v2.3 extended header states the padding; its bytes may change what
  // unsynchronisation inserts, so settle the figure before padding.
  for (int i = 0; i < 3 && v == TID3Version::ive2_3 && Header().Flags.Has(TID3HeaderFlag::hfExtendedHeader); ++i) {
    // The padding is the gap between total and the last rendering. Up to three passes let the
    // figure settle, and a pass that overruns total is discarded so the previous tag is kept.
    std::string again = render(total - static_cast<uint32_t>(std::min<size_t>(tag.size(), total)));
    if (again.size() > total) break;
    tag = std::move(again);
  }
  // The rest up to total is zero padding, appended after any unsynchronisation, and the header
  // then states total - 10.
  tag.resize(total, '\0');
  SetSizeField(tag, total - 10);

  // Equal sizes mean the new tag fills exactly the old tag's bytes, so it is written over them in
  // place and the audio is not moved.
  if (total == oldSize) {
    try {
      track->WriteAt(0, tag.data(), tag.size());
      track->Sync();
    } catch (const EInOutError&) {
      throw EID3Error("Stream write error");
    }
    return;
  }
  // The exclusive handle is released before ReplaceHeadThroughCopy, which works on the file by
  // name.
  track.reset();
  try {
    ReplaceHeadThroughCopy(layer, fileName_, oldSize, tag);
  } catch (const EInOutError& e) {
    // The copy's EInOutError is turned into the tag code's EID3Error messages.
    RaiseCopyFailure(e, fileName_);
  }
}

}  // namespace sleevo
