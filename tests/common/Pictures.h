// Pictures for tests and benchmarks, drawn in code.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Picture.h"

namespace sleevo::testing {

// Gradients with grain, so that the file is about as large as a scanned cover's.
inline TBitmap GrainyPicture(int w, int h) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  b.Pixels.resize(static_cast<size_t>(w) * h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t grain = (seed >> 24) & 0x1F;
      b.Pixels[static_cast<size_t>(y) * w + x] = (((uint32_t(x * 191 / w) + grain) & 0xFF) << 16) |
                                                 (((uint32_t(y * 191 / h) + grain) & 0xFF) << 8) |
                                                 uint32_t(((x ^ y) & 0x7F) + grain);
    }
  return b;
}

// A PNG of one colour (0xRRGGBB) with the given alpha, made with libpng.
inline std::string MakePng(int w, int h, uint32_t rgb, uint8_t alpha = 255) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = uint8_t(rgb >> 16);
    rgba[i + 1] = uint8_t(rgb >> 8);
    rgba[i + 2] = uint8_t(rgb);
    rgba[i + 3] = alpha;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return "";
  out.resize(size);
  return out;
}

}  // namespace sleevo::testing
