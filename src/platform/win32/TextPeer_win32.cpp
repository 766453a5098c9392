#include "platform/win32/TextPeer.h"

namespace sleevo::win32 {

LRESULT TTextPeer::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONUP:
      Control.Click();
      return 0;
    case WM_SETCURSOR:
      if (HandCursor()) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    default: break;
  }
  return TPaintedPeer::Proc(hwnd, msg, wParam, lParam);
}

void TTextPeer::Paint(HDC dc) {
  RECT r;
  GetClientRect(Window, &r);
  FillSolid(dc, r, EffectiveColor(Control));
  if (Control.Transparent()) PaintPictureBehind(dc);
  SetBkMode(dc, TRANSPARENT);
  TSelection font(dc, FontOrDefault());
  DrawCaption(dc, r, Format());
}

void TTextPeer::DrawCaption(HDC dc, const RECT& r, UINT format) {
  SetTextColor(dc, ToColorRef(TextColor()));
  RECT text = r;
  DrawTextA(dc, Control.Caption().c_str(), -1, &text, format);
}

// A transparent label over a picture (Front and Back on the cover) shows the picture around its
// letters: the part of the sibling views' pictures that lies behind it.
void TTextPeer::PaintPictureBehind(HDC dc) {
  TControl* parent = Control.Parent();
  if (!parent) return;
  for (TControl* sibling : parent->Children()) {
    if (sibling == &Control || !sibling->Visible()) continue;
    if (TWinPeer* peer = From(static_cast<HWND>(sibling->Handle()))) peer->PaintBehind(dc, Control.Bounds());
  }
}

}  // namespace sleevo::win32
