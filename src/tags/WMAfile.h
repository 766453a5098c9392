// The WMA reader: descriptive fields and stream properties from the header of an ASF file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sleevo {

class TWMAfile {
public:
  TWMAfile() = default;

  bool Valid = false;  // the last read found plausible stream properties
  int32_t FileSize = 0;
  uint16_t Channels = 0;
  int32_t SampleRate = 0;
  double Duration = 0;  // seconds
  int32_t BitRate = 0;  // kbit/s
  std::u16string Title;
  std::u16string Artist;
  std::u16string Album;
  int32_t Track = 0;
  std::u16string Year;
  std::u16string Genre;
  std::u16string Comment;

  // False when the file cannot be opened or read (fields cleared); true otherwise, with Valid
  // telling whether the fields were filled. Never raises.
  bool ReadHeader(const std::string& fileName);
  // The same over a file already open.
  bool ReadHeader(std::FILE* file);

private:
  void Clear();
};

}  // namespace sleevo
