/*
 * TRotateImage keeps a source picture, a result turned by a quarter-turn angle and brightened, and
 * a rendered copy resampled to fit the view. Every change to the picture, angle or brightness goes
 * through Rebuild. Rebuild recomputes the result, marks the rendered copy stale and calls Changed.
 * Rendered then resamples lazily on the next request. With angle and brightness both zero, Rebuild
 * keeps no separate result.
 */
#include "platform/RotateImage.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/BitmapOps.h"
#include "support/sysutils.h"

namespace sleevo {

void TRotateImage::LoadFromFile(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const std::exception& e) {
    throw EInvalidGraphic(e.what());
  }
  // Read failures are wrapped here; LoadFromData prefixes decode errors with the path.
  LoadFromData(bytes, path);
}

void TRotateImage::LoadFromData(const std::string& bytes, const std::string& path) {
  // The decoder refuses a frame larger than any picture may be before it allocates anything.
  TBitmap picture;
  try {
    // Decoded at full size, with no box.
    picture = DecodePicture(bytes);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(path + ": " + e.what());
  }
  // Turning and brightening need room for the result too; when there is none, the old picture
  // and its result stay.
  TBitmap old = std::move(FPicture);
  try {
    SetPicture(std::move(picture));
  } catch (const std::bad_alloc&) {
    FPicture = std::move(old);
    try {
      // The result is rebuilt for the restored picture. If even that fails, everything is cleared,
      // and the load still reports an error.
      Rebuild();
    } catch (const std::bad_alloc&) {
      Clear();
    }
    throw EInvalidGraphic(path + ": not enough memory to edit the picture");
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
  // An unchanged value skips the rebuild and its Changed notification.
  if (degrees == FAngle) return;
  FAngle = degrees;
  Rebuild();
}

void TRotateImage::SetBrightness(int brightness) {
  // Example: 300 becomes 255 and -400 becomes -255.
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
  // Left and Top stay 0, and Enlarge decides whether a small result grows to the view.
  FitSize(r.Width, r.Height, b.Width, b.Height, Enlarge, d.Width, d.Height);
  return d;
}

const TBitmap& TRotateImage::Rendered() {
  const TRect d = DestRect();
  // The cached copy is reused only when nothing has been rebuilt or resized since and the size
  // still matches.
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
