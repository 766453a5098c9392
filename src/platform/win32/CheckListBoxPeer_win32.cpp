// A check list box: an owner-drawn list box, a check mark before each item. A click on the mark
// or the space bar toggles it.
#include <windows.h>
#include <windowsx.h>

#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

// The box is drawn from x 1 to 13 and the text starts at 16, so a click left of 14 counts as a
// click on the mark.
const int kCheckWidth = 14;  // where a click toggles the mark instead of selecting

class TCheckListBoxPeer : public TWinPeer {
public:
  TCheckListBoxPeer(TCheckListBox& list, HWND window) : TWinPeer(list, window), FList(list) {
    Subclass();
    Changed(TChange::Items);
  }
  void Changed(TChange what) override {
    // For Items the list is refilled from the control; then both cases copy ItemIndex, and an
    // index of -1 leaves no item selected.
    if (what == TChange::Items || what == TChange::ItemIndex) {
      if (what == TChange::Items) {
        SendMessageA(Window, LB_RESETCONTENT, 0, 0);
        for (int i = 0; i < FList.Count(); ++i)
          SendMessageA(Window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FList.Item(i).c_str()));
      }
      SendMessageA(Window, LB_SETCURSEL, static_cast<WPARAM>(FList.ItemIndex()), 0);
      return;
    }
    TWinPeer::Changed(what);
  }
  void Command(int code) override {
    if (code == LBN_SELCHANGE) FList.SetItemIndex(static_cast<int>(SendMessageA(Window, LB_GETCURSEL, 0, 0)));
  }
  bool DrawItem(DRAWITEMSTRUCT& d) override {
    // itemID is -1 when an empty list draws its focus, and an index past Count is ignored; both
    // return true without drawing.
    if (d.itemID == static_cast<UINT>(-1) || static_cast<int>(d.itemID) >= FList.Count()) return true;
    const bool selected = d.itemState & ODS_SELECTED;
    FillRect(d.hDC, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // A 12 x 12 box at the item's top left, with its checked state read from the control for this
    // item.
    RECT box{d.rcItem.left + 1, d.rcItem.top, d.rcItem.left + 13, d.rcItem.top + 12};
    DrawFrameControl(d.hDC, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (FList.Checked(static_cast<int>(d.itemID)) ? DFCS_CHECKED : 0));
    RECT text = d.rcItem;
    text.left += 16;
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    TSelection font(d.hDC, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(d.hDC, FList.Item(static_cast<int>(d.itemID)).c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    return true;
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // LB_ITEMFROMPOINT gives the item index in the low word and a nonzero high word when the point
    // lies outside every item. A hit on an item selects it, toggles it and is not passed on to the
    // list box.
    if (msg == WM_LBUTTONDOWN && GET_X_LPARAM(lParam) < kCheckWidth) {
      const LRESULT hit = SendMessageA(hwnd, LB_ITEMFROMPOINT, 0, lParam);
      const int index = LOWORD(hit);
      if (!HIWORD(hit) && index < FList.Count()) {
        FList.SetItemIndex(index);
        FList.ToggleChecked(index);
        return 0;
      }
    }
    // The space bar toggles the selected item; with nothing selected the key goes to the list box
    // as usual.
    if (msg == WM_CHAR && wParam == ' ' && FList.ItemIndex() >= 0) {
      FList.ToggleChecked(FList.ItemIndex());
      return 0;
    }
    return TWinPeer::Proc(hwnd, msg, wParam, lParam);
  }

private:
  TCheckListBox& FList;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateCheckListBoxPeer(TCheckListBox& list, HWND parent) {
  return std::make_unique<TCheckListBoxPeer>(
      list, CreateChildWindow("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP,
                              WS_EX_CLIENTEDGE, list, parent));
}

}  // namespace sleevo::win32
