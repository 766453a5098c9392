/*
 * TImage holds the decoded picture, the file's own size, which placement follows, and FRendered, a
 * copy resampled to DestRect's size that Rendered rebuilds only when its size no longer matches.
 * LoadFromFile, SetPicture and SetPrepared fill the picture, Clear empties it, and each ends with
 * Changed. BoundsChanged decodes the file again once the view outgrows a picture that was decoded
 * reduced, either through OnNeedsLargerPicture or by itself.
 */
#include "platform/Image.h"

#include <utility>

namespace sleevo {

void TImage::LoadFromFile(const std::string& path) {
  TJpegInfo info;
  const TRect& b = Bounds();
  // Decoded at the scale the current bounds need, and info gets the file's own dimensions; if this
  // throws, nothing below runs and the old picture stays.
  TBitmap picture = LoadPictureFile(path, b.Width, b.Height, &info);
  SetPicture(std::move(picture), info.Width, info.Height);
  // Set after SetPicture, which clears FFile, so that a later, larger view can decode the file
  // again.
  FFile = path;
}

void TImage::SetPicture(TBitmap picture, int sourceWidth, int sourceHeight) {
  FFile.clear();
  FPicture = std::move(picture);
  FSourceWidth = sourceWidth;
  FSourceHeight = sourceHeight;
  // Dropped so that Rendered resamples the new picture even when its size matches the old result.
  FRendered = TBitmap();
  Rendered();
  Changed(TChange::Picture);
}

void TImage::Clear() {
  FFile.clear();
  FPicture = TBitmap();
  FRendered = TBitmap();
  FSourceWidth = FSourceHeight = 0;
  Changed(TChange::Picture);
}

TRect TImage::DestRect() const {
  if (FPicture.Empty()) return TRect();
  return FitRect(Bounds(), FSourceWidth, FSourceHeight, Stretch, Center);
}

TRect TImage::FitRect(const TRect& b, int sourceWidth, int sourceHeight, bool stretch, bool center) {
  TRect r;
  int w = sourceWidth, h = sourceHeight;
  // Stretch fits and may enlarge, Center only shrinks, and with neither the source size stays at
  // 0,0. Example: 400x300 in a 200x200 view with Center gives 200x150 at left 0, top (200-150)/2 =
  // 25.
  if (stretch) FitSize(sourceWidth, sourceHeight, b.Width, b.Height, true, w, h);
  else if (center) FitSize(sourceWidth, sourceHeight, b.Width, b.Height, false, w, h);
  r.Width = w;
  r.Height = h;
  if (center || stretch) {
    r.Left = (b.Width - w) / 2;
    r.Top = (b.Height - h) / 2;
  }
  return r;
}

void TImage::SetPrepared(TBitmap& picture, TBitmap& rendered, int sourceWidth, int sourceHeight,
                         const std::string& file) {
  std::swap(FPicture, picture);
  FSourceWidth = sourceWidth;
  FSourceHeight = sourceHeight;
  std::swap(FRendered, rendered);
  FFile = file;
  Rendered();  // resampled again only if the view changed meanwhile
  Changed(TChange::Picture);
}

const TBitmap& TImage::Rendered() {
  const TRect d = DestRect();
  if (FPicture.Empty() || d.Width <= 0 || d.Height <= 0) {
    FRendered = TBitmap();
  } else if (FRendered.Width != d.Width || FRendered.Height != d.Height) {
    FRendered = ScaleBitmap(FPicture, d.Width, d.Height);
  }
  return FRendered;
}

void TImage::BoundsChanged() {
  if (FFile.empty() || FPicture.Empty()) return;
  const TRect need = DestRect();
  // Reduced means the decoded picture has fewer pixels than the file in either dimension; a
  // full-size picture is never decoded again.
  const bool reduced = FPicture.Width < FSourceWidth || FPicture.Height < FSourceHeight;
  if (!reduced || (need.Width <= FPicture.Width && need.Height <= FPicture.Height)) return;
  if (OnNeedsLargerPicture) {
    OnNeedsLargerPicture(FFile);
    return;
  }
  try {
    LoadFromFile(FFile);
  } catch (const EInvalidGraphic&) {
    // The file changed or went away meanwhile: the smaller picture stays, and is not tried again.
    FFile.clear();
  }
}

// Dropping the rendered copy makes the next Rendered call resample even when the size is
// unchanged.
void TImage::Resized() {
  FRendered = TBitmap();
  Changed(TChange::Picture);
}

}  // namespace sleevo
