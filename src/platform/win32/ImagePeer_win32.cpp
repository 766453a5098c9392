// The image view: its picture where the control places it, the control's colour around it; the
// mouse's releases and double click, the popup menu, and typed keys handed to the parent.
#include <windows.h>
#include <windowsx.h>

#include "platform/Image.h"
#include "platform/win32/Peers.h"
#include "platform/win32/PopupMenu.h"

namespace sleevo::win32 {

namespace {

class TImagePeer : public TPaintedPeer {
public:
  TImagePeer(TImage& image, HWND window) : TPaintedPeer(image, window), FImage(image) {}
  void Changed(TChange what) override {
    if (what == TChange::Picture) {
      // Passing FALSE skips the erase, because Paint fills every pixel through PaintPicture.
      InvalidateRect(Window, nullptr, FALSE);
      // Transparent labels above the picture show it through.
      if (TControl* parent = Control.Parent())
        for (TControl* sibling : parent->Children())
          if (sibling != &Control && sibling->Transparent() && sibling->Handle())
            InvalidateRect(static_cast<HWND>(sibling->Handle()), nullptr, FALSE);
      return;
    }
    TPaintedPeer::Changed(what);
    // The image is told of its new size only after the base peer has handled the bounds change.
    if (what == TChange::Bounds) FImage.Resized();
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_LBUTTONDBLCLK:
        FImage.DblClick();
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        // The code breaks instead of returning, so the base peer still sees the button release.
        FImage.MouseUp(ButtonOf(msg), ShiftKeys(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
      case WM_CONTEXTMENU:
        // The menu message is consumed only when ShowPopupMenu reports that it showed one;
        // otherwise the base peer handles it.
        if (ShowPopupMenu(Control, hwnd, lParam)) return 0;
        break;
      case WM_CHAR:
        // Typed characters go to the parent window, and its answer is returned; with no parent,
        // the base peer handles them.
        if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
        break;
      default: break;
    }
    return TPaintedPeer::Proc(hwnd, msg, wParam, lParam);
  }
  // Draws the picture into another control's device context, where viewer is that control's
  // bounds. Both bounds are taken in the same coordinates. Example: image left 10, destination
  // left 5 and viewer left 40 give x = -25, so the picture starts 25 pixels left of the viewer's
  // edge.
  void PaintBehind(HDC dc, const TRect& viewer) override {
    const TBitmap& picture = FImage.Rendered();
    if (picture.Empty()) return;
    const TRect d = FImage.DestRect();
    Blit(dc, FImage.Bounds().Left + d.Left - viewer.Left, FImage.Bounds().Top + d.Top - viewer.Top, picture);
  }

protected:
  void Paint(HDC dc) override {
    RECT r;
    GetClientRect(Window, &r);
    const TBitmap& picture = FImage.Rendered();
    const TRect d = FImage.DestRect();
    // Here the destination rectangle is used as is, in the image's own client coordinates.
    PaintPicture(dc, r, d.Left, d.Top, picture, EffectiveColor(Control));
  }

private:
  TImage& FImage;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateImagePeer(TImage& image, HWND parent) {
  return std::make_unique<TImagePeer>(image, CreateChildWindow(kImageClass, "", 0, 0, image, parent));
}

}  // namespace sleevo::win32
