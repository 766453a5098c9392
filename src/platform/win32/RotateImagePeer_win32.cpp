// The turned image view: the result scaled to the view from the top left corner, the caption in
// its place when there is no picture (the editor's error), and mouse input held by the view from
// a button press to its release, so that a drag past the edge still reaches it.
#include <windows.h>
#include <windowsx.h>

#include "platform/RotateImage.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

class TRotateImagePeer : public TPaintedPeer {
public:
  TRotateImagePeer(TRotateImage& image, HWND window) : TPaintedPeer(image, window), FImage(image) {}
  void Changed(TChange what) override {
    if (what == TChange::Picture) {
      InvalidateRect(Window, nullptr, FALSE);
      return;
    }
    TPaintedPeer::Changed(what);
    if (what == TChange::Bounds) FImage.Resized();
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        SetCapture(hwnd);
        FImage.MouseDown(ButtonOf(msg), ShiftKeys(), x, y);
        return 0;
      case WM_MOUSEMOVE:
        FImage.MouseMove(ShiftKeys(), x, y);
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        if (GetCapture() == hwnd && !(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
        FImage.MouseUp(ButtonOf(msg), ShiftKeys(), x, y);
        return 0;
      default: break;
    }
    return TPaintedPeer::Proc(hwnd, msg, wParam, lParam);
  }

protected:
  void Paint(HDC dc) override {
    RECT r;
    GetClientRect(Window, &r);
    const TBitmap& picture = FImage.Rendered();
    const TRect d = FImage.DestRect();
    PaintPicture(dc, r, d.Left, d.Top, picture, Control.Color());
    if (picture.Empty() && !Control.Caption().empty()) {
      TSelection font(dc, FontOrDefault());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ToColorRef(Control.Font().Color));
      RECT text{r.left + 8, r.top + 8, r.right - 8, r.bottom - 8};
      DrawTextA(dc, Control.Caption().c_str(), -1, &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    }
  }

private:
  TRotateImage& FImage;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateRotateImagePeer(TRotateImage& image, HWND parent) {
  return std::make_unique<TRotateImagePeer>(image, CreateChildWindow(kImageClass, "", 0, 0, image, parent));
}

}  // namespace sleevo::win32
