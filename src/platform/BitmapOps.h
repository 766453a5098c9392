// The editor's pixel work on 32-bit pictures: cutting a rectangle out, quarter turns and
// brightness. The Into forms reuse the target's storage, so that repeated edits of a large
// picture do not allocate each time.
#pragma once

#include "platform/Picture.h"

namespace sleevo {

// The picture width x height whose pixel (x, y) is source pixel (x + left, y + top); what falls
// outside the source is black.
TBitmap CropBitmap(const TBitmap& source, int left, int top, int width, int height);
void CropBitmapInto(const TBitmap& source, int left, int top, int width, int height, TBitmap& target);

// A multiple of 90 brought into 0..270; anything else raises std::invalid_argument.
int NormalizeQuarterTurn(int degrees);

// Turns by angle degrees counter-clockwise as seen on screen (a multiple of 90), then adds
// brightness (-255..255) to red, green and blue, each limited to 0..255; the fourth byte of
// every pixel is kept. For 90: pixel (x, y) lands on (y, w - 1 - x); for 180 on
// (w - 1 - x, h - 1 - y); for 270 on (h - 1 - y, x).
TBitmap TurnAndBrighten(const TBitmap& source, int angle, int brightness);
void TurnAndBrightenInto(const TBitmap& source, int angle, int brightness, TBitmap& target);

// Adds brightness to red, green and blue in place, each limited to 0..255.
void BrightenBitmap(TBitmap& bitmap, int brightness);

}  // namespace sleevo
