// An image view: shows a picture scaled to fit with its aspect ratio kept (Stretch), or centred
// at its own size and reduced only when larger than the view (Center).
#pragma once

#include <functional>
#include <string>

#include "platform/Control.h"
#include "platform/Picture.h"

namespace sleevo {

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftState : uint8_t { ssShift = 1, ssCtrl = 2, ssAlt = 4 };

class TImage : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }

  bool Stretch = false;  // fit to the view, enlarging small pictures too
  bool Center = false;

  // Decodes the file at the scale the view needs. On failure raises EInvalidGraphic and keeps
  // the old picture.
  void LoadFromFile(const std::string& path);
  void SetPicture(TBitmap picture, int sourceWidth, int sourceHeight);
  void Clear();
  bool HasPicture() const { return !FPicture.Empty(); }
  // The picture as decoded, which may be smaller than the file's own size.
  const TBitmap& Picture() const { return FPicture; }
  // The file's own size, which the placement follows (the decoded picture may be smaller).
  int PictureWidth() const { return FSourceWidth; }
  int PictureHeight() const { return FSourceHeight; }
  // Where the picture lands inside the view.
  TRect DestRect() const;
  // Where a picture of that size lands inside a view of those bounds; what DestRect answers.
  static TRect FitRect(const TRect& bounds, int sourceWidth, int sourceHeight, bool stretch, bool center);
  // A picture decoded and resampled elsewhere (off the window's thread) for the view as it was;
  // rendered is kept when the view still wants its size. file: where it came from, so that a
  // larger view decodes it again. The pictures shown before are swapped into picture and
  // rendered, so that the caller frees them where it likes (a full-size decode is tens of MB).
  void SetPrepared(TBitmap& picture, TBitmap& rendered, int sourceWidth, int sourceHeight, const std::string& file);
  // The picture resampled to DestRect's size, ready to be copied to the screen.
  const TBitmap& Rendered();

  // Called by the peer when the view's size changes, so that Rendered follows.
  void Resized();

  // Set: a view grown past the pixels of a reduced picture asks its owner for the file decoded
  // again (off the window's thread), and shows the smaller picture meanwhile. Unset, it decodes
  // the file itself.
  std::function<void(const std::string& file)> OnNeedsLargerPicture;

  std::function<void(TMouseButton, uint8_t shift, int x, int y)> OnMouseUp;
  void MouseUp(TMouseButton button, uint8_t shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(button, shift, x, y);
  }

protected:
  // A picture decoded small for a small view is decoded again from its file once the view
  // needs more pixels than it holds, so that it never looks soft.
  void BoundsChanged() override;

private:
  std::string FFile;  // the file the picture came from, if any
  TBitmap FPicture;
  int FSourceWidth = 0, FSourceHeight = 0;
  TBitmap FRendered;
};

}  // namespace sleevo
