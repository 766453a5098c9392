// Artist, album and pictures of the formats beside MP3 (FLAC, Ogg, MP4, WavPack, Monkey's Audio,
// Musepack, AIFF, WAV): each container walked by our own code, which checks every size against
// its parent and the file, bounds counts, depth and text lengths, and reads only the items the
// lookup uses; no picture above kMaxTagPictureBytes, nothing read beyond kMaxTagReadBytes, the
// audio itself never. WMA's artist and album come from its own reader, its pictures from here
// (TagLib, behind a walk of the ASF header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sleevo {

enum class TOtherFormat { None, Flac, OggVorbis, OggFlac, Opus, Mp4, WavPack, MonkeysAudio, Musepack, Aiff, Wav, Asf };

// An ID3v2 tag's size field has 28 bits, so that is the largest picture the MP3 path ever takes;
// the other formats get the same cap.
inline constexpr size_t kMaxTagPictureBytes = (size_t(1) << 28) - 1;
// All the metadata of one file: the largest picture and room for the blocks around it.
inline constexpr uint64_t kMaxTagReadBytes = uint64_t(kMaxTagPictureBytes) + (uint64_t(16) << 20);

// No type: an MP4 cover has none.
inline constexpr int kNoPictureType = -1;

struct TOtherPicture {
  int Type = kNoPictureType;  // the ID3v2 picture types; 3 the front cover
  std::string MimeType;       // as the file says; from the bytes when it says nothing
  size_t Size = 0;
};

struct TOtherTags {
  TOtherFormat Format = TOtherFormat::None;
  bool Valid = false;       // the file is of its format (its walk found the stream)
  std::string Artist;       // the artists joined by "/", else the album artists; system code page
  std::string Album;
  std::vector<TOtherPicture> Pictures;  // every picture, in the file's order
  int FrontIndex = -1;      // the cover the lookup shows: the first of type 3 (MP4: the first)
  std::string FrontData;    // its bytes, when asked for
  std::vector<std::string> Problems;  // what was refused or could not be read, for the log
  uint64_t BytesRead = 0;   // of the file, all reads together
  // Every structure was read to its end: nothing refused, cut or unsound.
  bool Whole = true;
  // Where the front cover's bytes lie whole in the file (FrontSize 0: they do not, or none).
  uint64_t FrontAt = 0, FrontSize = 0;
};

// By the name's extension; None for MP3 and the rest. WMA and ASF give Asf, whose pictures the
// lookup takes from here and its artist and album from its own reader.
TOtherFormat OtherFormatFor(const std::string& path);
// The short name the status line and the tool use: "FLAC", "Ogg Vorbis", "MP4", ...
const char* OtherFormatName(TOtherFormat format);
// What the picture inside is called, naming the format: "FLAC picture", "MP4 covr", "WavPack APEv2", ...
std::string OtherPictureKind(TOtherFormat format);

// Reads the track; never throws. frontData: also copy the front cover's bytes; with
// leaveFrontInFile, not those that lie whole in the file (FrontAt and FrontSize say where), so
// that whoever shows them copies them where the time is no one's but its own.
TOtherTags ReadOtherTags(const std::string& path, bool frontData, bool leaveFrontInFile = false);
// The same over an open file, which it closes; name is the track's, for the messages.
TOtherTags ReadOtherTags(std::FILE* file, TOtherFormat format, const std::string& name, bool frontData,
                         bool leaveFrontInFile = false);

}  // namespace sleevo
