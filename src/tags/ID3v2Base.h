// The ID3v2 controller: the tag header, the extended header, the frame list and the decoding
// buffer, and the base class every frame kind derives from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/FileLayer.h"
#include "tags/ID3v2Types.h"

namespace sleevo {

// Failures of the tag code; what() is the bare message.
class EID3Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The tag body while it is decoded, with the bounds of the frame in hand, and the buffer a frame
// is encoded into. Reads never pass the frame's end: a read beyond it yields what is there.
class TID3Stream {
public:
  TID3Stream() = default;
  explicit TID3Stream(std::string_view body);
  // The layout of a few frames (PIC) depends on the tag's generation.
  TID3Version Version = TID3Version::ive2_4;
  // Takes over a buffer of `size` bytes (left uninitialised by whoever filled it).
  TID3Stream(std::unique_ptr<char[]> body, size_t size)
      : data_(std::move(body)), base_(data_.get()), size_(size), frameEnd_(size) {}
  // Reads bytes that the caller keeps alive and unchanged while the stream is used.
  static TID3Stream Over(std::string_view body);

  // Where the body's first byte is in the file, when the body is the file's bytes as they are
  // there; kNotInFile otherwise (unsynchronisation undone, a frame's scratch copy).
  static constexpr uint64_t kNotInFile = ~uint64_t(0);
  uint64_t FileOffset = kNotInFile;
  // Picture frames then note where their bytes are in the file instead of copying them.
  bool PicturesLeftInFile = false;

  // --- reading ---
  std::string_view Data() const { return {base_, size_}; }
  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  size_t FrameStart() const { return frameStart_; }
  size_t FrameEnd() const { return frameEnd_; }
  void SetFrameBounds(size_t start, size_t end);
  size_t Remaining() const { return pos_ < frameEnd_ ? frameEnd_ - pos_ : 0; }
  uint8_t ReadByte();                 // 0 past the end
  std::string ReadBytes(size_t count);  // fewer when the frame ends first
  std::string ReadRest();
  uint32_t ReadBigEndian(int bytes);    // missing bytes count as 0
  uint32_t ReadSynchsafe(int bytes);
  // The encoding byte of a text-bearing frame; fails with "Unknown encoding" above 3.
  TID3Encoding ReadEncodingByte();
  // One string in the given encoding, up to its terminator or the frame's end, converted to the
  // system code page.
  std::string ReadText(TID3Encoding source);
  std::string ReadLatin1() { return DecodeText(ienISO_8859_1); }


  // --- writing ---
  std::string& Output() { return out_; }
  void WriteByte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void WriteBytes(std::string_view bytes) { out_.append(bytes); }
  void WriteBigEndian(uint32_t value, int bytes);
  void WriteSynchsafe(uint32_t value, int bytes);
  // The encoding byte and the text fields that follow it use WriteEncoding (ISO-8859-1 unless
  // the writer chose otherwise).
  void WriteEncodingByte() { WriteByte(writeEncoding_); }
  void WriteText(std::string_view systemText, bool terminate);
  // Fields the standards define as ISO-8859-1 whatever the frame's encoding byte says.
  void WriteLatin1(std::string_view systemText, bool terminate);
  static size_t TextSize(std::string_view systemText, bool terminate);
  void SetWriteEncoding(TID3Encoding e) { writeEncoding_ = e; }
  // True once a text was written that ISO-8859-1 cannot carry exactly.
  bool NeedsUnicode() const { return needsUnicode_; }

private:
  std::unique_ptr<char[]> data_;
  const char* base_ = nullptr;  // data_, or bytes that someone else owns
  size_t size_ = 0;
  size_t pos_ = 0;
  size_t frameStart_ = 0;
  size_t frameEnd_ = 0;
  std::string out_;
  TID3Encoding writeEncoding_ = ienISO_8859_1;
  bool needsUnicode_ = false;

  std::string DecodeText(TID3Encoding source);
};

// Removes the unsynchronisation scheme: every 0x00 that directly follows 0xFF is dropped.
// lastWasFF carries the state from one chunk to the next.
void RemoveUnsynchronisation(std::string_view in, std::string& out, bool& lastWasFF);
// Applies it: a 0x00 goes after every 0xFF that is followed by 0x00 or a byte of 0xE0 and above.
std::string ApplyUnsynchronisation(std::string_view in);

class TID3Frame {
public:
  explicit TID3Frame(TID3FrameID kind) : FrameID(kind) {}
  virtual ~TID3Frame() = default;
  TID3Frame(const TID3Frame&) = delete;
  TID3Frame& operator=(const TID3Frame&) = delete;

  TID3Encoding Encoding = ienISO_8859_1;
  uint8_t EncryptionID = 0;
  TID3FrameHeaderFlags Flags;
  TID3FrameID FrameID;
  uint8_t GroupID = 0;
  uint32_t DeclaredSize = 0;         // size field of the frame header as read
  uint32_t DataLengthIndicator = 0;  // ID3v2.4 data length field
  uint32_t DecompressedSize = 0;     // ID3v2.3 decompressed size field
  std::string UnknownID;             // the ID as read, for fiUnknownFrame
  // The frame as the tag read held it: the ID, the header's flag bytes (none in ID3v2.2) and
  // everything after the header (added fields and content as stored, once a tag-wide
  // unsynchronisation is undone). A rewrite writes such a frame back from these alone, so what it
  // did not mean to change stays byte for byte; a frame made in memory has none.
  bool FromTag = false;
  std::string StoredID;
  std::string StoredFlags;
  std::string StoredBody;

  // The ID text in the given version; an unknown frame keeps the ID it was read with.
  std::string FrameName(TID3Version version = TID3Version::ive2_4) const;

  // Decodes the content between the stream's frame bounds; on entry the frame is cleared.
  virtual void ReadContent(TID3Stream& s) = 0;
  // Encodes the content with encoding byte 0, the layout ReadContent decodes.
  virtual void WriteContent(TID3Stream& s) const = 0;
  size_t ContentSize() const;
  // The content encoded from the fields, as a new frame of the version is written: encoding 0
  // when that holds every text, else the version's Unicode encoding.
  std::string EncodedContent(TID3Version version) const;
  virtual bool IsEmpty() const = 0;
  // What makes two frames of the kind the same for the duplicate check, or nothing when frames of
  // the kind never duplicate each other. Frames of different kinds never share a key.
  virtual std::optional<std::string> IdentityKey() const;
  // True when this frame, later in the list, duplicates `earlier` and is dropped by a rewrite.
  bool SameUniqueIdentity(const TID3Frame& earlier) const;
  virtual void Clear() = 0;
};

struct TID3Header {
  TID3HeaderFlags Flags;
  bool HasTag = false;
  uint8_t MajorVersion = 0;
  uint8_t RevisionNumber = 0;
  uint32_t Size = 0;  // the tag body as stored in the file, header excluded
};

struct TID3ExtendedHeader {
  TID3HeaderExtendedFlags Flags;
  uint32_t SizeOfPadding = 0;
  uint32_t TotalFrameCRC = 0;
  uint8_t RestrictionTagSize = 0;
  uint8_t RestrictionTextEncoding = 0;
  uint8_t RestrictionTextFieldsSize = 0;
  uint8_t RestrictionImageEncoding = 0;
  uint8_t RestrictionImageSize = 0;
};

using TID3Frames = std::vector<std::unique_ptr<TID3Frame>>;

// An identity key of the kind and the given fields, each field kept apart from the next.
std::string FrameKey(TID3FrameID kind, std::initializer_list<std::string_view> fields = {});

// Creates an empty frame of the class that holds the given kind.
std::unique_ptr<TID3Frame> CreateFrame(TID3FrameID kind);

class TID3Controller {
public:
  TID3Controller() = default;
  virtual ~TID3Controller() = default;
  TID3Controller(const TID3Controller&) = delete;
  TID3Controller& operator=(const TID3Controller&) = delete;

  const std::string& FileName() const { return fileName_; }
  // While active, a new name closes the tag and reads the new file at once.
  void SetFileName(const std::string& name);
  bool Active() const { return active_; }
  void SetActive(bool active);

  // Reads a tag from an open file instead of FileName (the object must be inactive); used where
  // the bytes do not come from a named file.
  void ReadFrom(std::FILE* file);
  // The same for a tag that lies at [at, at + size) of the file, inside another container; a
  // picture left in the file then notes where it is there.
  void ReadFrom(std::FILE* file, uint64_t at, uint64_t size);
  // Set: the next reads leave pictures' bytes in the file where they can (TID3PictureFrame's
  // DataInFileAt), and a tag read so is never rewritten. A reader that needs only the texts and
  // where the pictures are reads a tag of megabytes without holding them.
  void SetPicturesLeftInFile(bool leave) { picturesLeftInFile_ = leave; }

  const TID3Header& Header() const { return header_; }
  const TID3ExtendedHeader& ExtendedHeader() const { return extendedHeader_; }
  TID3Version Version() const { return VersionFromMajor(header_.MajorVersion); }
  uint32_t TagBodySize() const { return active_ ? header_.Size : 0; }
  // Empty when the tag read can be rewritten; else the failure WriteTag raises, naming what the
  // reader did not understand (a rewrite would lose it).
  const std::string& RewriteRefusal() const { return refusal_; }
  const TID3Frames& Frames() const { return frames_; }
  TID3Frame* AppendNewFrame(TID3FrameID kind);

  bool FindFrame(TID3FrameID kind, TID3Frame*& frame) const;
  bool FindFrameAfter(TID3FrameID kind, TID3Frame*& frame) const;

  // --- changing and writing the tag ---
  bool AutoCorrect = true;  // WriteTag runs ValidateFrames
  bool RemoveEmpty = true;  // WriteTag runs DropEmptyFrames
  // A new empty frame at the end of the list; fails while inactive, or for a second frame of a
  // kind that allows only one.
  TID3Frame* AppendFrame(TID3FrameID kind);
  // Takes the frame out of the list; the controller keeps the object until it is destroyed.
  void DetachFrame(TID3Frame* frame);
  // Destroys every frame that holds nothing.
  void DropEmptyFrames();
  // Corrects the frames' contents and destroys later duplicates.
  void ValidateFrames();
  // The version WriteTag writes: the version read, or ID3v2.4 when there was none it knows.
  TID3Version WriteVersion() const;
  // The complete tag for the frames in memory, without padding, its size field still 0.
  std::string RenderTag();
  // Writes the frame list into FileName as its ID3v2 tag: in place when it fits, else through a
  // copy of the track that replaces it in one step.
  void WriteTag(TFileLayer& layer = SystemFileLayer());

protected:
  void Open();
  void Close();
  void Reset();

  std::string fileName_;
  bool active_ = false;
  bool reading_ = false;
  bool writing_ = false;
  TID3Header header_;
  TID3ExtendedHeader extendedHeader_;
  TID3Frames frames_;
  TID3Frames detached_;
  std::string refusal_;
  std::string readHead_;  // the first 10 bytes of the file as read, when they start a tag
  bool picturesLeftInFile_ = false;
  bool fromStream_ = false;  // the tag being read comes through ReadFrom, not from FileName
  // Where ReadFrom's tag lies in its file; rangeSize_ ~0: the whole file from its start.
  uint64_t rangeAt_ = 0, rangeSize_ = ~uint64_t(0);

private:
  void RenderFrame(const TID3Frame& frame, TID3Version v, std::string& out) const;
  void ReadFile(std::FILE* file, bool fromStream);
  void ReadTag(std::FILE* file);
  void ReadExtendedHeader(TID3Stream& s);
  void ReadFrames(TID3Stream& s);
  void Refuse(const std::string& reason);
};

// Bounds on what one tag may take, so that a hostile tag of countless tiny frames fails to read
// instead of filling the memory.
inline constexpr size_t kMaxFramesPerTag = 131072;
// Estimated bytes the frames of a tag may hold: this plus a few times the tag's body.
inline constexpr size_t kTagMemoryAllowance = size_t(32) << 20;

}  // namespace sleevo
