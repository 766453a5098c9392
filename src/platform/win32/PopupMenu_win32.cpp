/*
 * Finds the popup menu that applies to a control, builds a system popup menu from its items and
 * tracks it at the given screen point. The chosen item's click runs only after the system menu has
 * been destroyed. ShowPopupMenu is the entry point: it picks the menu, fixes the keyboard case's
 * point and hands on to RunPopupMenu.
 */
#include "platform/win32/PopupMenu.h"

#include <vector>

#include "platform/Menu.h"

namespace sleevo::win32 {

namespace {

// The menu of the control, or of the nearest parent that has one.
TPopupMenu* MenuOf(TControl& c) {
  // The walk stops at the first control that has a menu, so a child's own menu hides its parents'
  // menus.
  for (TControl* p = &c; p; p = p->Parent())
    if (p->PopupMenu()) return p->PopupMenu();
  return nullptr;
}

// Every item takes id index+1, hidden ones and separators too, so that the command returned maps
// straight back to `items`; for example, with [A hidden, separator, B], B gets id 3 and items[2]
// is B.
void RunPopupMenu(TPopupMenu& menu, HWND owner, int x, int y) {
  HMENU h = CreatePopupMenu();
  int id = 1;
  std::vector<TMenuItem*> items;
  for (const auto& item : menu.Items()) {
    items.push_back(item.get());
    const int itemId = id++;
    if (!item->Visible()) continue;
    if (item->IsSeparator()) {
      AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
    mi.fType = MFT_STRING | (item->RadioItem ? MFT_RADIOCHECK : 0);
    mi.fState = item->Checked() ? MFS_CHECKED : MFS_UNCHECKED;
    mi.wID = static_cast<UINT>(itemId);
    // The caption's buffer only has to live through InsertMenuItemA, which copies the string into
    // the menu.
    mi.dwTypeData = const_cast<char*>(item->Caption().c_str());
    InsertMenuItemA(h, GetMenuItemCount(h), TRUE, &mi);
  }
  // The owner must be in the foreground, or the menu does not close when the user clicks outside
  // it.
  SetForegroundWindow(owner);
  // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; it returns 0
  // when nothing was chosen.
  const int chosen = TrackPopupMenu(h, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
  DestroyMenu(h);
  // The bounds check drops 0 (menu cancelled) and any id outside the list.
  if (chosen > 0 && chosen <= static_cast<int>(items.size())) items[chosen - 1]->Click();
}

}  // namespace

bool ShowPopupMenu(TControl& control, HWND window, LPARAM where) {
  TPopupMenu* menu = MenuOf(control);
  if (!menu) return false;
  int x = GET_X_LPARAM(where), y = GET_Y_LPARAM(where);
  // WM_CONTEXTMENU sends (-1, -1) when it comes from the keyboard, and then the menu opens at the
  // client area's top left corner in screen coordinates.
  if (x == -1 && y == -1) {  // from the keyboard: at the window's corner
    POINT p{0, 0};
    ClientToScreen(window, &p);
    x = p.x;
    y = p.y;
  }
  RunPopupMenu(*menu, window, x, y);
  return true;
}

}  // namespace sleevo::win32
