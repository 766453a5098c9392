// A flat button that shows a small drawn picture (the turn arrows, the crop reset) and its hint
// as a tooltip.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

// Three quarters of a circle with an arrow head at its open end: counter-clockwise or clockwise.
void DrawTurn(HDC dc, const RECT& r, bool clockwise) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int radius = std::max(3, static_cast<int>(std::min(r.right - r.left, r.bottom - r.top)) / 3);
  TPen pen(CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNTEXT)));
  TSelection usePen(dc, pen);
  // The arc leaves the top of the circle and runs three quarters round.
  const int topX = cx, topY = cy - radius;
  if (clockwise) Arc(dc, cx - radius, cy - radius, cx + radius, cy + radius, cx - radius, cy, topX, topY);
  else Arc(dc, cx - radius, cy - radius, cx + radius, cy + radius, topX, topY, cx + radius, cy);
  // The head at the top, pointing the way of the turn.
  const int dir = clockwise ? 1 : -1;
  POINT head[3] = {{topX + dir * 5, topY}, {topX - dir * 1, topY - 5}, {topX - dir * 1, topY + 5}};
  TBrush fill(CreateSolidBrush(GetSysColor(COLOR_BTNTEXT)));
  TSelection useBrush(dc, fill);
  Polygon(dc, head, 3);
}

// A frame with its corners marked: the whole picture again.
void DrawReset(HDC dc, const RECT& r) {
  const int m = std::max(4, static_cast<int>(r.right - r.left) / 4);
  TPen pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
  TSelection usePen(dc, pen);
  TSelection noFill(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left + m, r.top + m - 1, r.right - m, r.bottom - m + 1);
  TPen thick(CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNTEXT)));
  TSelection useThick(dc, thick);
  const int l = r.left + m - 2, t = r.top + m - 3, rr = r.right - m + 1, b = r.bottom - m + 2;
  for (auto [x, y, dx, dy] : {std::array{l, t, 1, 1}, {rr, t, -1, 1}, {l, b, 1, -1}, {rr, b, -1, -1}}) {
    MoveToEx(dc, x + dx * 4, y, nullptr);
    LineTo(dc, x, y);
    LineTo(dc, x, y + dy * 4);
  }
}

class TPicturedButtonPeer : public TWinPeer {
public:
  TPicturedButtonPeer(TSpeedButton& button, HWND window, HWND parent) : TWinPeer(button, window), FButton(button) {
    if (button.Hint.empty()) return;
    FTip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, ModuleInstance(), nullptr);
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = const_cast<char*>(FButton.Hint.c_str());
    SendMessageA(FTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  }
  ~TPicturedButtonPeer() override {
    if (FTip) DestroyWindow(FTip);
  }
  void Command(int code) override {
    if (code == BN_CLICKED) Control.Click();
  }
  bool DrawItem(DRAWITEMSTRUCT& d) override {
    RECT r = d.rcItem;
    FillRect(d.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    // Flat: an edge only while pressed.
    if (d.itemState & ODS_SELECTED) {
      DrawEdge(d.hDC, &r, BDR_SUNKENOUTER, BF_RECT);
      OffsetRect(&r, 1, 1);
    }
    switch (FButton.Glyph) {
      case TSpeedButton::TGlyph::TurnLeft: DrawTurn(d.hDC, r, false); break;
      case TSpeedButton::TGlyph::TurnRight: DrawTurn(d.hDC, r, true); break;
      case TSpeedButton::TGlyph::Reset: DrawReset(d.hDC, r); break;
      default: break;
    }
    if (d.itemState & ODS_FOCUS) {
      RECT f = d.rcItem;
      InflateRect(&f, -3, -3);
      DrawFocusRect(d.hDC, &f);
    }
    return true;
  }

  HWND FTip = nullptr;

private:
  TSpeedButton& FButton;
};

}  // namespace

std::unique_ptr<TWinPeer> CreatePicturedButtonPeer(TSpeedButton& button, HWND parent) {
  HWND window = CreateChildWindow("BUTTON", button.Caption(), BS_OWNERDRAW | WS_TABSTOP, 0, button, parent);
  return std::make_unique<TPicturedButtonPeer>(button, window, parent);
}

}  // namespace sleevo::win32
