// WAV (RIFF, little-endian sizes) and AIFF (FORM, big-endian): chunks, each padded to an even
// size. An "ID3 " chunk holds an ID3v2 tag, read by our own reader with its own limits.
#include <string>

#include "tags/ContainerTags.h"

namespace sleevo {

namespace {

constexpr uint64_t kMaxRiffChunks = 65536;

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
    if (id == "ID3 " || id == "id3 ") {
      ReadEmbeddedId3v2(finds, body, size, true);
      break;  // the first is the tag
    }
    at = body + size + (size & 1);
    if (at > r.Size()) break;
  }
  return true;
}

}  // namespace sleevo
