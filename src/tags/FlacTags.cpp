// FLAC: an optional ID3v2 tag, "fLaC", then metadata blocks up to the one marked last. The
// Vorbis comment holds artist and album, each PICTURE block one picture. The writer adds or
// removes one PICTURE block and leaves every other block's bytes as they were.
#include <string>
#include <vector>

#include "tags/ContainerTags.h"
#include "tags/CoverWrite.h"

namespace sleevo {

namespace {

// Real files have a handful; a flood of empty blocks would otherwise be walked to its end.
constexpr uint64_t kMaxFlacBlocks = 4096;

enum : int { kStreamInfo = 0, kPadding = 1, kVorbisComment = 4, kPicture = 6, kInvalidBlock = 127 };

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

namespace {

[[noreturn]] void FlacRefused(const std::string& why) {
  throw ECoverWriteError("Cannot rewrite the FLAC track: " + why + "; nothing written");
}

// The old track as the writer reads it: small reads, each checked against the file's size.
class TFlacSource : public TByteSource {
public:
  TFlacSource(TFileHandle& file, uint64_t fileSize, uint64_t at, uint64_t size)
      : file_(file), fileSize_(fileSize), at_(at), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Bytes(uint64_t at, size_t n, std::string& out) override {
    if (at > size_ || n > size_ - at || at_ + at > fileSize_ || n > fileSize_ - at_ - at) return false;
    out.resize(n);
    file_.ReadAt(int64_t(at_ + at), out.data(), n);
    return true;
  }

private:
  TFileHandle& file_;
  uint64_t fileSize_, at_, size_;
};

struct TFlacBlock {
  uint64_t At = 0;  // of its header
  uint32_t Length = 0;
  int Type = 0;
  bool Last = false;
  // What the new file holds in its place.
  bool Fresh = false;           // a block made here, its body in Body
  std::string Body;
  bool Resized = false;         // a padding block of another size: CopiedLength of its old body
  uint32_t CopiedLength = 0;
  uint32_t ZerosAfter = 0;      // padding given back
};

std::string FlacHeader(int type, bool last, uint32_t length) {
  return {char((last ? 0x80 : 0) | type), char(length >> 16), char(length >> 8), char(length)};
}

}  // namespace

TCoverEditResult WriteFlacCover(TCopyBuilder& out, const TCoverEdit& edit) {
  TFileHandle& file = out.Source();
  const uint64_t size = uint64_t(out.SourceSize());
  TFlacSource whole(file, size, 0, size);
  std::string b;
  uint64_t start = 0;
  if (whole.Bytes(0, 10, b) && b.starts_with("ID3"))
    start = 10 + (uint64_t(b[6] & 0x7F) << 21 | uint64_t(b[7] & 0x7F) << 14 | uint64_t(b[8] & 0x7F) << 7 | uint64_t(b[9] & 0x7F)) +
            ((b[5] & 0x10) ? 10 : 0);
  if (!whole.Bytes(start, 4, b) || b != "fLaC") FlacRefused("no FLAC stream where it belongs");

  std::vector<TFlacBlock> blocks;
  uint64_t at = start + 4;
  for (;;) {
    if (blocks.size() == kMaxFlacBlocks) FlacRefused("more than " + std::to_string(kMaxFlacBlocks) + " metadata blocks");
    if (!whole.Bytes(at, 4, b)) FlacRefused("its metadata is cut short");
    TFlacBlock block;
    block.At = at;
    block.Last = uint8_t(b[0]) & 0x80;
    block.Type = uint8_t(b[0]) & 0x7F;
    block.Length = Be24(b, 1);
    if (blocks.empty() && block.Type != kStreamInfo) FlacRefused("the stream does not start with its STREAMINFO block");
    if (block.Type == kInvalidBlock) FlacRefused("an invalid metadata block");
    if (block.Length > size - at - 4) FlacRefused("a metadata block larger than the file");
    at += 4 + block.Length;
    blocks.push_back(block);
    if (block.Last) break;
  }
  const uint64_t audioAt = at;

  // The picture blocks' heads: the first one is what detach removes, a front cover without
  // description what attach keeps.
  TCoverEditResult result;
  size_t firstPicture = blocks.size();
  bool frontKept = false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].Type != kPicture) continue;
    TFlacSource source(file, size, blocks[i].At + 4, blocks[i].Length);
    TPictureHead head;
    const std::string problem = ReadPictureHead(source, head);
    if (!problem.empty()) FlacRefused(problem);
    const uint64_t descriptionLength = head.DataAt - 32 - head.Mime.size();
    if (firstPicture == blocks.size()) {
      firstPicture = i;
      result.PictureType = head.Type;
      result.Bytes = head.DataSize;
    }
    if (head.Type == 3 && descriptionLength == 0) frontKept = true;
  }

  if (edit.Attach) {
    if (frontKept) throw TNothingToWrite{};
    if (blocks.size() >= kMaxFlacBlocks) FlacRefused("as many metadata blocks as a track may hold");
    TFlacBlock picture;
    picture.Fresh = true;
    picture.Type = kPicture;
    picture.Body = FrontCoverStructure(edit.Mime, edit.Data);
    if (picture.Body.size() > 0xFFFFFF)
      FlacRefused("a picture of " + std::to_string(edit.Data.size()) + " bytes does not fit in a metadata block");
    picture.Length = uint32_t(picture.Body.size());
    const uint64_t need = 4 + uint64_t(picture.Length);
    // Padding takes the picture when it is the block's exact size or leaves room for a padding
    // header; 1 to 3 bytes over would leave no block, so the stream grows instead.
    size_t room = blocks.size(), firstPadding = blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].Type != kPadding) continue;
      if (firstPadding == blocks.size()) firstPadding = i;
      if (4 + uint64_t(blocks[i].Length) == need || blocks[i].Length >= need) {
        room = i;
        break;
      }
    }
    if (room < blocks.size()) {
      TFlacBlock& padding = blocks[room];
      if (4 + uint64_t(padding.Length) == need) {
        picture.Last = padding.Last;
        padding = picture;
      } else {
        padding.Length -= uint32_t(need);
        padding.Resized = true;
        padding.CopiedLength = padding.Length;
        blocks.insert(blocks.begin() + std::ptrdiff_t(room), picture);
      }
    } else {
      // Before the padding, where writers expect their room, else at the end.
      blocks.insert(blocks.begin() + std::ptrdiff_t(firstPadding), picture);
    }
    result = {};
    result.Changed = true;
    result.PictureType = 3;
    result.Bytes = edit.Data.size();
  } else {
    if (firstPicture == blocks.size()) throw TNothingToWrite{};
    const uint32_t freed = 4 + blocks[firstPicture].Length;
    // Padding right after takes back the room, so that a detach undoes an attach that used it.
    if (firstPicture + 1 < blocks.size() && blocks[firstPicture + 1].Type == kPadding &&
        uint64_t(blocks[firstPicture + 1].Length) + freed <= 0xFFFFFF) {
      TFlacBlock& padding = blocks[firstPicture + 1];
      padding.Resized = true;
      padding.CopiedLength = padding.Length;
      padding.ZerosAfter = freed;
      padding.Length += freed;
    }
    blocks.erase(blocks.begin() + std::ptrdiff_t(firstPicture));
    result.Changed = true;
  }

  // Only the last block carries the flag.
  out.Copy(0, int64_t(start + 4));
  for (size_t i = 0; i < blocks.size(); ++i) {
    TFlacBlock& block = blocks[i];
    const bool last = i + 1 == blocks.size();
    if (block.Fresh) {
      out.Bytes(FlacHeader(block.Type, last, block.Length));
      out.Bytes(block.Body);
      continue;
    }
    if (!block.Resized && last == block.Last) {
      out.Copy(int64_t(block.At), 4 + int64_t(block.Length));
      continue;
    }
    out.Bytes(FlacHeader(block.Type, last, block.Length));
    out.Copy(int64_t(block.At + 4), block.Resized ? int64_t(block.CopiedLength) : int64_t(block.Length));
    if (block.ZerosAfter) out.Bytes(std::string(block.ZerosAfter, '\0'));
  }
  out.Copy(int64_t(audioAt), int64_t(size - audioAt));
  return result;
}

}  // namespace sleevo
