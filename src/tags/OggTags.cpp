// Ogg: pages of one logical stream carry packets; the first names the codec (Vorbis, Opus or
// FLAC), a later header packet holds the Vorbis comment. Only those packets are assembled.
#include <string>

#include "tags/ContainerTags.h"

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

}  // namespace sleevo
