#include "platform/RotateImage.h"

#include <algorithm>
#include <utility>

#include "platform/BitmapOps.h"
#include "support/sysutils.h"

namespace sleevo {

namespace {

// The frame size a JPEG declares, read from its first start-of-frame marker; false when there
// is none. Walks the segments once.
bool DeclaredSize(const std::string& bytes, int& width, int& height) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return false;
  size_t i = 2;
  while (i + 4 <= bytes.size()) {
    if (at(i) != 0xFF) return false;
    const uint8_t marker = at(i + 1);
    if (marker == 0xFF) {
      ++i;  // fill byte
      continue;
    }
    const size_t length = (size_t(at(i + 2)) << 8) | at(i + 3);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 9 > bytes.size()) return false;
      height = (at(i + 5) << 8) | at(i + 6);
      width = (at(i + 7) << 8) | at(i + 8);
      return true;
    }
    if (length < 2) return false;
    i += 2 + length;
  }
  return false;
}

}  // namespace

void TRotateImage::LoadFromFile(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const std::exception& e) {
    throw EInvalidGraphic(e.what());
  }
  LoadFromData(bytes, path);
}

void TRotateImage::LoadFromData(const std::string& bytes, const std::string& path) {
  // The whole picture is held several times over (picture, cut, result): a small file that
  // declares a huge frame must not take the player's memory.
  int w = 0, h = 0;
  if (DeclaredSize(bytes, w, h) && static_cast<long long>(w) * h > kMaxPixels)
    throw EInvalidGraphic(path + ": the picture is too large to edit (" + std::to_string(w) + " x " + std::to_string(h) + ")");
  try {
    SetPicture(DecodePicture(bytes));
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(path + ": " + e.what());
  }
}

void TRotateImage::SetPicture(TBitmap picture) {
  FPicture = std::move(picture);
  Rebuild();
}

void TRotateImage::CopyFrom(const TBitmap& source, int left, int top, int width, int height) {
  CropBitmapInto(source, left, top, width, height, FPicture);
  Rebuild();
}

void TRotateImage::Clear() {
  FPicture = TBitmap();
  FResult = TBitmap();
  Rebuild();
}

void TRotateImage::SetAngle(int degrees) {
  degrees = NormalizeQuarterTurn(degrees);
  if (degrees == FAngle) return;
  FAngle = degrees;
  Rebuild();
}

void TRotateImage::SetBrightness(int brightness) {
  brightness = std::clamp(brightness, -255, 255);
  if (brightness == FBrightness) return;
  FBrightness = brightness;
  Rebuild();
}

void TRotateImage::Rebuild() {
  FIdentity = FAngle == 0 && FBrightness == 0;
  if (FIdentity) FResult = TBitmap();  // not needed: the picture is the result
  else TurnAndBrightenInto(FPicture, FAngle, FBrightness, FResult);
  FRenderedValid = false;
  Changed(TChange::Picture);
}

TRect TRotateImage::DestRect() const {
  const TBitmap& r = Result();
  TRect d;
  if (r.Empty()) return d;
  const TRect& b = Bounds();
  FitSize(r.Width, r.Height, b.Width, b.Height, Enlarge, d.Width, d.Height);
  return d;
}

const TBitmap& TRotateImage::Rendered() {
  const TRect d = DestRect();
  if (FRenderedValid && FRendered.Width == d.Width && FRendered.Height == d.Height) return FRendered;
  const TBitmap& r = Result();
  if (r.Empty() || d.Width <= 0 || d.Height <= 0) FRendered = TBitmap();
  else FRendered = ScaleBitmap(r, d.Width, d.Height);
  FRenderedValid = true;
  return FRendered;
}

void TRotateImage::Resized() {
  FRenderedValid = false;
  Changed(TChange::Picture);
}

}  // namespace sleevo
