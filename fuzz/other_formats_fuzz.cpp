// The other-format reader (our container walks, TagLib for WMA) over arbitrary bytes: the first byte picks
// the format, the rest is the file.
#include <cstdint>
#include <cstdio>

#include "tags/OtherFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  constexpr int kFormats = static_cast<int>(sleevo::TOtherFormat::Asf);
  const auto format = static_cast<sleevo::TOtherFormat>(1 + data[0] % kFormats);
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (!f) return 0;
  sleevo::ReadOtherTags(f, format, "fuzz", true);
  return 0;
}
