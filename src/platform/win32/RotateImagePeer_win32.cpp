// The turned image view: the result scaled to the view from the top left corner, the caption in
// its place when there is no picture (the editor's error), and mouse input held by the view from
// a button press to its release, so that a drag past the edge still reaches it.
#include <windows.h>
#include <windowsx.h>

#include "platform/RotateImage.h"
#include "platform/win32/Gdi_win32.h"
#include "platform/win32/OwnPeers.h"

namespace sleevo::win32 {

namespace {

uint8_t ShiftKeys() {
  uint8_t s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

class TRotateImagePeer : public TWinPeer {
public:
  TRotateImagePeer(TRotateImage& image, HWND window) : TWinPeer(image, window), FImage(image) {}
  void Changed(TChange what) override {
    if (what == TChange::Picture) {
      InvalidateRect(Window, nullptr, FALSE);
      return;
    }
    TWinPeer::Changed(what);
    if (what == TChange::Bounds) FImage.Resized();
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        SetCapture(hwnd);
        FImage.MouseDown(Button(msg), ShiftKeys(), x, y);
        return 0;
      case WM_MOUSEMOVE:
        FImage.MouseMove(ShiftKeys(), x, y);
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        if (GetCapture() == hwnd && !(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
        FImage.MouseUp(Button(msg), ShiftKeys(), x, y);
        return 0;
      default: break;
    }
    return TWinPeer::Proc(hwnd, msg, wParam, lParam);
  }

private:
  static TMouseButton Button(UINT msg) {
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) return TMouseButton::mbLeft;
    if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) return TMouseButton::mbRight;
    return TMouseButton::mbMiddle;
  }
  void Paint(HDC dc) {
    RECT r;
    GetClientRect(Window, &r);
    const TBitmap& picture = FImage.Rendered();
    const TRect d = FImage.DestRect();
    // Only around the picture, so that it does not flicker.
    TRegion around(CreateRectRgn(r.left, r.top, r.right, r.bottom));
    if (!picture.Empty()) {
      TRegion inside(CreateRectRgn(d.Left, d.Top, d.Left + picture.Width, d.Top + picture.Height));
      CombineRgn(around, around, inside, RGN_DIFF);
    }
    TBrush background(CreateSolidBrush(ToColorRef(Control.Color())));
    FillRgn(dc, around, background);
    Blit(dc, d.Left, d.Top, picture);
    if (picture.Empty() && !Control.Caption().empty()) {
      TSelection font(dc, Font ? static_cast<HGDIOBJ>(Font) : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ToColorRef(Control.Font().Color));
      RECT text{r.left + 8, r.top + 8, r.right - 8, r.bottom - 8};
      DrawTextA(dc, Control.Caption().c_str(), -1, &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    }
  }

  TRotateImage& FImage;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateRotateImagePeer(TRotateImage& image, HWND parent) {
  return std::make_unique<TRotateImagePeer>(image, CreateChildWindow(kImageClass, "", 0, 0, image, parent));
}

}  // namespace sleevo::win32
