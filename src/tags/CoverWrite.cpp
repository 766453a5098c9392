/*
 * Checks that a track can take a cover and hands the edit to the FLAC, MP4 or Ogg writer inside a
 * rewrite through a copy. It also builds the picture structure, and its base64 form, that the
 * writers embed. ReadForCoverWrite is the single gate: CheckCoverWritable and the three-argument
 * EditTrackCover both run it before anything is written.
 */
#include "tags/CoverWrite.h"

#include "tags/ContainerTags.h"

namespace sleevo {

namespace {

std::string Be32Bytes(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// Joins the walk's problems with "; ". With none, a fixed phrase is used instead, so the refusal
// never ends in empty parentheses.
std::string ProblemList(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += (out.empty() ? "" : "; ") + p;
  return out.empty() ? "its structure does not add up" : out;
}

}  // namespace

bool CoverWritable(TOtherFormat format) {
  return format == TOtherFormat::Flac || format == TOtherFormat::OggVorbis || format == TOtherFormat::Opus ||
         format == TOtherFormat::Mp4;
}

TOtherFormat CheckCoverWritable(const std::string& track) { return ReadForCoverWrite(track).Format; }

TOtherTags ReadForCoverWrite(const std::string& track) {
  // byName is used only to name the format in the first message, where the read found no stream at
  // all.
  const TOtherFormat byName = OtherFormatFor(track);
  const std::string name = OtherFormatName(byName);
  // Pictures stay in the file: only the structure is walked, and every bound of the walk holds.
  const TOtherTags read = ReadOtherTags(track, false, true);
  // Checked in this order: any stream read, a format written here, then read whole. Each refusal
  // throws before a copy is begun.
  if (!read.Valid)
    throw ECoverWriteError("Cannot store a cover in \"" + track + "\": no " + name + " stream could be read (" +
                           ProblemList(read.Problems) + "); nothing written");
  if (!CoverWritable(read.Format))
    throw ECoverWriteError(std::string("Cannot store a cover in ") + OtherFormatName(read.Format) +
                           " tracks; nothing written");
  if (!read.Whole)
    throw ECoverWriteError("Cannot rewrite the " + std::string(OtherFormatName(read.Format)) +
                           " track: it could not be read whole (" + ProblemList(read.Problems) + "); nothing written");
  return read;
}

TCoverEditResult EditTrackCover(const std::string& track, const TCoverEdit& edit, TFileLayer& layer) {
  return EditTrackCover(track, edit, layer, CheckCoverWritable(track));
}

TCoverEditResult EditTrackCover(const std::string& track, const TCoverEdit& edit, TFileLayer& layer,
                                TOtherFormat format) {
  TCoverEditResult result;
  try {
    // Every format other than FLAC and MP4 goes to the Ogg writer, so format must be one
    // CoverWritable accepts. When a writer throws TNothingToWrite the assignment never happens,
    // and result keeps its defaults (Changed false).
    RewriteThroughCopy(layer, track, [&](TCopyBuilder& out) {
      switch (format) {
        case TOtherFormat::Flac: result = WriteFlacCover(out, edit); break;
        case TOtherFormat::Mp4: result = WriteMp4Cover(out, edit); break;
        default: result = WriteOggCover(out, edit, format); break;
      }
    });
  } catch (const TNothingToWrite&) {
    // The copy is gone and the track as it was.
    return result;
  }
  return result;
}

std::string FrontCoverStructure(const std::string& mime, const std::string& data) {
  // Fields in order: type 3, MIME length, MIME, description length 0, four zero 32-bit fields,
  // data length, data. For example, "image/png" with 100 data bytes gives 4+4+9+4+16+4+100 = 141
  // bytes.
  return Be32Bytes(3) + Be32Bytes(uint32_t(mime.size())) + mime + Be32Bytes(0) + std::string(16, '\0') +
         Be32Bytes(uint32_t(data.size())) + data;
}

std::string Base64Encode(std::string_view bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes; for example, 4 input bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += alphabet[v >> 18];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  // One leftover byte gives two characters and "=="; two leftover bytes give three characters and
  // "=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (two ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
    out += alphabet[v >> 18];
    out += alphabet[v >> 12 & 63];
    out += two ? alphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace sleevo
