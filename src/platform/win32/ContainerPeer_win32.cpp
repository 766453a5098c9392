/*
 * Routes messages that a container window receives about its children back to the children's
 * peers. Command and scroll notifications become Command calls, owner drawing goes to DrawItem,
 * and colour messages take each child's background and font colour. Anything not handled falls
 * through to TPaintedPeer.
 */
#include "platform/win32/ContainerPeer.h"

namespace sleevo::win32 {

LRESULT TContainerPeer::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (lParam)
        if (TWinPeer* child = From(reinterpret_cast<HWND>(lParam))) {
          child->Command(HIWORD(wParam));
          return 0;
        }
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (lParam)
        if (TWinPeer* child = From(reinterpret_cast<HWND>(lParam))) {
          // Scroll bars report their code in the low word, while WM_COMMAND carries it in the high
          // word.
          child->Command(LOWORD(wParam));
          return 0;
        }
      break;
    case WM_DRAWITEM: {
      auto& item = *reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (TWinPeer* child = From(item.hwndItem))
        if (child->DrawItem(item)) return TRUE;
      break;
    }
    case WM_MEASUREITEM:
      // Every owner-drawn item is 13 pixels tall.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 13;
      return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      TWinPeer* child = From(reinterpret_cast<HWND>(lParam));
      // A static or button with no peer of its own takes the container's colour.
      const TColor bg = child ? EffectiveColor(child->Control) : EffectiveColor(Control);
      SetBkColor(dc, ToColorRef(bg));
      if (child && child->Control.Font().Color != clNone) SetTextColor(dc, ToColorRef(child->Control.Font().Color));
      // The returned brush fills the control with the button face, and the colours set above apply
      // to its text.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ERASEBKGND: {
      // Unlike our other windows, the background is erased here: children cover most of it.
      RECT r;
      GetClientRect(hwnd, &r);
      FillSolid(reinterpret_cast<HDC>(wParam), r, EffectiveColor(Control));
      return 1;
    }
    default: break;
  }
  return TPaintedPeer::Proc(hwnd, msg, wParam, lParam);
}

}  // namespace sleevo::win32
