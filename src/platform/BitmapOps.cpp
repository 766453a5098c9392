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

// Brightness: a saturating add or subtract on the three colour bytes of each pixel, sixteen
// bytes at a time (the compiler's vectors: SIMD where the target has it), the fourth byte of each
// pixel getting 0.
typedef uint8_t TBytes16 __attribute__((vector_size(16)));

struct TBrightness {
  explicit TBrightness(int brightness) : Up(brightness > 0), Amount(static_cast<uint8_t>(brightness > 0 ? brightness : -brightness)) {
    for (int i = 0; i < 16; ++i) Add[i] = (i % 4 == 3) ? 0 : Amount;
  }
  bool Up;
  uint8_t Amount;
  TBytes16 Add;

  void Pixel(uint32_t& p) const {
    uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int c = static_cast<int>((p >> shift) & 0xFF) + (Up ? Amount : -Amount);
      out |= static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c) << shift;
    }
    p = out;
  }
  void Row(uint32_t* pixels, size_t count) const {
    if (Amount == 0) return;
    const size_t vectors = count / 4;
    if (Up) Lighten(pixels, vectors);
    else Darken(pixels, vectors);
    for (size_t i = vectors * 4; i < count; ++i) Pixel(pixels[i]);
  }
  void Lighten(uint32_t* pixels, size_t vectors) const {
    for (size_t i = 0; i < vectors; ++i) {
      TBytes16 v;
      std::memcpy(&v, pixels + 4 * i, 16);
      const TBytes16 sum = v + Add;
      v = sum | reinterpret_cast<TBytes16>(sum < v);  // wrapped round: 255
      std::memcpy(pixels + 4 * i, &v, 16);
    }
  }
  void Darken(uint32_t* pixels, size_t vectors) const {
    for (size_t i = 0; i < vectors; ++i) {
      TBytes16 v;
      std::memcpy(&v, pixels + 4 * i, 16);
      v = (v - Add) & reinterpret_cast<TBytes16>(v >= Add);  // below 0: 0
      std::memcpy(pixels + 4 * i, &v, 16);
    }
  }
};

typedef uint32_t TPixels4 __attribute__((vector_size(16)));

// By reference: a vector passed by value has no settled ABI on targets without SSE.
void Load4(const uint32_t* p, TPixels4& v) { std::memcpy(&v, p, 16); }

void Store4(uint32_t* p, const TPixels4& v) { std::memcpy(p, &v, 16); }

// Quarter turns go in tiles that stay within the cache, each made of 4 x 4 blocks turned in
// registers; a tile's rows are brightened while they are still in the cache. The rows and
// columns past the last whole block go pixel by pixel.
constexpr int kTile = 64;

void QuarterTurn(const TBitmap& s, bool ninety, const TBrightness& light, TBitmap& t) {
  const int w = s.Width, h = s.Height, w4 = w & ~3, h4 = h & ~3;
  if (w == 0 || h == 0) return;
  const size_t sw = static_cast<size_t>(w), tw = static_cast<size_t>(h);
  const uint32_t* src = s.Pixels.data();
  uint32_t* dst = t.Pixels.data();
  // Where source pixel (x, y) lands: 90 takes it to (y, w - 1 - x), 270 to (h - 1 - y, x).
  auto at = [&](int x, int y) -> uint32_t& {
    return ninety ? dst[(w - 1 - x) * tw + y] : dst[static_cast<size_t>(x) * tw + (h - 1 - y)];
  };
  for (int r0 = 0; r0 < h4; r0 += kTile)
    for (int c0 = 0; c0 < w4; c0 += kTile) {
      const int r1 = std::min(h4, r0 + kTile), c1 = std::min(w4, c0 + kTile);
      for (int c = c0; c < c1; c += 4)
        for (int r = r0; r < r1; r += 4) {
          TPixels4 a, b, e, f;
          Load4(src + r * sw + c, a);
          Load4(src + (r + 1) * sw + c, b);
          Load4(src + (r + 2) * sw + c, e);
          Load4(src + (r + 3) * sw + c, f);
          const TPixels4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
          const TPixels4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
          const TPixels4 ef0 = __builtin_shufflevector(e, f, 0, 4, 1, 5);
          const TPixels4 ef1 = __builtin_shufflevector(e, f, 2, 6, 3, 7);
          // Column j of the block, top to bottom.
          const TPixels4 col[4] = {__builtin_shufflevector(ab0, ef0, 0, 1, 4, 5),
                                   __builtin_shufflevector(ab0, ef0, 2, 3, 6, 7),
                                   __builtin_shufflevector(ab1, ef1, 0, 1, 4, 5),
                                   __builtin_shufflevector(ab1, ef1, 2, 3, 6, 7)};
          for (int j = 0; j < 4; ++j) {
            if (ninety) Store4(dst + (w - 1 - c - j) * tw + r, col[j]);
            else {
              const TPixels4 reversed = __builtin_shufflevector(col[j], col[j], 3, 2, 1, 0);
              Store4(dst + static_cast<size_t>(c + j) * tw + (h - 4 - r), reversed);
            }
          }
        }
      for (int c = c0; c < c1; ++c) {
        if (ninety) light.Row(dst + (w - 1 - c) * tw + r0, static_cast<size_t>(r1 - r0));
        else light.Row(dst + static_cast<size_t>(c) * tw + (h - r1), static_cast<size_t>(r1 - r0));
      }
    }
  // The columns past the last block (whole target rows), then the rows past it.
  for (int y = 0; y < h; ++y)
    for (int x = w4; x < w; ++x) at(x, y) = src[y * sw + x];
  for (int x = w4; x < w; ++x) light.Row(ninety ? &at(x, 0) : &at(x, h - 1), tw);
  for (int y = h4; y < h; ++y)
    for (int x = 0; x < w4; ++x) {
      uint32_t& p = at(x, y);
      p = src[y * sw + x];
      light.Row(&p, 1);
    }
}

void Turn(const TBitmap& s, int angle, const TBrightness& light, TBitmap& t) {
  const int w = s.Width, h = s.Height;
  const uint32_t* src = s.Pixels.data();
  if (angle == 0 || angle == 180) Resize(t, w, h);
  else Resize(t, h, w);
  uint32_t* dst = t.Pixels.data();
  const size_t sw = static_cast<size_t>(w);
  switch (angle) {
    case 0:
      for (int y = 0; y < h; ++y) {
        std::memcpy(dst + y * sw, src + y * sw, sw * sizeof(uint32_t));
        light.Row(dst + y * sw, sw);
      }
      return;
    case 180:
      for (int y = 0; y < h; ++y) {
        const uint32_t* row = src + (h - 1 - y) * sw;
        uint32_t* out = dst + y * sw;
        for (int x = 0; x < w; ++x) out[x] = row[w - 1 - x];
        light.Row(out, sw);
      }
      return;
    case 90:
    case 270: QuarterTurn(s, angle == 90, light, t); return;
    default: throw std::invalid_argument("not a quarter turn");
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
  Turn(source, angle, TBrightness(std::clamp(brightness, -255, 255)), target);
}

TBitmap TurnAndBrighten(const TBitmap& source, int angle, int brightness) {
  TBitmap out;
  TurnAndBrightenInto(source, angle, brightness, out);
  return out;
}

void BrightenBitmap(TBitmap& bitmap, int brightness) {
  TBrightness(std::clamp(brightness, -255, 255)).Row(bitmap.Pixels.data(), bitmap.Pixels.size());
}

}  // namespace sleevo
