// Text drawn by a window of our own: labels, static text, links and the gauge. A click anywhere
// is the control's click; a transparent one shows the pictures of the siblings behind it.
#pragma once

#include "platform/win32/Win32Peer.h"

namespace sleevo::win32 {

class TTextPeer : public TPaintedPeer {
public:
  using TPaintedPeer::TPaintedPeer;
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
  void Paint(HDC dc) override;
  // The kinds of text differ only in these.
  virtual UINT Format() const { return DT_LEFT | DT_SINGLELINE; }
  virtual TColor TextColor() const { return Control.Font().Color; }
  virtual void DrawCaption(HDC dc, const RECT& r, UINT format);
  virtual bool HandCursor() const { return Control.Cursor() == TCursor::crHandPoint; }

private:
  void PaintPictureBehind(HDC dc);
};

}  // namespace sleevo::win32
