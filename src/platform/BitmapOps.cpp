#include "platform/BitmapOps.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sleevo {

namespace {

void Resize(TBitmap& b, int width, int height) {
  b.Width = std::max(0, width);
  b.Height = std::max(0, height);
  b.Pixels.resize(static_cast<size_t>(b.Width) * b.Height);
}

// Brightness on the three colour bytes of a pixel at once: each byte has room in a lane of its
// own, so that an overflow or a borrow shows as a bit above the byte instead of running into the
// neighbour.
struct Same {
  uint32_t operator()(uint32_t p) const { return p; }
};

struct Lighter {
  uint32_t add;  // 0..255
  uint32_t operator()(uint32_t p) const {
    uint32_t rb = (p & 0x00FF00FFu) + add * 0x00010001u;
    const uint32_t rbOver = rb & 0x01000100u;
    rb = (rb | (rbOver - (rbOver >> 8))) & 0x00FF00FFu;
    uint32_t g = (p & 0x0000FF00u) + (add << 8);
    const uint32_t gOver = g & 0x00010000u;
    g = (g | (gOver - (gOver >> 8))) & 0x0000FF00u;
    return (p & 0xFF000000u) | rb | g;
  }
};

struct Darker {
  uint32_t sub;  // 0..255
  uint32_t operator()(uint32_t p) const {
    uint32_t rb = ((p & 0x00FF00FFu) | 0x01000100u) - sub * 0x00010001u;
    const uint32_t rbKept = rb & 0x01000100u;  // the guard bit survives where no lane went below 0
    rb &= rbKept - (rbKept >> 8);
    uint32_t g = ((p & 0x0000FF00u) | 0x00010000u) - (sub << 8);
    const uint32_t gKept = g & 0x00010000u;
    g &= gKept - (gKept >> 8);
    return (p & 0xFF000000u) | rb | g;
  }
};

// Quarter turns go tile by tile, so that the column-wise reads stay within the cache.
constexpr int kTile = 32;

template <typename Op>
void Turn(const TBitmap& s, int angle, Op op, TBitmap& t) {
  const int w = s.Width, h = s.Height;
  const uint32_t* src = s.Pixels.data();
  if (angle == 0 || angle == 180) Resize(t, w, h);
  else Resize(t, h, w);
  uint32_t* dst = t.Pixels.data();
  const size_t sw = static_cast<size_t>(w);
  switch (angle) {
    case 0:
      for (size_t i = 0, n = s.Pixels.size(); i < n; ++i) dst[i] = op(src[i]);
      return;
    case 180:
      for (int y = 0; y < h; ++y) {
        const uint32_t* row = src + (h - 1 - y) * sw;
        uint32_t* out = dst + y * sw;
        for (int x = 0; x < w; ++x) out[x] = op(row[w - 1 - x]);
      }
      return;
    case 90: {
      // Target (X, Y), X < h, Y < w, is source (w - 1 - Y, X).
      const size_t tw = static_cast<size_t>(h);
      for (int y0 = 0; y0 < w; y0 += kTile)
        for (int x0 = 0; x0 < h; x0 += kTile) {
          const int y1 = std::min(w, y0 + kTile), x1 = std::min(h, x0 + kTile);
          for (int y = y0; y < y1; ++y) {
            const uint32_t* col = src + (w - 1 - y);
            uint32_t* out = dst + y * tw;
            for (int x = x0; x < x1; ++x) out[x] = op(col[x * sw]);
          }
        }
      return;
    }
    case 270: {
      // Target (X, Y), X < h, Y < w, is source (Y, h - 1 - X).
      const size_t tw = static_cast<size_t>(h);
      for (int y0 = 0; y0 < w; y0 += kTile)
        for (int x0 = 0; x0 < h; x0 += kTile) {
          const int y1 = std::min(w, y0 + kTile), x1 = std::min(h, x0 + kTile);
          for (int y = y0; y < y1; ++y) {
            const uint32_t* col = src + y;
            uint32_t* out = dst + y * tw;
            for (int x = x0; x < x1; ++x) out[x] = op(col[(h - 1 - x) * sw]);
          }
        }
      return;
    }
    default:
      throw std::invalid_argument("not a quarter turn");
  }
}

}  // namespace

void CropBitmapInto(const TBitmap& source, int left, int top, int width, int height, TBitmap& target) {
  Resize(target, width, height);
  for (int y = 0; y < target.Height; ++y) {
    uint32_t* out = target.Pixels.data() + static_cast<size_t>(y) * target.Width;
    const long long sy = static_cast<long long>(y) + top;
    if (sy < 0 || sy >= source.Height) {
      std::fill(out, out + target.Width, 0u);
      continue;
    }
    // The source columns that land inside the target.
    const long long from = std::max<long long>(0, left), to = std::min<long long>(source.Width, 0LL + left + target.Width);
    if (from >= to) {
      std::fill(out, out + target.Width, 0u);
      continue;
    }
    const long long x0 = from - left, x1 = to - left;
    std::fill(out, out + x0, 0u);
    std::memcpy(out + x0, source.Pixels.data() + static_cast<size_t>(sy) * source.Width + from,
                static_cast<size_t>(to - from) * sizeof(uint32_t));
    std::fill(out + x1, out + target.Width, 0u);
  }
}

TBitmap CropBitmap(const TBitmap& source, int left, int top, int width, int height) {
  TBitmap out;
  CropBitmapInto(source, left, top, width, height, out);
  return out;
}

int NormalizeQuarterTurn(int degrees) {
  if (degrees % 90 != 0) throw std::invalid_argument("the angle must be a multiple of 90 degrees");
  return ((degrees % 360) + 360) % 360;
}

void TurnAndBrightenInto(const TBitmap& source, int angle, int brightness, TBitmap& target) {
  angle = NormalizeQuarterTurn(angle);
  brightness = std::clamp(brightness, -255, 255);
  if (brightness > 0) Turn(source, angle, Lighter{static_cast<uint32_t>(brightness)}, target);
  else if (brightness < 0) Turn(source, angle, Darker{static_cast<uint32_t>(-brightness)}, target);
  else Turn(source, angle, Same{}, target);
}

TBitmap TurnAndBrighten(const TBitmap& source, int angle, int brightness) {
  TBitmap out;
  TurnAndBrightenInto(source, angle, brightness, out);
  return out;
}

void BrightenBitmap(TBitmap& bitmap, int brightness) {
  brightness = std::clamp(brightness, -255, 255);
  if (brightness > 0) {
    const Lighter op{static_cast<uint32_t>(brightness)};
    for (uint32_t& p : bitmap.Pixels) p = op(p);
  } else if (brightness < 0) {
    const Darker op{static_cast<uint32_t>(-brightness)};
    for (uint32_t& p : bitmap.Pixels) p = op(p);
  }
}

}  // namespace sleevo
