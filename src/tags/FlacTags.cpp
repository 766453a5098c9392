// FLAC: an optional ID3v2 tag, "fLaC", then metadata blocks up to the one marked last. The
// Vorbis comment holds artist and album, each PICTURE block one picture.
#include <string>

#include "tags/ContainerTags.h"

namespace sleevo {

namespace {

// Real files have a handful; a flood of empty blocks would otherwise be walked to its end.
constexpr uint64_t kMaxFlacBlocks = 4096;

enum : int { kStreamInfo = 0, kVorbisComment = 4, kPicture = 6, kInvalidBlock = 127 };

// A picture block read in place: its data is never read unless it becomes the cover shown.
class TFileSource : public TByteSource {
public:
  TFileSource(TTrackReader& reader, uint64_t at, uint64_t size) : reader_(reader), at_(at), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Bytes(uint64_t at, size_t n, std::string& out) override {
    if (at > size_ || n > size_ - at) return false;
    const std::string_view b = reader_.Peek(at_ + at, n);
    out.assign(b);
    return b.size() == n;
  }

private:
  TTrackReader& reader_;
  uint64_t at_, size_;
};

// The size of an ID3v2 tag at `at`, footer included; 0 when there is none.
uint64_t Id3v2SizeAt(TTrackReader& r, uint64_t at) {
  const std::string_view h = r.Peek(at, 10);
  if (h.size() < 10 || !h.starts_with("ID3")) return 0;
  const uint64_t body = uint64_t(h[6] & 0x7F) << 21 | uint64_t(h[7] & 0x7F) << 14 | uint64_t(h[8] & 0x7F) << 7 | uint64_t(h[9] & 0x7F);
  return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

}  // namespace

bool ReadFlacTags(TTagFinds& finds) {
  TTrackReader& r = finds.Reader();
  const uint64_t id3Size = Id3v2SizeAt(r, 0);
  uint64_t at = id3Size;
  if (r.Peek(at, 4) != "fLaC") {
    finds.Problem("no FLAC stream");
    return false;
  }
  at += 4;
  bool commentSeen = false;
  for (uint64_t blocks = 0;; ++blocks) {
    if (blocks == kMaxFlacBlocks) {
      finds.Problem("more than " + std::to_string(kMaxFlacBlocks) + " FLAC metadata blocks: the rest not read");
      break;
    }
    const std::string_view h = r.Peek(at, 4);
    if (h.size() < 4) {
      finds.Problem("FLAC metadata cut short");
      break;
    }
    const bool last = uint8_t(h[0]) & 0x80;
    const int type = uint8_t(h[0]) & 0x7F;
    const uint64_t length = Be24(h, 1);
    if (blocks == 0 && type != kStreamInfo) {
      finds.Problem("a FLAC stream that does not start with its STREAMINFO block");
      return false;
    }
    if (type == kInvalidBlock) {
      finds.Problem("an invalid FLAC metadata block");
      break;
    }
    at += 4;
    if (length > r.Size() - at) {
      finds.Problem("a FLAC metadata block larger than the file");
      if (blocks == 0) return false;  // not even the stream's own description is there
      break;
    }
    if (type == kVorbisComment && !commentSeen) {
      commentSeen = true;
      std::string comment;
      if (r.ReadInto(at, length, comment)) ReadXiphComment(comment, finds);
      else finds.Problem("the Vorbis comment could not be read");
    } else if (type == kPicture) {
      TFileSource source(r, at, length);
      TPictureHead head;
      const std::string problem = ReadPictureHead(source, head);
      if (problem.empty()) finds.PictureInFile(head.Type, head.Mime, at + head.DataAt, head.DataSize, head.Type == 3);
      else finds.Problem(problem + ": not taken");
    }
    at += length;
    if (last) break;
  }
  // Some writers put an ID3v2 tag before the stream; it speaks only where the comment is silent.
  if (!finds.HasText() && id3Size > 0) ReadEmbeddedId3v2(finds, 0, id3Size, false);
  return true;
}

}  // namespace sleevo
