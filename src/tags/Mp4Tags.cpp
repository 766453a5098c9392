// MP4: a tree of atoms. The tag is the item list at moov/udta/meta/ilst; each item holds data
// atoms, a text or a picture each. Only that path is walked, every atom checked to lie inside
// its parent, so neither depth nor a lying size can take the walk anywhere else. The writer
// changes only the covr item, the sizes of the atoms around it and, when moov must grow in front
// of the media data, the chunk offsets that point past it.
#include <string>
#include <vector>

#include "tags/ContainerTags.h"
#include "tags/CoverWrite.h"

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

namespace {

[[noreturn]] void Mp4Refused(const std::string& why) {
  throw ECoverWriteError("Cannot rewrite the MP4 track: " + why + "; nothing written");
}

std::string Be32Of(uint64_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Mp4Atom(const char* name, const std::string& body) { return Be32Of(8 + body.size()) + name + body; }

// An atom of the moov held in memory.
struct TBox {
  size_t At = 0, Size = 0, Header = 8;
  bool ToParentEnd = false;  // its size field says 0
  std::string Name;
  size_t Body() const { return At + Header; }
  size_t End() const { return At + Size; }
};

// The atoms that fill [from, end) of m; what is left over must be a few zero bytes, as QuickTime
// ends a user data list.
std::vector<TBox> Mp4Kids(const std::string& m, size_t from, size_t end) {
  std::vector<TBox> kids;
  size_t at = from;
  while (end - at >= 8) {
    if (kids.size() >= kMaxMp4Atoms) Mp4Refused("more than " + std::to_string(kMaxMp4Atoms) + " atoms in one");
    TBox box;
    box.At = at;
    box.Name = m.substr(at + 4, 4);
    const uint32_t size32 = Be32(m, at);
    uint64_t size = size32;
    if (size32 == 1) {
      if (end - at < 16) Mp4Refused("an atom cut short");
      size = Be64(m, at + 8);
      box.Header = 16;
    } else if (size32 == 0) {
      size = end - at;
      box.ToParentEnd = true;
    }
    if (size < box.Header || size > end - at) Mp4Refused("an atom larger than its parent");
    box.Size = size_t(size);
    at += box.Size;
    kids.push_back(box);
  }
  for (; at < end; ++at)
    if (m[at] != 0) Mp4Refused("bytes after the last atom inside an atom");
  return kids;
}

const TBox* Mp4Kid(const std::vector<TBox>& kids, const char* name) {
  for (const TBox& k : kids)
    if (k.Name == name) return &k;
  return nullptr;
}

// The atom right after box among kids, when it is a free atom with a plain header.
const TBox* FreeAfter(const std::vector<TBox>& kids, const TBox& box) {
  for (size_t i = 0; i + 1 < kids.size(); ++i)
    if (kids[i].At == box.At) return kids[i + 1].Name == "free" && kids[i + 1].Header == 8 && !kids[i + 1].ToParentEnd ? &kids[i + 1] : nullptr;
  return nullptr;
}

void SetBoxSize(std::string& m, const TBox& box, int64_t growth) {
  if (box.ToParentEnd) return;
  const uint64_t size = uint64_t(int64_t(box.Size) + growth);
  if (box.Header == 16) {
    const std::string v = Be32Of(size >> 32) + Be32Of(size & 0xFFFFFFFF);
    m.replace(box.At + 8, 8, v);
  } else {
    if (size > 0xFFFFFFFF) Mp4Refused("an atom would pass 4 GB");
    m.replace(box.At, 4, Be32Of(size));
  }
}

bool IsCoverData(const std::string& m, const TBox& data) {
  if (data.Name != "data" || data.Size - data.Header < 8) return false;
  const uint32_t type = Be32(m, data.Body()) & 0xFFFFFF;
  return type == 0 || type == 12 || type == 13 || type == 14 || type == 27;
}

}  // namespace

TCoverEditResult WriteMp4Cover(TCopyBuilder& out, const TCoverEdit& edit) {
  TFileHandle& file = out.Source();
  const uint64_t size = uint64_t(out.SourceSize());
  // The top level: every atom inside the file, moov once, and what follows it.
  struct TTop { uint64_t At, Size; std::string Name; bool Free; };
  std::vector<TTop> top;
  for (uint64_t at = 0; at < size;) {
    if (top.size() >= kMaxMp4Atoms) Mp4Refused("more than " + std::to_string(kMaxMp4Atoms) + " top-level atoms");
    if (size - at < 8) Mp4Refused("bytes after the last atom");
    char h[16];
    file.ReadAt(int64_t(at), h, 8);
    const std::string_view hv(h, 8);
    uint64_t atomSize = Be32(hv), header = 8;
    if (atomSize == 1) {
      if (size - at < 16) Mp4Refused("an atom cut short");
      file.ReadAt(int64_t(at + 8), h + 8, 8);
      atomSize = Be64(std::string_view(h, 16), 8);
      header = 16;
    } else if (atomSize == 0) {
      atomSize = size - at;
    }
    if (atomSize < header || atomSize > size - at) Mp4Refused("an atom larger than the file");
    top.push_back({at, atomSize, std::string(hv.substr(4, 4)), std::string(hv.substr(4, 4)) == "free" && header == 8 && Be32(hv) != 0});
    at += atomSize;
  }
  size_t moovIndex = top.size();
  bool fragmented = false;
  for (size_t i = 0; i < top.size(); ++i) {
    if (top[i].Name == "moov") {
      if (moovIndex != top.size()) Mp4Refused("two moov atoms");
      moovIndex = i;
    }
    if (top[i].Name == "moof") fragmented = true;
  }
  if (moovIndex == top.size()) Mp4Refused("no moov atom");
  const TTop& moovTop = top[moovIndex];
  if (moovTop.Size > kMaxTagReadBytes) Mp4Refused("a moov atom larger than a tag may be");
  // A free atom after moov is read with it, so that its room can be used.
  const bool freeAfterMoov = moovIndex + 1 < top.size() && top[moovIndex + 1].Free;
  const uint64_t regionSize = moovTop.Size + (freeAfterMoov ? top[moovIndex + 1].Size : 0);
  if (regionSize > kMaxTagReadBytes) Mp4Refused("a moov atom larger than a tag may be");
  std::string m(size_t(regionSize), '\0');
  file.ReadAt(int64_t(moovTop.At), m.data(), m.size());
  const std::vector<TBox> region = Mp4Kids(m, 0, m.size());
  const TBox& moov = region.front();

  // The path to the item list, as far as it exists.
  std::vector<TBox> chain{moov};
  std::vector<std::vector<TBox>> levels{region};  // each chain atom's siblings
  std::vector<TBox> kids = Mp4Kids(m, moov.Body(), moov.End());
  const char* path[] = {"udta", "meta", "ilst", "covr"};
  size_t innerBody = moov.Body();
  for (const char* name : path) {
    const TBox* next = Mp4Kid(kids, name);
    if (!next) break;
    // The walk lists the images of every covr item: the first that holds one is the one to use.
    if (std::string_view(name) == "covr")
      for (const TBox& item : kids) {
        if (item.Name != "covr") continue;
        bool image = false;
        for (const TBox& d : Mp4Kids(m, item.Body(), item.End())) image = image || IsCoverData(m, d);
        if (image) {
          next = &item;
          break;
        }
      }
    chain.push_back(*next);
    levels.push_back(kids);
    size_t body = next->Body();
    // meta is a full atom (version and flags first), except in files that follow QuickTime.
    if (chain.back().Name == "meta" && next->End() - body >= 12 && m.compare(body + 4, 4, "hdlr") != 0) body += 4;
    kids = Mp4Kids(m, body, next->End());
    innerBody = body;
  }
  // kids: the children of the innermost atom of the chain.
  const size_t depth = chain.size();  // 1 moov ... 5 covr
  size_t editAt = 0, editRemoves = 0;
  std::string editInserts;
  TCoverEditResult result;
  if (edit.Attach) {
    if (depth == 5)
      for (const TBox& d : kids)
        if (IsCoverData(m, d)) throw TNothingToWrite{};
    const uint32_t type = edit.Mime == "image/png" ? 14 : 13;
    std::string item = Mp4Atom("data", Be32Of(type) + Be32Of(0) + edit.Data);
    // What is missing of the path is made, innermost first; meta with the handler it needs.
    if (depth < 5) item = Mp4Atom("covr", item);
    if (depth < 4) item = Mp4Atom("ilst", item);
    if (depth < 3)
      item = Mp4Atom("meta", Be32Of(0) + Mp4Atom("hdlr", Be32Of(0) + Be32Of(0) + "mdir" + "appl" + std::string(9, '\0')) + item);
    if (depth < 2) item = Mp4Atom("udta", item);
    // After the last child, before any zero bytes that end the list.
    editAt = kids.empty() ? innerBody : kids.back().End();
    // An atom sized 0 runs to its parent's end: whatever came after it would be read as its own.
    if (!kids.empty() && kids.back().ToParentEnd) Mp4Refused("an atom that runs to the end of " + chain.back().Name);
    editInserts = item;
    result.PictureType = 3;
    result.Bytes = edit.Data.size();
  } else {
    if (depth < 5) throw TNothingToWrite{};
    const TBox* first = nullptr;
    for (const TBox& d : kids)
      if (IsCoverData(m, d)) {
        first = &d;
        break;
      }
    if (!first) throw TNothingToWrite{};
    result.Bytes = first->Size - first->Header - 8;
    if (kids.size() == 1) {
      // covr held only this picture: the item goes.
      editAt = chain.back().At;
      editRemoves = chain.back().Size;
      chain.pop_back();
      levels.pop_back();
    } else {
      editAt = first->At;
      editRemoves = first->Size;
    }
  }
  result.Changed = true;
  const int64_t growth = int64_t(editInserts.size()) - int64_t(editRemoves);

  // A free atom right after one of the atoms that grow takes up the change, innermost first;
  // then the atoms outside it keep their sizes and nothing after it moves.
  size_t absorbedFrom = chain.size();  // chain[absorbedFrom..] change size
  const TBox* room = nullptr;
  for (size_t i = chain.size(); i-- > 0;) {
    const TBox* f = FreeAfter(levels[i], chain[i]);
    if (!f) continue;
    const bool fits = growth > 0 ? (int64_t(f->Size) == growth || int64_t(f->Size) >= growth + 8)
                                 : uint64_t(int64_t(f->Size) - growth) <= 0xFFFFFFFF;
    if (fits) {
      room = f;
      absorbedFrom = i;
      break;
    }
  }
  const uint64_t moovEnd = moovTop.At + moov.Size;
  if (!room) {
    absorbedFrom = 0;
    if (fragmented) Mp4Refused("a fragmented file whose moov would change size");
    // Chunk offsets past moov move with the media data behind it.
    for (const TBox& trak : Mp4Kids(m, moov.Body(), moov.End())) {
      if (trak.Name != "trak") continue;
      const TBox* mdia = nullptr;
      const std::vector<TBox> trakKids = Mp4Kids(m, trak.Body(), trak.End());
      if (!(mdia = Mp4Kid(trakKids, "mdia"))) continue;
      const std::vector<TBox> mdiaKids = Mp4Kids(m, mdia->Body(), mdia->End());
      const TBox* minf = Mp4Kid(mdiaKids, "minf");
      if (!minf) continue;
      const std::vector<TBox> minfKids = Mp4Kids(m, minf->Body(), minf->End());
      const TBox* stbl = Mp4Kid(minfKids, "stbl");
      if (!stbl) continue;
      for (const TBox& table : Mp4Kids(m, stbl->Body(), stbl->End())) {
        const bool wide = table.Name == "co64";
        if (table.Name != "stco" && !wide) continue;
        const size_t width = wide ? 8 : 4;
        if (table.Size - table.Header < 8) Mp4Refused("a chunk offset table cut short");
        const uint64_t count = Be32(m, table.Body() + 4);
        if (count > (table.Size - table.Header - 8) / width) Mp4Refused("a chunk offset table larger than its atom");
        for (uint64_t e = 0; e < count; ++e) {
          const size_t at = table.Body() + 8 + size_t(e) * width;
          const uint64_t offset = wide ? Be64(m, at) : Be32(m, at);
          if (offset < moovTop.At) continue;
          if (offset < moovEnd) Mp4Refused("a chunk offset inside moov");
          const uint64_t moved = uint64_t(int64_t(offset) + growth);
          if (wide) {
            m.replace(at, 8, Be32Of(moved >> 32) + Be32Of(moved & 0xFFFFFFFF));
          } else {
            // A 32-bit table is not widened: that would move every other atom of the track.
            if (moved > 0xFFFFFFFF) Mp4Refused("a chunk offset would pass 4 GB in a 32-bit table");
            m.replace(at, 4, Be32Of(moved));
          }
        }
      }
    }
  } else {
    // The free atom lies after the edit: changed first, so that the edit's place stays.
    const int64_t freeSize = int64_t(room->Size) - growth;
    if (freeSize == 0) m.erase(room->At, room->Size);
    else if (growth > 0) m.replace(room->At, room->Size, Be32Of(uint64_t(freeSize)) + "free" + m.substr(room->Body(), size_t(freeSize - 8)));
    else {
      m.insert(room->End(), size_t(-growth), '\0');
      m.replace(room->At, 4, Be32Of(uint64_t(freeSize)));
    }
  }
  m.replace(editAt, editRemoves, editInserts);
  for (size_t i = absorbedFrom; i < chain.size(); ++i) SetBoxSize(m, chain[i], growth);

  out.Copy(0, int64_t(moovTop.At));
  out.Bytes(m);
  const uint64_t regionEnd = moovTop.At + regionSize;
  out.Copy(int64_t(regionEnd), int64_t(size - regionEnd));
  return result;
}

}  // namespace sleevo
