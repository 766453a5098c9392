// The MP3 reader: the header of the first MPEG audio frame and the ID3v1 tag at the file's end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sleevo {

struct TJID3TagV1 {
  bool HasTag = false;
  std::string Artist;
  std::string Title;
  std::string Album;
  uint16_t GenreIndex = 0;
  std::string Genre;
  std::string Comment;  // 29 bytes as stored, zero bytes included
  uint8_t Track = 0;
  uint16_t Year = 0;
};

class TJMp3 {
public:
  TJMp3();

  std::vector<std::string> Genres;  // the ID3v1 genre names as Winamp extends them
  double MpegVersion = 0;           // 1, 2 or 2.5; -1 for the reserved code
  int32_t Layer = 0;                // 1..3; 0 for the reserved code
  int32_t BitRate = 0;              // kbit/s; 0 free format, -1 for index 15
  bool Protected = false;
  TJID3TagV1 Tag;
  int32_t SampleRate = 0;           // Hz; -1 for the reserved index
  std::string ChannelMode;

  // 0 after a read; -1 when the file holds no frame sync (then no ID3v1 field is read either).
  // A missing or unreadable file raises EInOutError.
  int ReadInfo(const std::string& fileName);
  // The same over a file already open, read from its start.
  int ReadInfo(std::FILE* file);

  // Offset of the first byte pair that looks like a frame sync (0xFF, then a byte of 0xE0 or
  // above), or -1.
  static int64_t FindFrameSync(std::FILE* file);

private:
  void Reset();
};

}  // namespace sleevo
