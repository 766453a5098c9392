// WAV (RIFF, little-endian sizes) and AIFF (FORM, big-endian): chunks, each padded to an even
// size. An "ID3 " chunk holds an ID3v2 tag, read by our own reader with its own limits.
#include <algorithm>
#include <string>

#include "support/sysutils.h"

#include "tags/ContainerTags.h"

namespace sleevo {

namespace {

constexpr uint64_t kMaxRiffChunks = 65536;

struct TInfo {
  std::string Artist, Album;
};

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || s.size() - i < n) return false;
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The INFO list's texts end with a zero byte; writers put UTF-8 there, older ones Latin-1.
std::string InfoText(std::string_view raw) {
  const size_t zero = raw.find('\0');
  if (zero != std::string_view::npos) raw = raw.substr(0, zero);
  return ValidUtf8(raw) ? Utf8ToSystem(raw) : Latin1ToSystem(raw);
}

// IART (the artist) and IPRD (the product: the album) from the subchunks in [at, end).
void ReadInfoList(TTrackReader& r, uint64_t at, uint64_t end, TInfo& info) {
  for (uint64_t n = 0; end - at >= 8 && n < kMaxRiffChunks; ++n) {
    const std::string_view c = r.Peek(at, 8);
    if (c.size() < 8) return;
    const uint64_t size = Le32(c, 4);
    if (size > end - at - 8) return;
    const std::string_view id = c.substr(0, 4);
    std::string* text = id == "IART" ? &info.Artist : id == "IPRD" ? &info.Album : nullptr;
    if (text && text->empty()) *text = InfoText(r.Peek(at + 8, static_cast<size_t>(std::min<uint64_t>(size, kMaxTagTextBytes))));
    at += 8 + size + (size & 1);
    if (at > end) return;
  }
}

}  // namespace

bool ReadRiffTags(TTagFinds& finds, bool aiff) {
  TTrackReader& r = finds.Reader();
  const std::string_view h = r.Peek(0, 12);
  const bool ok = h.size() == 12 && (aiff ? h.starts_with("FORM") && (h.substr(8) == "AIFF" || h.substr(8) == "AIFC")
                                          : h.starts_with("RIFF") && h.substr(8) == "WAVE");
  if (!ok) {
    finds.Problem(aiff ? "no AIFF header" : "no WAVE header");
    return false;
  }
  uint64_t at = 12;
  bool id3Seen = false, infoSeen = false;
  TInfo info;
  for (uint64_t chunks = 0; r.Size() - at >= 8; ++chunks) {
    if (chunks == kMaxRiffChunks) {
      finds.Problem("more than " + std::to_string(kMaxRiffChunks) + " chunks: the rest not read");
      break;
    }
    const std::string_view c = r.Peek(at, 8);
    if (c.size() < 8) break;
    const uint64_t size = aiff ? Be32(c, 4) : Le32(c, 4);
    const uint64_t body = at + 8;
    if (size > r.Size() - body) {
      finds.Problem("a chunk larger than the file");
      break;
    }
    const std::string_view id = c.substr(0, 4);
    if ((id == "ID3 " || id == "id3 ") && !id3Seen) {
      id3Seen = true;  // the first is the tag
      ReadEmbeddedId3v2(finds, body, size, true);
    } else if (!aiff && id == "LIST" && size >= 4 && r.Peek(body, 4) == "INFO" && !infoSeen) {
      infoSeen = true;
      ReadInfoList(r, body + 4, body + size, info);
    }
    at = body + size + (size & 1);
    if (at > r.Size()) break;
  }
  // A WAV's INFO list speaks where its ID3v2 tag is silent.
  if (!finds.Has(TTagField::Artist) && !finds.Has(TTagField::AlbumArtist) && !info.Artist.empty())
    finds.SystemValue(TTagField::Artist, info.Artist);
  if (!finds.Has(TTagField::Album) && !info.Album.empty()) finds.SystemValue(TTagField::Album, info.Album);
  return true;
}

}  // namespace sleevo
