// APEv2, the tag of WavPack, Monkey's Audio and Musepack: items before a 32-byte footer at the
// end of the file (before an ID3v1 tag where there is one). An item: value size, flags, a key
// ended by a zero byte, the value. Only the items the lookup uses are read; the rest are stepped
// over.
#include <algorithm>
#include <iterator>
#include <string>

#include "tags/ContainerTags.h"

namespace sleevo {

namespace {

constexpr uint64_t kMaxApeItems = 65536;

// The picture keys, in the order of the ID3v2 picture types ("Cover Art (Front)" is type 3).
constexpr const char* kCoverKeys[] = {
    "COVER ART (OTHER)", "COVER ART (ICON)", "COVER ART (OTHER ICON)", "COVER ART (FRONT)",
    "COVER ART (BACK)", "COVER ART (LEAFLET)", "COVER ART (MEDIA)", "COVER ART (LEAD ARTIST)",
    "COVER ART (ARTIST)", "COVER ART (CONDUCTOR)", "COVER ART (BAND)", "COVER ART (COMPOSER)",
    "COVER ART (LYRICIST)", "COVER ART (RECORDING LOCATION)", "COVER ART (DURING RECORDING)",
    "COVER ART (DURING PERFORMANCE)", "COVER ART (VIDEO CAPTURE)", "COVER ART (FISH)",
    "COVER ART (ILLUSTRATION)", "COVER ART (BAND LOGOTYPE)", "COVER ART (PUBLISHER LOGOTYPE)"};

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

}  // namespace

bool ReadApeTags(TTagFinds& finds) {
  TTrackReader& r = finds.Reader();
  uint64_t end = r.Size();
  if (end >= 128 && r.Peek(end - 128, 3) == "TAG") end -= 128;  // ID3v1 after the tag
  const std::string_view footer = end >= 32 ? r.Peek(end - 32, 32) : std::string_view();
  if (footer.size() < 32 || !footer.starts_with("APETAGEX")) return true;  // no tag: nothing to say
  const uint64_t tagSize = Le32(footer, 12), count = Le32(footer, 16);
  if (tagSize < 32 || tagSize > end) {
    finds.Problem("an APEv2 tag larger than the file");
    return true;
  }
  if (tagSize > kMaxTagReadBytes) {
    finds.Problem("an APEv2 tag of " + std::to_string(tagSize) + " bytes, more than a tag may take: not read");
    return true;
  }
  const uint64_t itemsEnd = end - 32;
  uint64_t at = end - tagSize;
  for (uint64_t i = 0; i < count; ++i) {
    if (i == kMaxApeItems) {
      finds.Problem("more than " + std::to_string(kMaxApeItems) + " APEv2 items: the rest not read");
      break;
    }
    if (itemsEnd - at < 10) {
      finds.Problem("APEv2 items counted beyond their tag");
      break;
    }
    const std::string_view h = r.Peek(at, 8);
    if (h.size() < 8) break;
    const uint64_t valueSize = Le32(h);
    const std::string_view keyArea = r.Peek(at + 8, static_cast<size_t>(std::min<uint64_t>(256, itemsEnd - at - 8)));
    const size_t zero = keyArea.find('\0');
    if (zero == std::string_view::npos || zero < 2) {
      finds.Problem("an APEv2 item without a key");
      break;
    }
    const uint64_t valueAt = at + 8 + zero + 1;
    if (valueSize > itemsEnd - valueAt) {
      finds.Problem("an APEv2 item larger than its tag");
      break;
    }
    const std::string key = Upper(keyArea.substr(0, zero));
    const bool text = ((Le32(h, 4) >> 1) & 3) == 0;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(valueSize, kMaxTagTextBytes + 1));
    if (text && key == "ARTIST") finds.Values(TTagField::Artist, r.Peek(valueAt, take));
    else if (text && (key == "ALBUM ARTIST" || key == "ALBUMARTIST")) finds.Values(TTagField::AlbumArtist, r.Peek(valueAt, take));
    else if (text && key == "ALBUM") finds.Values(TTagField::Album, r.Peek(valueAt, take));
    else if (key.starts_with("COVER ART (")) {
      for (int type = 0; type < static_cast<int>(std::size(kCoverKeys)); ++type) {
        if (key != kCoverKeys[type]) continue;
        // A description, a zero byte, the picture.
        const std::string_view head = r.Peek(valueAt, take);
        const size_t end0 = head.find('\0');
        if (end0 == std::string_view::npos) finds.Problem("an APEv2 picture without its description's end");
        else finds.PictureInFile(type, "", valueAt + end0 + 1, valueSize - end0 - 1, type == 3);
      }
    }
    at = valueAt + valueSize;
  }
  return true;
}

}  // namespace sleevo
