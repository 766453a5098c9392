// Ogg: pages of one logical stream carry packets; the first names the codec (Vorbis, Opus or
// FLAC), a later header packet holds the Vorbis comment. Only those packets are assembled. The
// writer changes one field of the comment packet and lays out only that packet's pages anew.
#include <array>
#include <string>
#include <vector>

#include "tags/ContainerTags.h"
#include "tags/CoverWrite.h"

namespace sleevo {

namespace {

// Headers come first in a stream; a comment of the largest picture spans a few thousand pages.
constexpr uint64_t kMaxOggPages = 65536;
// Ogg FLAC's header packets before its comment (STREAMINFO travels in the first).
constexpr int kMaxHeaderPackets = 16;

class TPacketReader {
public:
  TPacketReader(TTagFinds& finds) : finds_(finds), r_(finds.Reader()) {}

  // The next packet of the first stream; false at the end or where the pages are unsound.
  bool Next(std::string& packet) {
    packet.clear();
    for (;;) {
      while (segment_ < segments_.size()) {
        const uint8_t length = uint8_t(segments_[segment_++]);
        if (length > 0) {
          if (packet.size() + length > kMaxTagReadBytes) return Fail("an Ogg packet larger than a tag may be");
          const std::string_view b = r_.Peek(bodyAt_, length);
          if (b.size() != length) return Fail("an Ogg page cut short");
          packet.append(b);
          bodyAt_ += length;
        }
        if (length < 255) return true;
      }
      if (!NextPage()) return false;
    }
  }

private:
  bool Fail(std::string what) {
    finds_.Problem(std::move(what));
    return false;
  }

  bool NextPage() {
    for (;;) {
      if (at_ >= r_.Size()) return false;
      if (++pages_ > kMaxOggPages) return Fail("more than " + std::to_string(kMaxOggPages) + " Ogg pages before the comment");
      const std::string_view h = r_.Peek(at_, 27);
      if (h.size() < 27 || !h.starts_with("OggS") || h[4] != 0) return Fail("an unsound Ogg page");
      const uint32_t serial = Le32(h, 14);
      const size_t count = uint8_t(h[26]);
      const std::string_view table = r_.Peek(at_ + 27, count);
      if (table.size() != count) return Fail("an Ogg page cut short");
      uint64_t body = 0;
      for (char c : table) body += uint8_t(c);
      const uint64_t bodyAt = at_ + 27 + count;
      at_ = bodyAt + body;
      if (first_) {
        first_ = false;
        serial_ = serial;
      } else if (serial != serial_) {
        continue;  // another stream multiplexed in
      }
      segments_.assign(table);
      segment_ = 0;
      bodyAt_ = bodyAt;
      return true;
    }
  }

  TTagFinds& finds_;
  TTrackReader& r_;
  uint64_t at_ = 0, bodyAt_ = 0, pages_ = 0;
  bool first_ = true;
  uint32_t serial_ = 0;
  std::string segments_;
  size_t segment_ = 0;
};

}  // namespace

bool ReadOggTags(TTagFinds& finds, TOtherFormat& format) {
  TPacketReader packets(finds);
  std::string packet;
  if (!packets.Next(packet)) {
    finds.Problem("no Ogg stream");
    return false;
  }
  size_t skip = 0;
  std::string_view prefix;
  if (packet.starts_with("\x01vorbis")) {
    format = TOtherFormat::OggVorbis;
    prefix = "\x03vorbis";
    skip = 7;
  } else if (packet.starts_with("OpusHead")) {
    format = TOtherFormat::Opus;
    prefix = "OpusTags";
    skip = 8;
  } else if (packet.starts_with("\x7F" "FLAC")) {
    format = TOtherFormat::OggFlac;
  } else {
    finds.Problem("an Ogg stream of neither Vorbis, Opus nor FLAC");
    return false;
  }
  if (format != TOtherFormat::OggFlac) {
    if (!packets.Next(packet)) finds.Problem("no Vorbis comment");
    else if (!packet.starts_with(prefix)) finds.Problem("no Vorbis comment where it belongs");
    else ReadXiphComment(std::string_view(packet).substr(skip), finds);
    return true;
  }
  // Ogg FLAC: each header packet one metadata block, the comment among them.
  for (int i = 0; i < kMaxHeaderPackets && packets.Next(packet); ++i) {
    if (packet.size() >= 4 && (uint8_t(packet[0]) & 0x7F) == 4) {
      ReadXiphComment(std::string_view(packet).substr(4), finds);
      return true;
    }
    if (packet.empty() || (uint8_t(packet[0]) & 0x80)) break;
  }
  finds.Problem("no Vorbis comment");
  return true;
}

namespace {

[[noreturn]] void OggRefused(TOtherFormat format, const std::string& why) {
  throw ECoverWriteError(std::string("Cannot rewrite the ") + OtherFormatName(format) + " track: " + why + "; nothing written");
}

uint32_t OggPageCrc(std::string_view page) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (unsigned char c : page) crc = (crc << 8) ^ table[((crc >> 24) ^ c) & 0xFF];
  return crc;
}

void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}

// One page, whole in memory (at most 27 + 255 + 255 * 255 bytes).
struct TOggPage {
  uint64_t At = 0;
  std::string Bytes;
  uint8_t Flags() const { return uint8_t(Bytes[5]); }
  uint32_t Serial() const { return Le32(Bytes, 14); }
  uint32_t Sequence() const { return Le32(Bytes, 18); }
  size_t Segments() const { return uint8_t(Bytes[26]); }
  uint8_t Lacing(size_t i) const { return uint8_t(Bytes[27 + i]); }
  size_t BodyAt() const { return 27 + Segments(); }
  uint64_t End() const { return At + Bytes.size(); }
  // With the checksum field taken as zero, as it is computed.
  bool CrcHolds() const {
    std::string copy = Bytes;
    PutLe32(copy, 22, 0);
    return OggPageCrc(copy) == Le32(Bytes, 22);
  }
  void Renumber(uint32_t sequence) {
    PutLe32(Bytes, 18, sequence);
    PutLe32(Bytes, 22, 0);
    PutLe32(Bytes, 22, OggPageCrc(Bytes));
  }
};

class TOggPages {
public:
  TOggPages(TCopyBuilder& out, TOtherFormat format) : file_(out.Source()), size_(uint64_t(out.SourceSize())), format_(format) {}

  // The page at `at`; refused unless it is a sound page lying whole in the file.
  TOggPage At(uint64_t at) {
    TOggPage page;
    page.At = at;
    if (at > size_ || size_ - at < 27) OggRefused(format_, "an Ogg page cut short");
    page.Bytes.resize(27);
    file_.ReadAt(int64_t(at), page.Bytes.data(), 27);
    if (!page.Bytes.starts_with("OggS") || page.Bytes[4] != 0) OggRefused(format_, "an unsound Ogg page");
    const size_t count = page.Segments();
    if (size_ - at - 27 < count) OggRefused(format_, "an Ogg page cut short");
    page.Bytes.resize(27 + count);
    file_.ReadAt(int64_t(at + 27), page.Bytes.data() + 27, count);
    uint64_t body = 0;
    for (size_t i = 0; i < count; ++i) body += page.Lacing(i);
    if (size_ - at - 27 - count < body) OggRefused(format_, "an Ogg page cut short");
    page.Bytes.resize(size_t(27 + count + body));
    file_.ReadAt(int64_t(at + 27 + count), page.Bytes.data() + 27 + count, size_t(body));
    if (!page.CrcHolds()) OggRefused(format_, "an Ogg page whose checksum does not hold");
    return page;
  }
  uint64_t Size() const { return size_; }

private:
  TFileHandle& file_;
  uint64_t size_;
  TOtherFormat format_;
};

bool OggFieldNameIs(std::string_view field, std::string_view upper) {
  if (field.size() <= upper.size() || field[upper.size()] != '=') return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = field[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

std::string Le32Bytes(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

}  // namespace

TCoverEditResult WriteOggCover(TCopyBuilder& out, const TCoverEdit& edit, TOtherFormat format) {
  TOggPages pages(out, format);
  const TOggPage first = pages.At(0);
  const uint32_t serial = first.Serial();
  // The identification header fills the first page alone, as both codecs require.
  if (first.Segments() == 0 || first.Lacing(first.Segments() - 1) == 255)
    OggRefused(format, "an identification header that does not end its page");
  for (size_t i = 0; i + 1 < first.Segments(); ++i)
    if (first.Lacing(i) < 255) OggRefused(format, "more than one packet on the first Ogg page");

  // The comment packet's pages: from the second page of the stream to the one where it ends.
  std::vector<TOggPage> old;
  std::string packet;
  size_t endSegment = 0;  // on the last of them, the first segment after the packet
  for (uint64_t at = first.End();;) {
    if (old.size() >= kMaxOggPages) OggRefused(format, "a comment packet of more than " + std::to_string(kMaxOggPages) + " pages");
    TOggPage page = pages.At(at);
    if (page.Serial() != serial) OggRefused(format, "another stream's pages among the header pages");
    if (old.empty() && (page.Flags() & 1)) OggRefused(format, "a comment packet that does not start its page");
    if (!old.empty() && !(page.Flags() & 1)) OggRefused(format, "a comment packet cut short");
    size_t body = page.BodyAt();
    bool ended = false;
    for (size_t i = 0; i < page.Segments(); ++i) {
      const uint8_t n = page.Lacing(i);
      if (packet.size() + n > kMaxTagReadBytes) OggRefused(format, "a comment packet larger than a tag may be");
      packet.append(page.Bytes, body, n);
      body += n;
      if (n < 255) {
        endSegment = i + 1;
        ended = true;
        break;
      }
    }
    at = page.End();
    old.push_back(std::move(page));
    if (ended) break;
  }
  const TOggPage& lastOld = old.back();
  // The segments after the packet on its last page (Vorbis's setup header, or its start).
  std::string trailingLacing;
  size_t trailingAt = lastOld.BodyAt();
  for (size_t i = 0; i < endSegment; ++i) trailingAt += lastOld.Lacing(i);
  for (size_t i = endSegment; i < lastOld.Segments(); ++i) trailingLacing += char(lastOld.Lacing(i));
  const std::string_view trailing = std::string_view(lastOld.Bytes).substr(trailingAt);

  // The packet's fields.
  const std::string_view prefix = format == TOtherFormat::Opus ? std::string_view("OpusTags") : std::string_view("\x03vorbis", 7);
  const std::string_view p = packet;
  if (!p.starts_with(prefix) || p.size() - prefix.size() < 8) OggRefused(format, "no comment packet where it belongs");
  size_t at = prefix.size();
  const uint64_t vendor = Le32(p, at);
  if (vendor > p.size() - at - 8) OggRefused(format, "a comment vendor larger than the comment");
  at += 4 + size_t(vendor);
  const uint32_t count = Le32(p, at);
  at += 4;
  // Fields are walked, not listed: a packet of millions of empty fields costs no more memory.
  const size_t fieldsAt = at;
  size_t removedAt = 0, removedSize = 0;
  TCoverEditResult result;
  for (uint32_t i = 0; i < count; ++i) {
    if (p.size() - at < 4) OggRefused(format, "comment fields counted beyond the comment");
    const uint64_t length = Le32(p, at);
    if (length > p.size() - at - 4) OggRefused(format, "a comment field larger than the comment");
    const std::string_view field = p.substr(at + 4, size_t(length));
    const size_t fieldAt = at;
    at += size_t(4 + length);
    // Pictures in the order the walk lists them: structured ones and the older COVERART alike.
    const bool structured = OggFieldNameIs(field, "METADATA_BLOCK_PICTURE");
    if (!structured && !OggFieldNameIs(field, "COVERART")) continue;
    TBase64Source source(field.substr(field.find('=') + 1));
    TPictureHead head;
    if (!source.Valid()) OggRefused(format, "a comment picture that is not base64");
    if (structured) {
      const std::string problem = ReadPictureHead(source, head);
      if (!problem.empty()) OggRefused(format, problem);
    } else {
      head.Type = kNoPictureType;
      head.DataSize = source.Size();
    }
    if (removedSize == 0) {
      removedAt = fieldAt;
      removedSize = size_t(4 + length);
      result.PictureType = head.Type;
      result.Bytes = head.DataSize;
    }
    if (structured && head.Type == 3 && head.DataAt - 32 - head.Mime.size() == 0 && edit.Attach) throw TNothingToWrite{};
  }
  const std::string_view tail = p.substr(at);
  if (format == TOtherFormat::OggVorbis && (tail.empty() || !(uint8_t(tail[0]) & 1)))
    OggRefused(format, "a comment packet without its framing bit");

  std::string fresh;
  if (edit.Attach) {
    const std::string field = "METADATA_BLOCK_PICTURE=" + Base64Encode(FrontCoverStructure(edit.Mime, edit.Data));
    if (field.size() > kMaxTagReadBytes - packet.size() - 4) OggRefused(format, "the picture makes the comment larger than a tag may be");
    if (count == UINT32_MAX) OggRefused(format, "a comment of as many fields as it can count");
    result = {};
    result.PictureType = 3;
    result.Bytes = edit.Data.size();
    // The new field after the last one, before the framing bit and whatever else follows.
    fresh.reserve(packet.size() + 4 + field.size() + trailing.size());
    fresh.append(p.substr(0, fieldsAt - 4));
    fresh += Le32Bytes(count + 1);
    fresh.append(p.substr(fieldsAt, at - fieldsAt));
    fresh += Le32Bytes(uint32_t(field.size()));
    fresh += field;
  } else {
    if (removedSize == 0) throw TNothingToWrite{};
    fresh.reserve(packet.size() + trailing.size());
    fresh.append(p.substr(0, fieldsAt - 4));
    fresh += Le32Bytes(count - 1);
    fresh.append(p.substr(fieldsAt, removedAt - fieldsAt));
    fresh.append(p.substr(removedAt + removedSize, at - removedAt - removedSize));
  }
  fresh.append(tail);
  result.Changed = true;
  const size_t packetSize = fresh.size();
  fresh.append(trailing);
  packet = std::string();

  // The packet's lacing, then the trailing segments as they were; 255 segments a page.
  std::string lacing(packetSize / 255, char(255));
  lacing += char(packetSize % 255);
  lacing += trailingLacing;
  const uint64_t headerGranule = Le32(lastOld.Bytes, 6) | uint64_t(Le32(lastOld.Bytes, 10)) << 32;
  uint32_t sequence = old.front().Sequence();
  size_t bodyAt = 0;
  bool continued = false;
  out.Copy(0, int64_t(old.front().At));
  for (size_t from = 0; from < lacing.size(); from += 255) {
    const size_t n = std::min<size_t>(255, lacing.size() - from);
    const bool lastPage = from + n == lacing.size();
    // A page on which a packet ends carries the header granule; one inside a packet has none.
    bool packetEnds = false;
    size_t bytes = 0;
    for (size_t i = from; i < from + n; ++i) {
      bytes += uint8_t(lacing[i]);
      if (uint8_t(lacing[i]) < 255) packetEnds = true;
    }
    const uint64_t granule = packetEnds ? headerGranule : ~uint64_t(0);
    std::string page = "OggS";
    page += '\0';
    page += char((continued ? 1 : 0) | (lastPage ? (lastOld.Flags() & 4) : 0));
    page += Le32Bytes(uint32_t(granule)) + Le32Bytes(uint32_t(granule >> 32));
    page += Le32Bytes(serial) + Le32Bytes(sequence++) + Le32Bytes(0);
    page += char(n);
    page.append(lacing, from, n);
    page.append(fresh, bodyAt, bytes);
    bodyAt += bytes;
    PutLe32(page, 22, OggPageCrc(page));
    out.Bytes(page);
    continued = uint8_t(lacing[from + n - 1]) == 255;
  }
  const int64_t shift = int64_t(sequence) - int64_t(lastOld.Sequence()) - 1;

  const uint64_t rest = lastOld.End();
  if (shift == 0) {
    out.Copy(int64_t(rest), int64_t(pages.Size() - rest));
    return result;
  }
  // The stream's later pages are numbered on; other streams' pages keep their bytes.
  for (uint64_t pageAt = rest; pageAt < pages.Size();) {
    TOggPage page = pages.At(pageAt);
    pageAt = page.End();
    if (page.Serial() != serial) {
      out.Copy(int64_t(page.At), int64_t(page.Bytes.size()));
      continue;
    }
    page.Renumber(uint32_t(int64_t(page.Sequence()) + shift));
    out.Bytes(page.Bytes);
  }
  return result;
}

}  // namespace sleevo
