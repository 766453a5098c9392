// Frame-sync search, MPEG header and ID3v1 tag over arbitrary bytes.
#include <cstdint>
#include <cstdio>

#include "tags/JMp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  sleevo::TJMp3 mp3;
  mp3.ReadInfo(f);
  std::fclose(f);
  return 0;
}
