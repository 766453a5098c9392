#include "tags/OtherFormats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>

#include "support/FileLayer.h"
#include "support/sysutils.h"
#include "tags/ContainerTags.h"
#include "tags/TagCover.h"

namespace sleevo {

namespace {

std::string LowerExt(const std::string& path) {
  std::string ext = ExtractFileExt(path);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

// The track as TagLib sees it, read-only, with our limits: a read above the picture cap, or one
// that would take the file's metadata past kMaxTagReadBytes, gets no bytes, and TagLib takes that
// for the end of the file. So a size field from the file is refused before TagLib allocates it.
class TBoundedStream : public TagLib::IOStream {
public:
  TBoundedStream(const std::string& path, std::FILE* file, std::vector<std::string>& problems)
      : path_(path), file_(file), size_(std::max<int64_t>(FileSizeOf(file), 0)), problems_(problems) {}
  ~TBoundedStream() override { std::fclose(file_); }

  TagLib::FileName name() const override { return path_.c_str(); }

  TagLib::ByteVector readBlock(unsigned long length) override {
    if (length == 0 || pos_ >= size_) return {};
    const uint64_t want = std::min<uint64_t>(length, static_cast<uint64_t>(size_ - pos_));
    if (want > kMaxTagPictureBytes || read_ + want > kMaxTagReadBytes) {
      problems_.push_back("refused a block of " + std::to_string(length) + " bytes at " + std::to_string(pos_));
      return {};
    }
    TagLib::ByteVector block(static_cast<unsigned int>(want), 0);
    const size_t got = SeekFile(file_, pos_) ? std::fread(block.data(), 1, want, file_) : 0;
    block.resize(static_cast<unsigned int>(got));
    pos_ += static_cast<int64_t>(got);
    read_ += got;
    return block;
  }

  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  // A target before the start or past the end is an error, not a place: the stream stands at
  // its end, where every read gets nothing, until a sound seek. (Turning it into 0 let a lying
  // size start the parse over from the top, again and again.)
  void seek(long offset, Position p = Beginning) override {
    const int64_t base = p == Beginning ? 0 : p == Current ? pos_ : size_;
    int64_t to = 0;
    if (__builtin_add_overflow(base, int64_t(offset), &to) || to < 0 || to > size_) {
      // Once is enough for the log: a parser that keeps seeking would otherwise grow it for ever.
      if (!seekRefused_) problems_.push_back("refused a seek outside the file");
      seekRefused_ = true;
      pos_ = size_;
      return;
    }
    pos_ = to;
  }
  long tell() const override { return ClampLong(pos_); }
  long length() override { return ClampLong(size_); }
  uint64_t BytesRead() const { return read_; }
  void truncate(long) override {}

private:
  // TagLib 1.x keeps offsets in long, which has 32 bits on Windows and in the 32-bit build.
  static long ClampLong(int64_t v) {
    constexpr int64_t kMax = std::numeric_limits<long>::max();
    return static_cast<long>(v > kMax ? kMax : v);
  }

  std::string path_;
  std::FILE* file_;
  int64_t size_;
  int64_t pos_ = 0;
  uint64_t read_ = 0;
  bool seekRefused_ = false;
  std::vector<std::string>& problems_;
};

std::string ToSystem(const TagLib::String& s) { return Utf8ToSystem(s.to8Bit(true)); }

std::string Joined(const TagLib::StringList& values) {
  std::string out;
  for (const TagLib::String& v : values) {
    if (v.isEmpty()) continue;
    if (!out.empty()) out += "/";
    out += ToSystem(v);
  }
  return out;
}

// Artist as the MP3 path takes it (values joined by "/"), the album artist when there is none.
void TakeArtistAlbum(const TagLib::File& file, TOtherTags& out) {
  const TagLib::PropertyMap props = file.properties();
  auto values = [&props](const char* key) {
    auto it = props.find(key);
    return it == props.end() ? TagLib::StringList() : it->second;
  };
  out.Artist = Joined(values("ARTIST"));
  if (out.Artist.empty()) out.Artist = Joined(values("ALBUMARTIST"));
  const TagLib::StringList albums = values("ALBUM");
  out.Album = albums.isEmpty() ? std::string() : ToSystem(albums.front());
}

// Collects one picture; its bytes are kept when it becomes the front cover.
class TPictureSink {
public:
  TPictureSink(TOtherTags& out, bool keepFront) : out_(out), keepFront_(keepFront) {}

  void Add(int type, const std::string& mime, const TagLib::ByteVector& data, bool front) {
    if (data.size() > kMaxTagPictureBytes) {
      out_.Problems.push_back("refused a picture of " + std::to_string(data.size()) + " bytes");
      return;
    }
    const std::string_view bytes(data.data(), data.size());
    out_.Pictures.push_back({type, mime.empty() ? MimeTypeForPicture(bytes) : mime, data.size()});
    if (front && out_.FrontIndex < 0) {
      out_.FrontIndex = static_cast<int>(out_.Pictures.size() - 1);
      if (keepFront_) out_.FrontData.assign(bytes);
    }
  }

private:
  TOtherTags& out_;
  bool keepFront_;
};

constexpr int kFrontCover = 3;

void TakeAsfPictures(const TagLib::ASF::Tag* tag, TPictureSink& sink) {
  if (!tag || !tag->contains("WM/Picture")) return;
  for (const TagLib::ASF::Attribute& a : tag->attribute("WM/Picture")) {
    const TagLib::ASF::Picture p = a.toPicture();
    if (p.isValid()) sink.Add(p.type(), p.mimeType().to8Bit(true), p.picture(), p.type() == kFrontCover);
  }
}

// TagLib makes an attribute for every one an ASF header counts, whether or not the header holds
// its bytes: a few hundred bytes that count 65,535 of them, in each of many objects, cost tens of
// megabytes and most of a second. So the header is walked first: every object inside it, every
// attribute inside its object, and no more attributes than a real file could want.
inline constexpr uint64_t kMaxAsfAttributes = 4096;

using TGuid = std::array<uint8_t, 16>;
constexpr TGuid kAsfHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr TGuid kAsfExtendedContent = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr TGuid kAsfHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11, 0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr TGuid kAsfMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48, 0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr TGuid kAsfMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49, 0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

class TAsfWalk {
public:
  explicit TAsfWalk(const TagLib::ByteVector& header) : data_(header) {}

  // Empty when the header is whole; else what is wrong with it.
  std::string Check() {
    if (data_.size() < 30 || Guid(0) != kAsfHeader) return "no ASF header";
    const uint64_t size = U64(16);
    if (size < 30 || size > data_.size()) return "an ASF header larger than the file";
    return Objects(30, size, U32(24), 0);
  }

private:
  TGuid Guid(uint64_t at) const {
    TGuid g;
    std::memcpy(g.data(), data_.data() + at, 16);
    return g;
  }
  uint64_t U16(uint64_t at) const { return uint8_t(data_[at]) | uint64_t(uint8_t(data_[at + 1])) << 8; }
  uint64_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
  uint64_t U64(uint64_t at) const { return U32(at) | U32(at + 4) << 32; }

  // count objects from `from`, all inside [from, end).
  std::string Objects(uint64_t from, uint64_t end, uint64_t count, int depth) {
    uint64_t at = from;
    for (uint64_t i = 0; i < count; ++i) {
      if (end - at < 24) return "ASF objects counted beyond their header";
      const TGuid guid = Guid(at);
      const uint64_t size = U64(at + 16);
      if (size < 24 || size > end - at) return "an ASF object larger than its header";
      std::string problem;
      if (guid == kAsfExtendedContent) problem = Records(at + 24, at + size, false);
      else if (guid == kAsfMetadata || guid == kAsfMetadataLibrary) problem = Records(at + 24, at + size, true);
      else if (guid == kAsfHeaderExtension && depth == 0) problem = Extension(at + 24, at + size);
      if (!problem.empty()) return problem;
      at += size;
    }
    return "";
  }

  // The header extension's nested objects, which TagLib reads one after another to its end.
  std::string Extension(uint64_t from, uint64_t end) {
    if (end - from < 22) return "an ASF header extension cut short";
    const uint64_t size = U32(from + 18);
    if (size > end - from - 22) return "an ASF header extension larger than its object";
    uint64_t at = from + 22, stop = at + size, count = 0;
    for (uint64_t next = at; stop - next >= 24; ++count) {
      const uint64_t n = U64(next + 16);
      if (n < 24 || n > stop - next) break;
      next += n;
    }
    return Objects(at, stop, count, 1);
  }

  // An attribute list: a 16-bit count, then the records. Extended content: name length, name,
  // type, value length, value (6 bytes and the two lengths). Metadata and its library: two
  // reserved fields, name length, type, a 32-bit value length, name, value (12 bytes and the two).
  std::string Records(uint64_t from, uint64_t end, bool metadata) {
    if (end - from < 2) return "an ASF attribute list cut short";
    const uint64_t count = U16(from);
    attributes_ += count;
    if (attributes_ > kMaxAsfAttributes) return "more ASF attributes than " + std::to_string(kMaxAsfAttributes);
    uint64_t at = from + 2;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t fixed = metadata ? 12 : 6;
      if (end - at < fixed) return "ASF attributes counted beyond their object";
      const uint64_t name = U16(at + (metadata ? 4 : 0));
      if (!metadata && end - at < fixed + name) return "an ASF attribute larger than its object";
      const uint64_t value = metadata ? U32(at + 8) : U16(at + 2 + name + 2);
      if (fixed + name + value > end - at) return "an ASF attribute larger than its object";
      at += fixed + name + value;
    }
    return "";
  }

  const TagLib::ByteVector& data_;
  uint64_t attributes_ = 0;
};

// What is wrong with the ASF header at the stream's start, which is left there again.
std::string AsfHeaderProblem(TBoundedStream& stream) {
  const TagLib::ByteVector start = stream.readBlock(30);
  std::string problem;
  if (start.size() < 30) {
    problem = "no ASF header";
  } else {
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = size << 8 | uint8_t(start[16 + i]);
    stream.seek(0);
    // Refused by the stream's own limits when it is larger than a tag may be.
    const TagLib::ByteVector header = size >= 30 && size <= uint64_t(stream.length()) ? stream.readBlock(static_cast<unsigned long>(size)) : start;
    problem = TAsfWalk(header).Check();
  }
  stream.seek(0);
  return problem;
}

}  // namespace

TOtherFormat OtherFormatFor(const std::string& path) {
  const std::string ext = LowerExt(path);
  if (ext == ".flac") return TOtherFormat::Flac;
  if (ext == ".ogg" || ext == ".oga") return TOtherFormat::OggVorbis;
  if (ext == ".opus") return TOtherFormat::Opus;
  if (ext == ".m4a" || ext == ".mp4" || ext == ".m4b") return TOtherFormat::Mp4;
  if (ext == ".wv") return TOtherFormat::WavPack;
  if (ext == ".ape") return TOtherFormat::MonkeysAudio;
  if (ext == ".mpc") return TOtherFormat::Musepack;
  if (ext == ".aiff" || ext == ".aif") return TOtherFormat::Aiff;
  if (ext == ".wav") return TOtherFormat::Wav;
  if (ext == ".wma" || ext == ".asf") return TOtherFormat::Asf;
  return TOtherFormat::None;
}

const char* OtherFormatName(TOtherFormat format) {
  switch (format) {
    case TOtherFormat::Flac: return "FLAC";
    case TOtherFormat::OggVorbis: return "Ogg Vorbis";
    case TOtherFormat::OggFlac: return "Ogg FLAC";
    case TOtherFormat::Opus: return "Opus";
    case TOtherFormat::Mp4: return "MP4";
    case TOtherFormat::WavPack: return "WavPack";
    case TOtherFormat::MonkeysAudio: return "Monkey's Audio";
    case TOtherFormat::Musepack: return "Musepack";
    case TOtherFormat::Aiff: return "AIFF";
    case TOtherFormat::Wav: return "WAV";
    case TOtherFormat::Asf: return "WMA";
    case TOtherFormat::None: break;
  }
  return "";
}

std::string OtherPictureKind(TOtherFormat format) {
  const std::string name = OtherFormatName(format);
  switch (format) {
    case TOtherFormat::Flac:
    case TOtherFormat::OggVorbis:
    case TOtherFormat::OggFlac:
    case TOtherFormat::Opus: return name + " picture";
    case TOtherFormat::Mp4: return name + " covr";
    case TOtherFormat::WavPack:
    case TOtherFormat::MonkeysAudio:
    case TOtherFormat::Musepack: return name + " APEv2";
    case TOtherFormat::Aiff:
    case TOtherFormat::Wav: return name + " ID3v2";
    case TOtherFormat::Asf: return name + " WM/Picture";
    case TOtherFormat::None: break;
  }
  return name;
}

TOtherTags ReadOtherTags(const std::string& path, bool frontData, bool leaveFrontInFile) {
  const TOtherFormat format = OtherFormatFor(path);
  if (format == TOtherFormat::None) return {};
  std::string why;
  std::FILE* f = OpenForReading(path, &why);
  if (!f) {
    TOtherTags out;
    out.Format = format;
    out.Whole = false;
    out.Problems.push_back("cannot open: " + why);
    return out;
  }
  return ReadOtherTags(f, format, path, frontData, leaveFrontInFile);
}

namespace {

// WMA: our own walk of the header first, then TagLib for its pictures.
void ReadAsf(std::FILE* f, const std::string& name, bool frontData, TOtherTags& out) {
  TBoundedStream stream(name, f, out.Problems);
  std::string problem = AsfHeaderProblem(stream);
  if (!problem.empty()) {
    out.BytesRead = stream.BytesRead();
    out.Problems.push_back(problem + ": not read");
    return;
  }
  TagLib::ASF::File file(&stream, false);
  if (!file.isValid()) {
    out.BytesRead = stream.BytesRead();
    out.Problems.push_back("not a readable WMA file");
    return;
  }
  out.Valid = true;
  TakeArtistAlbum(file, out);
  TPictureSink sink(out, frontData);
  TakeAsfPictures(file.tag(), sink);
  out.BytesRead = stream.BytesRead();
}

}  // namespace

TOtherTags ReadOtherTags(std::FILE* f, TOtherFormat format, const std::string& name, bool frontData,
                         bool leaveFrontInFile) {
  TOtherTags out;
  out.Format = format;
  try {
    if (format == TOtherFormat::Asf) {
      ReadAsf(f, name, frontData, out);  // closes f
    } else {
      struct TClose {
        std::FILE* f;
        ~TClose() { std::fclose(f); }
      } close{f};
      TTrackReader reader(f);
      TTagFinds finds(out, reader, frontData, leaveFrontInFile);
      switch (format) {
        case TOtherFormat::Flac: out.Valid = ReadFlacTags(finds); break;
        case TOtherFormat::OggVorbis:
        case TOtherFormat::OggFlac:
        case TOtherFormat::Opus: out.Valid = ReadOggTags(finds, out.Format); break;
        case TOtherFormat::Mp4: out.Valid = ReadMp4Tags(finds); break;
        case TOtherFormat::WavPack:
        case TOtherFormat::MonkeysAudio:
        case TOtherFormat::Musepack: out.Valid = ReadApeTags(finds); break;
        case TOtherFormat::Aiff: out.Valid = ReadRiffTags(finds, true); break;
        case TOtherFormat::Wav: out.Valid = ReadRiffTags(finds, false); break;
        default: break;
      }
      finds.Finish();
    }
  } catch (const std::exception& e) {
    // Running out of memory on a file's word is the file's fault, not the player's.
    out.Valid = false;
    out.Whole = false;
    out.Pictures.clear();
    out.FrontIndex = -1;
    out.FrontData.clear();
    out.Problems.push_back(std::string("cannot read the tags: ") + e.what());
  }
  if (!out.Valid) out.Whole = false;
  return out;
}

}  // namespace sleevo
