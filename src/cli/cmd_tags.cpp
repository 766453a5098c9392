// sleevo tags FILE [--json] [--dump-picture OUT]: what the tag readers see in a track.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/Commands.h"
#include "lookup/CoverLookup.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/JMp3.h"
#include "tags/OtherFormats.h"
#include "tags/WMAfile.h"

namespace sleevo {
namespace {

using nlohmann::json;

// Changes ASCII letters only; every other byte stays as it is, so ".wma" becomes ".WMA".
std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Artist, album and tag kind exactly as the plug-in's cover lookup reads them.
json Lookup(const std::string& path) {
  // ReadTrackTags fills the TrackArtist, TrackAlbum and TagKind globals, which are read straight
  // afterwards.
  ReadTrackTags(path);
  return {{"artist", TrackArtist}, {"album", TrackAlbum}, {"kind", TagKind}};
}

// An unknown frame keeps the ID text read from the file. Any other frame uses its three-character
// ID in a 2.2 tag and its four-character ID otherwise.
std::string FrameIdText(const TID3Frame& f, TID3Version version) {
  if (f.FrameID == TID3FrameID::fiUnknownFrame) return f.UnknownID;
  return std::string(version == TID3Version::ive2_2 ? ShortFrameID(f.FrameID) : LongFrameID(f.FrameID));
}

// Bit i is reported under kNames[i], so this list must follow the order of the TID3FrameHeaderFlag
// values 0 to 7.
json FrameFlags(const TID3Frame& f) {
  static const char* const kNames[] = {"tag_alter_discard", "file_alter_discard", "read_only",
                                       "compressed", "encrypted", "grouped", "unsynchronised",
                                       "data_length"};
  json flags = json::array();
  for (int i = 0; i < 8; ++i)
    if (f.Flags.Has(static_cast<TID3FrameHeaderFlag>(i))) flags.push_back(kNames[i]);
  return flags;
}

// Length is the data length; a URL is added only for pictures stored as a link.
json PictureJson(const TID3PictureFrame& p) {
  json j = {{"type", static_cast<int>(p.PictureType)}, {"mime", p.MIMEType},
            {"description", p.Description}, {"length", p.DataLength()}};
  if (p.IsLink()) j["url"] = p.URL;
  return j;
}

// The first class that matches decides which fields are added, so the order of the checks matters
// wherever one frame class derives from another. A frame matching none gets only its id and flags.
json FrameJson(const TID3Frame& f, TID3Version version) {
  json j = {{"id", FrameIdText(f, version)}};
  if (!f.Flags.Empty()) j["flags"] = FrameFlags(f);
  if (auto* p = dynamic_cast<const TID3PictureFrame*>(&f)) {
    j.update(PictureJson(*p));
  } else if (auto* t = dynamic_cast<const TID3TextFrame*>(&f)) {
    j["text"] = t->Text;
  } else if (auto* l = dynamic_cast<const TID3SimpleListFrame*>(&f)) {
    j["items"] = l->Items;
  } else if (auto* n = dynamic_cast<const TID3NumberFrame*>(&f)) {
    j["value"] = n->Value;
  } else if (auto* ts = dynamic_cast<const TID3TimestampFrame*>(&f)) {
    j["text"] = ts->GetText();
  } else if (auto* d = dynamic_cast<const TID3DoubleListFrame*>(&f)) {
    j["items"] = d->Items;
  } else if (auto* u = dynamic_cast<const TID3UserFrame*>(&f)) {
    j["description"] = u->Description;
    j["value"] = u->Value;
  } else if (auto* c = dynamic_cast<const TID3ContentFrame*>(&f)) {
    j["language"] = c->Language;
    j["description"] = c->Description;
    j["text"] = c->Text;
  } else if (auto* w = dynamic_cast<const TID3URLFrame*>(&f)) {
    j["url"] = w->URL;
  } else if (auto* wu = dynamic_cast<const TID3URLUserFrame*>(&f)) {
    j["description"] = wu->Description;
    j["url"] = wu->URL;
  } else if (auto* g = dynamic_cast<const TID3GeneralObjFrame*>(&f)) {
    j["mime"] = g->MIMEType;
    j["filename"] = g->FileName;
    j["description"] = g->Description;
    j["length"] = g->Data.size();
  } else if (auto* a = dynamic_cast<const TID3AudioEncryptionFrame*>(&f)) {
    j["owner"] = a->OwnerID;
    j["preview_start"] = a->PreviewStart;
    j["preview_length"] = a->PreviewLength;
    j["length"] = a->Data.size();
  } else if (auto* o = dynamic_cast<const TID3OwnershipFrame*>(&f)) {
    j["price"] = o->PricePaid;
    j["seller"] = o->Seller;
    // DecodeDate splits the purchase date. It is printed as zero-padded YYYYMMDD; for example,
    // year 2004, month 3, day 7 gives "20040307".
    int y, m, d;
    DecodeDate(o->DateOfPurch, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d", y, m, d);
    j["date"] = buf;
  } else if (auto* pc = dynamic_cast<const TID3PlayCounterFrame*>(&f)) {
    j["counter"] = pc->Counter;
  } else if (auto* pm = dynamic_cast<const TID3PopularimeterFrame*>(&f)) {
    j["email"] = pm->Email;
    j["rating"] = pm->Rating;
    j["counter"] = pm->Counter;
  } else if (auto* tu = dynamic_cast<const TID3TermsOfUseFrame*>(&f)) {
    j["language"] = tu->Language;
    j["text"] = tu->Text;
  } else if (auto* b = dynamic_cast<const TID3BinaryFrame*>(&f)) {
    j["length"] = b->DataLength();
  }
  return j;
}

// Null when the file has no ID3v2 header. Header flag bits 0 to 3 map to kHeaderFlags in the same
// way frame flags do.
json Id3v2Json(const TID3v2& tag) {
  const TID3Header& h = tag.Header();
  if (!h.HasTag) return nullptr;
  static const char* const kHeaderFlags[] = {"unsynchronisation", "extended_header",
                                             "experimental", "footer"};
  json flags = json::array();
  for (int i = 0; i < 4; ++i)
    if (h.Flags.Has(static_cast<TID3HeaderFlag>(i))) flags.push_back(kHeaderFlags[i]);
  json frames = json::array();
  for (const auto& f : tag.Frames()) frames.push_back(FrameJson(*f, tag.Version()));
  json j = {{"version", {h.MajorVersion, h.RevisionNumber}}, {"size", h.Size},
            {"flags", flags}, {"frames", frames}};
  // The extended header is reported only when the header flag says one is present.
  if (h.Flags.Has(TID3HeaderFlag::hfExtendedHeader)) {
    const TID3ExtendedHeader& e = tag.ExtendedHeader();
    j["extended"] = {{"update", e.Flags.Has(TID3HeaderExtendedFlag::hefTagIsAnUpdate)},
                     {"crc", e.Flags.Has(TID3HeaderExtendedFlag::hefCRCDataPresent)},
                     {"restrictions", e.Flags.Has(TID3HeaderExtendedFlag::hefTagRestrictions)},
                     {"padding", e.SizeOfPadding}, {"total_frame_crc", e.TotalFrameCRC}};
  }
  return j;
}

// What the other-format reader sees; pictureData receives the front cover's bytes.
json OtherJson(const std::string& path, std::string* pictureData) {
  // The reader is asked for the picture bytes only when a caller wants them.
  TOtherTags tags = ReadOtherTags(path, pictureData != nullptr);
  json pictures = json::array();
  for (const TOtherPicture& p : tags.Pictures)
    pictures.push_back({{"type", p.Type == kNoPictureType ? json(nullptr) : json(p.Type)},
                        {"mime", p.MimeType}, {"length", p.Size}});
  json j = {{"format", OtherFormatName(tags.Format)}, {"valid", tags.Valid}, {"artist", tags.Artist},
            {"album", tags.Album}, {"pictures", pictures},
            {"front", tags.FrontIndex < 0 ? json(nullptr) : json(tags.FrontIndex)},
            {"problems", tags.Problems}};
  // The front's bytes are moved out only when a front exists; otherwise pictureData is left
  // untouched.
  if (pictureData && tags.FrontIndex >= 0) *pictureData = std::move(tags.FrontData);
  return j;
}

// Plain-text form: one "key: value" line per leaf of the JSON report.
void PrintPlain(const json& j, const std::string& prefix) {
  // Objects recurse with dotted keys. Arrays whose first element is an object or array recurse
  // with [i]. Any other value, including a flat array, prints as one line. Example:
  // {"lookup":{"artist":"A"}} prints "lookup.artist: A", and a frame's id prints as
  // "id3v2.frames[0].id: ...".
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      PrintPlain(it.value(), prefix.empty() ? it.key() : prefix + "." + it.key());
  } else if (j.is_array() && !j.empty() && (j[0].is_object() || j[0].is_array())) {
    for (size_t i = 0; i < j.size(); ++i) PrintPlain(j[i], prefix + "[" + std::to_string(i) + "]");
  } else {
    std::string v = j.is_string() ? j.get<std::string>()
                                  : j.dump(-1, ' ', false, json::error_handler_t::replace);
    std::printf("%s: %s\n", prefix.c_str(), v.c_str());
  }
}

// A missing file ends with status 1 before anything is printed. Otherwise the report always holds
// file and lookup, and the other sections are filled by file type.
void RunTags(const std::string& path, bool asJson, const std::string& dumpPicture) {
  if (!FileExists(path)) {
    std::fprintf(stderr, "sleevo: no such file: %s\n", path.c_str());
    throw CommandExit{1};
  }
  json report;
  report["file"] = path;
  report["lookup"] = Lookup(path);

  // The name alone decides whether the file is treated as WMA.
  const std::string ext = Upper(ExtractFileExt(path));
  const bool wmaName = ext == ".WMA" || ext == ".ASF";
  TID3v2 tag;
  const TID3PictureFrame* picture = nullptr;
  // Every section starts as null, so its key appears in the report even when no reader fills it.
  report["picture"] = nullptr;
  report["id3v2"] = nullptr;
  report["id3v1"] = nullptr;
  report["mpeg"] = nullptr;
  report["wma"] = nullptr;
  report["other"] = nullptr;
  std::string otherFront;
  bool otherHasFront = false;
  // A WMA's pictures come from the other-format reader, its texts from its own.
  if (OtherFormatFor(path) != TOtherFormat::None) {
    // The front cover's bytes are kept only when --dump-picture is given.
    report["other"] = OtherJson(path, dumpPicture.empty() ? nullptr : &otherFront);
    otherHasFront = !report["other"]["front"].is_null();
  }
  // The ID3v2, MPEG and ID3v1 readers run only for files that are neither named WMA or ASF nor
  // taken by the other-format reader.
  if (!wmaName && report["other"].is_null()) {
    tag.SetFileName(path);
    tag.SetActive(true);
    TID3Frame* f = nullptr;
    // FindFrame yields the first picture frame. The pointer refers into tag, which lives until
    // RunTags returns, so SaveDataToFile can still use it below.
    if (tag.FindFrame(TID3FrameID::fiPicture, f)) {
      picture = static_cast<const TID3PictureFrame*>(f);
      report["picture"] = PictureJson(*picture);
    }
    report["id3v2"] = Id3v2Json(tag);

    TJMp3 mp3;
    // ReadInfo returns 0 on success; ID3v1 fields are reported only when such a tag is present.
    if (mp3.ReadInfo(path) == 0) {
      report["mpeg"] = {{"version", mp3.MpegVersion}, {"layer", mp3.Layer},
                        {"bitrate", mp3.BitRate}, {"protected", mp3.Protected},
                        {"samplerate", mp3.SampleRate}, {"channel_mode", mp3.ChannelMode}};
      const TJID3TagV1& t = mp3.Tag;
      if (t.HasTag)
        report["id3v1"] = {{"title", t.Title}, {"artist", t.Artist}, {"album", t.Album},
                           {"year", t.Year}, {"comment", t.Comment}, {"track", t.Track},
                           {"genre_index", t.GenreIndex}, {"genre", t.Genre}};
    }
  } else if (wmaName) {
    TWMAfile wma;
    // WMA texts are wide strings, converted with WideToSystem.
    if (wma.ReadHeader(path))
      report["wma"] = {{"valid", wma.Valid}, {"file_size", wma.FileSize},
                       {"channels", wma.Channels}, {"samplerate", wma.SampleRate},
                       {"duration", wma.Duration}, {"bitrate", wma.BitRate},
                       {"title", WideToSystem(wma.Title)}, {"artist", WideToSystem(wma.Artist)},
                       {"album", WideToSystem(wma.Album)}, {"track", wma.Track},
                       {"year", WideToSystem(wma.Year)}, {"genre", WideToSystem(wma.Genre)},
                       {"comment", WideToSystem(wma.Comment)}};
  }

  // Bytes that are not UTF-8 are replaced rather than making the dump throw.
  if (asJson)
    std::printf("%s\n", report.dump(2, ' ', false, json::error_handler_t::replace).c_str());
  else
    PrintPlain(report, "");

  // Other formats dump the front cover's bytes; everything else dumps the first ID3 picture frame.
  // A WMA file the other reader did not take never has a picture here, so it ends with status 1
  // after the report is printed.
  if (!dumpPicture.empty() && report["other"].is_object()) {
    if (!otherHasFront) {
      std::fprintf(stderr, "sleevo: %s has no front cover\n", path.c_str());
      throw CommandExit{1};
    }
    WriteFileAtomic(dumpPicture, otherFront);
  } else if (!dumpPicture.empty()) {
    if (!picture) {
      std::fprintf(stderr, "sleevo: %s has no picture frame\n", path.c_str());
      throw CommandExit{1};
    }
    picture->SaveDataToFile(dumpPicture);
  }
}

// The option values live in shared_ptrs that the callback copies, so they outlive this
// registration lambda.
static CommandRegistrar reg([](CLI::App& app) {
  auto* cmd = app.add_subcommand("tags", "Show what the tag readers see in a track (MP3, WMA and the other formats)");
  auto path = std::make_shared<std::string>();
  auto asJson = std::make_shared<bool>(false);
  auto dump = std::make_shared<std::string>();
  cmd->add_option("FILE", *path, "the track")->required();
  cmd->add_flag("--json", *asJson, "print one JSON object");
  cmd->add_option("--dump-picture", *dump, "write the first picture frame's data (other formats: the front cover's) to this file");
  cmd->callback([=] { RunTags(*path, *asJson, *dump); });
});

}  // namespace
}  // namespace sleevo
