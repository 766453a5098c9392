// Pictures for tests and benchmarks, drawn in code.
#pragma once

#include <cstdint>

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

}  // namespace sleevo::testing
