// An image view that shows its picture turned by quarter turns and brightened. It keeps the
// picture at full resolution (the editor saves what it shows), the result built from it, and a
// copy of the result scaled to the view, drawn from the view's top left corner.
#pragma once

#include <functional>
#include <string>

#include "platform/Control.h"
#include "platform/Image.h"
#include "platform/Picture.h"

namespace sleevo {

class TRotateImage : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }

  // Off: a result larger than the view is reduced to fit, a smaller one keeps its size. On: the
  // result is enlarged or reduced to fill the view. The aspect ratio is kept either way.
  bool Enlarge = false;

  // Decodes the whole file at full size. On failure (a picture over the decoder's limits, or no
  // memory for it) raises EInvalidGraphic and keeps the old picture.
  void LoadFromFile(const std::string& path);
  // The same for bytes already read from path, which only names them in an error.
  void LoadFromData(const std::string& bytes, const std::string& path);
  const TBitmap& Picture() const { return FPicture; }
  void SetPicture(TBitmap picture);
  // The picture becomes width x height pixels of source, whose top left corner is drawn at
  // (-left, -top); what lies outside source is black.
  void CopyFrom(const TBitmap& source, int left, int top, int width, int height);
  void Clear();
  bool HasPicture() const { return !FPicture.Empty(); }

  // Degrees counter-clockwise, a multiple of 90 (kept as 0..270); anything else raises
  // std::invalid_argument. Brightness is limited to -255..255. Each rebuilds the result when
  // it changes.
  int Angle() const { return FAngle; }
  void SetAngle(int degrees);
  int Brightness() const { return FBrightness; }
  void SetBrightness(int brightness);

  // The picture turned and brightened; the picture itself while angle and brightness are 0.
  const TBitmap& Result() const { return FIdentity ? FPicture : FResult; }

  // Where the result lands inside the view, and the result scaled to that size.
  TRect DestRect() const;
  const TBitmap& Rendered();
  // Called by the peer when the view's size changes.
  void Resized();

  // Mouse input over the view, in view coordinates; the peer keeps sending moves and the release
  // outside the view while a button is held.
  std::function<void(TMouseButton, uint8_t shift, int x, int y)> OnMouseDown;
  std::function<void(uint8_t shift, int x, int y)> OnMouseMove;
  std::function<void(TMouseButton, uint8_t shift, int x, int y)> OnMouseUp;
  void MouseDown(TMouseButton button, uint8_t shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(button, shift, x, y);
  }
  void MouseMove(uint8_t shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(shift, x, y);
  }
  void MouseUp(TMouseButton button, uint8_t shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(button, shift, x, y);
  }

private:
  void Rebuild();

  TBitmap FPicture;
  TBitmap FResult;
  bool FIdentity = true;
  int FAngle = 0;
  int FBrightness = 0;
  TBitmap FRendered;
  bool FRenderedValid = false;
};

}  // namespace sleevo
