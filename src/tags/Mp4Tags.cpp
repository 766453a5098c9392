// MP4: a tree of atoms. The tag is the item list at moov/udta/meta/ilst; each item holds data
// atoms, a text or a picture each. Only that path is walked, every atom checked to lie inside
// its parent, so neither depth nor a lying size can take the walk anywhere else.
#include <string>

#include "tags/ContainerTags.h"

namespace sleevo {

namespace {

// Atoms stepped over at one level, and data atoms in the item list: far beyond real files, and
// each costs a read.
constexpr uint64_t kMaxMp4Atoms = 100000;
constexpr uint64_t kMaxMp4DataAtoms = 4096;

struct TAtom {
  uint64_t At = 0, Size = 0, Header = 8;
  std::string Name;
  uint64_t BodyAt() const { return At + Header; }
  uint64_t End() const { return At + Size; }
};

class TMp4Walk {
public:
  explicit TMp4Walk(TTagFinds& finds) : finds_(finds), r_(finds.Reader()) {}

  bool Run() {
    TAtom moov;
    if (!Find(0, r_.Size(), "moov", moov, true)) {
      finds_.Problem("no moov atom");
      return false;
    }
    TAtom udta, meta, ilst;
    if (!Find(moov.BodyAt(), moov.End(), "udta", udta) || !Find(udta.BodyAt(), udta.End(), "meta", meta)) return true;
    // meta is a full atom (version and flags first), except in files that follow QuickTime.
    uint64_t metaBody = meta.BodyAt();
    if (meta.End() - metaBody >= 12 && r_.Peek(metaBody + 4, 4) != "hdlr") metaBody += 4;
    if (!Find(metaBody, meta.End(), "ilst", ilst)) return true;
    Items(ilst);
    return true;
  }

private:
  // The atom at `at` inside [at, end): false, with the problem noted, when it is not there whole.
  bool AtomAt(uint64_t at, uint64_t end, TAtom& atom, bool topLevel) {
    const std::string_view h = r_.Peek(at, 8);
    if (h.size() < 8) return Unsound("an MP4 atom cut short", topLevel);
    atom.At = at;
    atom.Name.assign(h.substr(4, 4));
    atom.Header = 8;
    const uint32_t size32 = Be32(h);
    if (size32 == 1) {
      const std::string_view large = r_.Peek(at + 8, 8);
      if (large.size() < 8) return Unsound("an MP4 atom cut short", topLevel);
      atom.Size = Be64(large);
      atom.Header = 16;
    } else if (size32 == 0) {
      atom.Size = end - at;  // to the end of its parent
    } else {
      atom.Size = size32;
    }
    if (atom.Size < atom.Header) return Unsound("an MP4 atom smaller than its header", topLevel);
    if (atom.Size > end - at) return Unsound(topLevel ? "an MP4 atom larger than the file" : "an MP4 atom larger than its parent", topLevel);
    return true;
  }

  // A top-level atom that runs past the end is how a cut file ends: what came before stands.
  bool Unsound(const std::string& what, bool topLevel) {
    if (!topLevel || !reported_) finds_.Problem(what);
    reported_ = true;
    return false;
  }

  bool Find(uint64_t from, uint64_t end, const char* name, TAtom& found, bool topLevel = false) {
    uint64_t steps = 0;
    for (uint64_t at = from; end - at >= 8; at = found.End()) {
      if (++steps > kMaxMp4Atoms) {
        finds_.Problem("more than " + std::to_string(kMaxMp4Atoms) + " MP4 atoms before the tag");
        return false;
      }
      if (!AtomAt(at, end, found, topLevel)) return false;
      if (found.Name == name) return true;
    }
    return false;
  }

  void Items(const TAtom& ilst) {
    uint64_t dataAtoms = 0;
    TAtom item;
    for (uint64_t at = ilst.BodyAt(); ilst.End() - at >= 8; at = item.End()) {
      if (!AtomAt(at, ilst.End(), item, false)) return;
      const bool cover = item.Name == "covr";
      TTagField field = TTagField::Artist;
      if (item.Name == "\xA9" "ART") field = TTagField::Artist;
      else if (item.Name == "aART") field = TTagField::AlbumArtist;
      else if (item.Name == "\xA9" "alb") field = TTagField::Album;
      else if (!cover) continue;
      TAtom data;
      for (uint64_t d = item.BodyAt(); item.End() - d >= 8; d = data.End()) {
        if (!AtomAt(d, item.End(), data, false)) break;
        if (++dataAtoms > kMaxMp4DataAtoms) {
          finds_.Problem("more than " + std::to_string(kMaxMp4DataAtoms) + " MP4 data atoms: the rest not read");
          return;
        }
        if (data.Name != "data" || data.Size - data.Header < 8) continue;
        const std::string_view kind = r_.Peek(data.BodyAt(), 4);
        if (kind.size() < 4) break;
        const uint32_t type = Be32(kind) & 0xFFFFFF;
        const uint64_t payloadAt = data.BodyAt() + 8, payload = data.End() - payloadAt;
        if (cover) {
          Cover(type, payloadAt, payload);
        } else if (type == kUtf8 || type == kImplicit) {
          const uint64_t take = payload < kMaxTagTextBytes ? payload : kMaxTagTextBytes + 1;  // one more: the cut is noted
          finds_.Value(field, r_.Peek(payloadAt, static_cast<size_t>(take)));
        }
      }
    }
  }

  void Cover(uint32_t type, uint64_t at, uint64_t size) {
    const char* mime;
    switch (type) {
      case kJpeg: mime = "image/jpeg"; break;
      case kPng: mime = "image/png"; break;
      case kBmp: mime = "image/bmp"; break;
      case kGif: mime = "image/gif"; break;
      case kImplicit: mime = ""; break;
      default: return;  // not a picture
    }
    // covr carries no picture type: its first image is the cover.
    finds_.PictureInFile(kNoPictureType, mime, at, size, true);
  }

  enum : uint32_t { kImplicit = 0, kUtf8 = 1, kGif = 12, kJpeg = 13, kPng = 14, kBmp = 27 };

  TTagFinds& finds_;
  TTrackReader& r_;
  bool reported_ = false;
};

}  // namespace

bool ReadMp4Tags(TTagFinds& finds) { return TMp4Walk(finds).Run(); }

}  // namespace sleevo
