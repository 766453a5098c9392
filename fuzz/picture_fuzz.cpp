// Cover pictures as they come from tags and sites: PNG or JPEG, told by their bytes.
#include <cstdint>
#include <string>

#include "platform/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    sleevo::TJpegInfo info;
    const sleevo::TBitmap b = sleevo::DecodePicture(bytes, 327, 454, &info);
    if (!b.Empty() && b.Pixels.size() != size_t(b.Width) * size_t(b.Height)) __builtin_trap();
  } catch (const sleevo::EInvalidGraphic&) {
  }
  return 0;
}
