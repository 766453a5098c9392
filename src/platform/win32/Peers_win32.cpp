// The Win32 peers: one real window per control, kept in step with the control's state, and
// user input turned into the control's own calls.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/Menu.h"
#include "platform/Application.h"
#include "platform/win32/OwnPeers.h"
#include "platform/win32/Win32Peer.h"

namespace sleevo::win32 {

namespace {

const char* const kPeerProp = "SleevoPeer";

// Input and commands are the user's own actions: their errors are shown as well as logged.
bool UserMessage(UINT msg) {
  return msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_VSCROLL || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
         (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

// The system calls in here: nothing may unwind through it.
LRESULT GuardedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  bool handled = false;
  Application::Guarded(UserMessage(msg), [&] {
    if (TWinPeer* peer = TWinPeer::From(hwnd)) {
      result = peer->Proc(hwnd, msg, wParam, lParam);
      handled = true;
    }
  });
  if (!handled && !TWinPeer::From(hwnd)) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return result;
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return GuardedProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return GuardedProc(hwnd, msg, wParam, lParam);
}

// The colour a control shows: its own, or its parent's when it is transparent.
TColor EffectiveColor(const TControl& c) {
  const TControl* p = &c;
  while (p && (p->Transparent() || p->Color() == clNone) && p->Parent()) p = p->Parent();
  return p ? p->Color() : clBtnFace;
}

void FillWith(HDC dc, const RECT& r, TColor color) {
  HBRUSH b = CreateSolidBrush(ToColorRef(color));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

TPopupMenu* MenuOf(TControl& c) {
  for (TControl* p = &c; p; p = p->Parent())
    if (p->PopupMenu()) return p->PopupMenu();
  return nullptr;
}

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
    mi.dwTypeData = const_cast<char*>(item->Caption().c_str());
    InsertMenuItemA(h, GetMenuItemCount(h), TRUE, &mi);
  }
  SetForegroundWindow(owner);
  const int chosen = TrackPopupMenu(h, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
  DestroyMenu(h);
  if (chosen > 0 && chosen <= static_cast<int>(items.size())) items[chosen - 1]->Click();
}

uint8_t ShiftState() {
  uint8_t s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// Forms, panels and group boxes: windows of our own that hold other controls and receive their
// notifications.
class TContainerPeer : public TWinPeer {
public:
  using TWinPeer::TWinPeer;
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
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
            child->Command(LOWORD(wParam));
            return 0;
          }
        break;
      case WM_DRAWITEM:
        if (TWinPeer* child = From(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem))
          if (child->DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
      case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 13;
        return TRUE;
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        TWinPeer* child = From(reinterpret_cast<HWND>(lParam));
        const TColor bg = child ? EffectiveColor(child->Control) : EffectiveColor(Control);
        SetBkColor(dc, ToColorRef(bg));
        if (child && child->Control.Font().Color != clNone) SetTextColor(dc, ToColorRef(child->Control.Font().Color));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillWith(reinterpret_cast<HDC>(wParam), r, EffectiveColor(Control));
        return 1;
      }
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      default:
        break;
    }
    return TWinPeer::Proc(hwnd, msg, wParam, lParam);
  }
  virtual void Paint(HDC dc) {
    auto* panel = dynamic_cast<TPanel*>(&Control);
    auto* group = dynamic_cast<TGroupBox*>(&Control);
    RECT r;
    GetClientRect(Window, &r);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, Font ? Font : GetStockObject(DEFAULT_GUI_FONT));
    if (group) {
      RECT frame = r;
      frame.top += 7;
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      RECT text{8, 0, r.right - 8, 14};
      const std::string& caption = Control.Caption();
      SIZE size;
      GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
      RECT back{6, 0, 10 + size.cx, 14};
      FillWith(dc, back, EffectiveColor(Control));
      SetTextColor(dc, ToColorRef(Control.Font().Color));
      DrawTextA(dc, caption.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE);
    } else if (panel) {
      if (panel->Bevel) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
      if (!Control.Caption().empty()) {
        // The no-colour value as a text colour keeps its low bytes, white: what the caption
        // shows once "Show cover path" is ticked again.
        const TColor color = Control.Font().Color;
        SetTextColor(dc, color == clNone ? RGB(255, 255, 255) : ToColorRef(color));
        RECT text = r;
        text.left += 4;
        DrawTextA(dc, Control.Caption().c_str(), -1, &text,
                  (panel->AlignLeft ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE);
      }
    }
    SelectObject(dc, old);
  }
};

class TFormPeer : public TContainerPeer {
public:
  TFormPeer(TForm& form, HWND window) : TContainerPeer(form, window), FForm(form) {}
  void Changed(TChange what) override {
    if (what == TChange::Bounds) {
      if (!FFollowingNative) Place();
      return;
    }
    if (what == TChange::Style) {
      SetWindowLongPtrA(Window, GWL_EXSTYLE, ExStyle(FForm));
      SetWindowPos(Window, FForm.StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return;
    }
    if (what == TChange::Visible && FForm.Visible()) {
      ShowWindow(Window, (GetWindowLongPtrA(Window, GWL_STYLE) & WS_CHILD) ? SW_SHOW : SW_SHOWNORMAL);
      if (FForm.OnKeyPress) SetFocus(Window);
      return;
    }
    TContainerPeer::Changed(what);
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CLOSE) {
      FForm.Close();
      return 0;
    }
    if (msg == WM_CHAR) {
      FForm.KeyPress(static_cast<char>(wParam));
      return 0;
    }
    if (msg == WM_WINDOWPOSCHANGED && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) {
      // A docked form is sized by the frame it lives in: take the new place as the form's own,
      // so that anchored controls follow.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOSIZE) || !(pos->flags & SWP_NOMOVE)) {
        RECT client;
        GetClientRect(hwnd, &client);
        FFollowingNative = true;
        FForm.SetBounds(pos->x, pos->y, client.right, client.bottom);
        FFollowingNative = false;
      }
    }
    if (FForm.HasMessageHandler(msg)) return FForm.Dispatch(msg, wParam, lParam);
    return TContainerPeer::Proc(hwnd, msg, wParam, lParam);
  }
  static DWORD Style(const TForm& f) {
    switch (f.BorderStyle) {
      case TBorderStyle::bsNone: return WS_POPUP | WS_CLIPCHILDREN;
      case TBorderStyle::bsToolWindow:
      case TBorderStyle::bsDialog: return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
      case TBorderStyle::bsSizeable: break;
    }
    return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  }
  static DWORD ExStyle(const TForm& f) {
    DWORD ex = 0;
    if (f.BorderStyle == TBorderStyle::bsToolWindow || f.ToolWindow) ex |= WS_EX_TOOLWINDOW;
    if (f.BorderStyle == TBorderStyle::bsDialog) ex |= WS_EX_DLGMODALFRAME;
    if (f.StayOnTop) ex |= WS_EX_TOPMOST;
    return ex;
  }
  void Place() {
    const TRect& b = FForm.Bounds();
    RECT r{0, 0, b.Width, b.Height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(Window, GWL_STYLE));
    AdjustWindowRectEx(&r, style, FALSE, static_cast<DWORD>(GetWindowLongPtrA(Window, GWL_EXSTYLE)));
    int x = b.Left, y = b.Top;
    if (FForm.CenterOnScreen && !(style & WS_CHILD)) {
      x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    } else if (!(style & WS_CHILD)) {
      x += r.left;
      y += r.top;
    }
    SetWindowPos(Window, nullptr, x, y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }

private:
  TForm& FForm;
  bool FFollowingNative = false;
};

class TTextPeer : public TWinPeer {
public:
  TTextPeer(TControl& control, HWND window) : TWinPeer(control, window) { FitText(); }
  void Changed(TChange what) override {
    TWinPeer::Changed(what);
    if (what == TChange::Text || what == TChange::Font || what == TChange::Bounds) FitText();
  }
  bool FHover = false;  // the pointer is over a link

  // A transparent label over a picture (Front and Back on the cover) shows the picture around
  // its letters: the part of a sibling image view's bitmap that lies behind it.
  void PaintPictureBehind(HDC dc) {
    TControl* parent = Control.Parent();
    if (!parent) return;
    const TRect& me = Control.Bounds();
    for (TControl* sibling : parent->Children()) {
      auto* image = dynamic_cast<TImage*>(sibling);
      if (!image || !image->Visible() || sibling == &Control) continue;
      const TBitmap& bmp = image->Rendered();
      if (bmp.Empty()) continue;
      const TRect d = image->DestRect();
      // The picture's top-left in the parent's coordinates, then in ours.
      const int px = image->Bounds().Left + d.Left - me.Left;
      const int py = image->Bounds().Top + d.Top - me.Top;
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      bi.bmiHeader.biWidth = bmp.Width;
      bi.bmiHeader.biHeight = -bmp.Height;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(dc, px, py, static_cast<DWORD>(bmp.Width), static_cast<DWORD>(bmp.Height), 0, 0, 0,
                        static_cast<UINT>(bmp.Height), bmp.Pixels.data(), &bi, DIB_RGB_COLORS);
    }
  }
  // A label that sizes itself to its text.
  void FitText() {
    auto* label = dynamic_cast<TLabel*>(&Control);
    if (!label || !label->AutoSize) return;
    HDC dc = GetDC(Window);
    HGDIOBJ old = SelectObject(dc, Font ? Font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, Control.Caption().c_str(), static_cast<int>(Control.Caption().size()), &size);
    SelectObject(dc, old);
    ReleaseDC(Window, dc);
    const TRect& b = Control.Bounds();
    SetWindowPos(Window, nullptr, b.Left, b.Top, size.cx + 2, std::max<int>(b.Height, size.cy), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_LBUTTONUP:
        Control.Click();
        return 0;
      case WM_MOUSEMOVE:
        if (dynamic_cast<TLinkLabel*>(&Control) && !FHover) {
          FHover = true;
          TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
          TrackMouseEvent(&t);
          InvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
      case WM_MOUSELEAVE:
        FHover = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
      case WM_SETCURSOR:
        if (Control.Cursor() == TCursor::crHandPoint || dynamic_cast<TLinkLabel*>(&Control)) {
          SetCursor(LoadCursor(nullptr, IDC_HAND));
          return TRUE;
        }
        break;
      default:
        break;
    }
    return TWinPeer::Proc(hwnd, msg, wParam, lParam);
  }
  void Paint(HDC dc) {
    RECT r;
    GetClientRect(Window, &r);
    FillWith(dc, r, EffectiveColor(Control));
    if (Control.Transparent()) PaintPictureBehind(dc);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, Font ? Font : GetStockObject(DEFAULT_GUI_FONT));
    const UINT format = dynamic_cast<TStaticText*>(&Control) ? DT_LEFT | DT_WORDBREAK : DT_LEFT | DT_SINGLELINE;
    TColor color = Control.Font().Color;
    if (auto* link = dynamic_cast<TLinkLabel*>(&Control)) {
      if (FHover) color = link->HotColor;
      else if (link->Visited()) color = link->VisitedColor;
    }
    if (auto* shadow = dynamic_cast<TShadowLabel*>(&Control)) {
      RECT s = r;
      OffsetRect(&s, 1, 1);
      SetTextColor(dc, ToColorRef(shadow->ShadowColor));
      DrawTextA(dc, Control.Caption().c_str(), -1, &s, format);
    }
    SetTextColor(dc, ToColorRef(color));
    DrawTextA(dc, Control.Caption().c_str(), -1, &r, format);
    SelectObject(dc, old);
  }
};

class TButtonPeer : public TWinPeer {
public:
  using TWinPeer::TWinPeer;
  void Command(int code) override {
    if (code == BN_CLICKED) Control.Click();
  }
};

class TCheckBoxPeer : public TWinPeer {
public:
  TCheckBoxPeer(TCheckBox& box, HWND window) : TWinPeer(box, window), FBox(box) { Changed(TChange::Checked); }
  void Changed(TChange what) override {
    if (what == TChange::Checked) {
      SendMessageA(Window, BM_SETCHECK, FBox.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      return;
    }
    TWinPeer::Changed(what);
  }
  void Command(int code) override {
    if (code == BN_CLICKED) FBox.SetChecked(SendMessageA(Window, BM_GETCHECK, 0, 0) == BST_CHECKED);
  }

private:
  TCheckBox& FBox;
};

class TMemoPeer : public TWinPeer {
public:
  TMemoPeer(TMemo& memo, HWND window) : TWinPeer(memo, window), FMemo(memo) {
    SendMessageA(Window, EM_SETLIMITTEXT, 0, 0);  // no 32 K limit on what is appended
    Changed(TChange::Lines);
  }
  void Changed(TChange what) override {
    if (what == TChange::Lines) {
      std::string text;
      for (const std::string& line : FMemo.Lines()) text += line + "\r\n";
      SetWindowTextA(Window, text.c_str());
      FShown = FMemo.Lines().size();
      SendMessageA(Window, EM_LINESCROLL, 0, static_cast<LPARAM>(FShown));
      return;
    }
    if (what == TChange::LineAdded) {
      // Only the new line goes in, and the oldest comes out as the memo drops it: the text is
      // never rebuilt, however often the grabbers write.
      if (FShown >= TMemo::MaxLines && FShown > 0) {
        const LRESULT second = SendMessageA(Window, EM_LINEINDEX, 1, 0);
        SendMessageA(Window, EM_SETSEL, 0, second > 0 ? second : 0);
        SendMessageA(Window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        --FShown;
      }
      const std::string line = FMemo.Lines().empty() ? std::string() : FMemo.Lines().back() + "\r\n";
      const int end = GetWindowTextLengthA(Window);
      SendMessageA(Window, EM_SETSEL, end, end);
      SendMessageA(Window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
      ++FShown;
      return;
    }
    if (what == TChange::Text) return;
    TWinPeer::Changed(what);
  }

private:
  TMemo& FMemo;
  size_t FShown = 0;  // lines in the window
};

class TEditPeer : public TWinPeer {
public:
  using TWinPeer::TWinPeer;
  void Command(int code) override {
    if (code != EN_CHANGE) return;
    char buf[1024];
    GetWindowTextA(Window, buf, sizeof buf);
    if (auto* dir = dynamic_cast<TDirectoryEdit*>(&Control)) dir->SetText(buf);
    else Control.SetCaption(buf);
  }
};

class TBrowsePeer : public TWinPeer {
public:
  TBrowsePeer(TDirectoryEdit& edit, HWND window) : TWinPeer(edit, window), FEdit(edit) {}
  void Command(int code) override {
    if (code == BN_CLICKED) FEdit.Browse();
  }
  void Changed(TChange) override {}

private:
  TDirectoryEdit& FEdit;
};

class TDirectoryEditPeer : public TEditPeer {
public:
  TDirectoryEditPeer(TDirectoryEdit& edit, HWND window, HWND button)
      : TEditPeer(edit, window), FButton(edit, button) {}
  void Changed(TChange what) override {
    TEditPeer::Changed(what);
    const TRect& b = Control.Bounds();
    if (what == TChange::Bounds) {
      MoveWindow(Window, b.Left, b.Top, b.Width - 24, b.Height, TRUE);
      MoveWindow(FButton.Window, b.Left + b.Width - 22, b.Top, 22, b.Height, TRUE);
    }
    if (what == TChange::Visible) ShowWindow(FButton.Window, Control.Visible() ? SW_SHOW : SW_HIDE);
  }

private:
  TBrowsePeer FButton;
};

class TListPeer : public TWinPeer {
public:
  TListPeer(TCheckListBox& list, HWND window) : TWinPeer(list, window), FList(list) {
    Subclass();
    Changed(TChange::Items);
  }
  void Changed(TChange what) override {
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
    if (d.itemID == static_cast<UINT>(-1) || static_cast<int>(d.itemID) >= FList.Count()) return true;
    const bool selected = d.itemState & ODS_SELECTED;
    FillRect(d.hDC, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT box{d.rcItem.left + 1, d.rcItem.top, d.rcItem.left + 13, d.rcItem.top + 12};
    DrawFrameControl(d.hDC, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (FList.Checked(static_cast<int>(d.itemID)) ? DFCS_CHECKED : 0));
    RECT text = d.rcItem;
    text.left += 16;
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(d.hDC, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(d.hDC, FList.Item(static_cast<int>(d.itemID)).c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(d.hDC, old);
    return true;
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_LBUTTONDOWN && GET_X_LPARAM(lParam) < 14) {
      const LRESULT hit = SendMessageA(hwnd, LB_ITEMFROMPOINT, 0, lParam);
      const int index = LOWORD(hit);
      if (!HIWORD(hit) && index < FList.Count()) {
        FList.SetItemIndex(index);
        FList.ToggleChecked(index);
        return 0;
      }
    }
    if (msg == WM_CHAR && wParam == ' ' && FList.ItemIndex() >= 0) {
      FList.ToggleChecked(FList.ItemIndex());
      return 0;
    }
    return TWinPeer::Proc(hwnd, msg, wParam, lParam);
  }

private:
  TCheckListBox& FList;
};

class TTrackBarPeer : public TWinPeer {
public:
  TTrackBarPeer(TTrackBar& bar, HWND window) : TWinPeer(bar, window), FBar(bar) { Changed(TChange::Items); }
  void Changed(TChange what) override {
    if (what == TChange::Items || what == TChange::Position) {
      // One end at a time: TBM_SETRANGE packs both into 16-bit halves.
      SendMessageA(Window, TBM_SETRANGEMIN, FALSE, FBar.Min());
      SendMessageA(Window, TBM_SETRANGEMAX, TRUE, FBar.Max());
      SendMessageA(Window, TBM_SETPOS, TRUE, FBar.Position());
      return;
    }
    TWinPeer::Changed(what);
  }
  void Command(int) override { FBar.SetPosition(static_cast<int>(SendMessageA(Window, TBM_GETPOS, 0, 0))); }

private:
  TTrackBar& FBar;
};

class TGaugePeer : public TTextPeer {
public:
  TGaugePeer(TTextProgressBar& bar, HWND window) : TTextPeer(bar, window), FBar(bar) {}
  void Changed(TChange what) override {
    if (what == TChange::Position) {
      InvalidateRect(Window, nullptr, FALSE);
      return;
    }
    TTextPeer::Changed(what);
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      FillWith(dc, r, FBar.Color());
      RECT done = r;
      const int range = std::max(1, FBar.Max() - FBar.Min());
      done.right = r.left + (r.right - r.left) * (FBar.Position() - FBar.Min()) / range;
      FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ToColorRef(FBar.Font().Color));
      HGDIOBJ old = SelectObject(dc, Font ? Font : GetStockObject(DEFAULT_GUI_FONT));
      DrawTextA(dc, FBar.Text().c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old);
      EndPaint(hwnd, &ps);
      return 0;
    }
    return TTextPeer::Proc(hwnd, msg, wParam, lParam);
  }

private:
  TTextProgressBar& FBar;
};

class TImagePeer : public TWinPeer {
public:
  TImagePeer(TImage& image, HWND window) : TWinPeer(image, window), FImage(image) {}
  void Changed(TChange what) override {
    if (what == TChange::Picture) {
      InvalidateRect(Window, nullptr, FALSE);
      // Transparent labels above the picture show it through.
      if (TControl* parent = Control.Parent())
        for (TControl* sibling : parent->Children())
          if (sibling != &Control && sibling->Transparent() && sibling->Handle())
            InvalidateRect(static_cast<HWND>(sibling->Handle()), nullptr, FALSE);
      return;
    }
    TWinPeer::Changed(what);
    if (what == TChange::Bounds) FImage.Resized();
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_LBUTTONDBLCLK:
        FImage.DblClick();
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP: {
        const TMouseButton b = msg == WM_LBUTTONUP   ? TMouseButton::mbLeft
                               : msg == WM_RBUTTONUP ? TMouseButton::mbRight
                                                     : TMouseButton::mbMiddle;
        FImage.MouseUp(b, ShiftState(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
      }
      case WM_CONTEXTMENU:
        if (TPopupMenu* menu = MenuOf(Control)) {
          int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
          if (x == -1 && y == -1) {
            POINT p{0, 0};
            ClientToScreen(hwnd, &p);
            x = p.x;
            y = p.y;
          }
          RunPopupMenu(*menu, hwnd, x, y);
          return 0;
        }
        break;
      case WM_CHAR:
        if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
        break;
      default:
        break;
    }
    return TWinPeer::Proc(hwnd, msg, wParam, lParam);
  }
  void Paint(HDC dc) {
    RECT r;
    GetClientRect(Window, &r);
    const TBitmap& bmp = FImage.Rendered();
    const TRect d = FImage.DestRect();
    // Background around the picture only, so that it does not flicker.
    HRGN all = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    if (!bmp.Empty()) {
      HRGN pic = CreateRectRgn(d.Left, d.Top, d.Left + bmp.Width, d.Top + bmp.Height);
      CombineRgn(all, all, pic, RGN_DIFF);
      DeleteObject(pic);
    }
    HBRUSH brush = CreateSolidBrush(ToColorRef(EffectiveColor(Control)));
    FillRgn(dc, all, brush);
    DeleteObject(brush);
    DeleteObject(all);
    if (bmp.Empty()) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bmp.Width;
    bi.bmiHeader.biHeight = -bmp.Height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, d.Left, d.Top, static_cast<DWORD>(bmp.Width), static_cast<DWORD>(bmp.Height), 0, 0, 0,
                      static_cast<UINT>(bmp.Height), bmp.Pixels.data(), &bi, DIB_RGB_COLORS);
  }

private:
  TImage& FImage;
};

HWND Make(const char* cls, const std::string& text, DWORD style, DWORD ex, TControl& c, HWND parent) {
  const TRect& b = c.Bounds();
  if (c.Visible()) style |= WS_VISIBLE;
  if (!c.Enabled()) style |= WS_DISABLED;
  return CreateWindowExA(ex, cls, text.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, b.Left, b.Top, b.Width, b.Height,
                         parent, nullptr, ModuleInstance(), nullptr);
}

std::unique_ptr<TWinPeer> CreatePeer(TControl& c, HWND parent) {
  if (auto peer = CreateOwnFilePeer(c, parent)) return peer;
  if (auto* image = dynamic_cast<TImage*>(&c))
    return std::make_unique<TImagePeer>(*image, Make(kImageClass, "", 0, 0, c, parent));
  if (auto* gauge = dynamic_cast<TTextProgressBar*>(&c))
    return std::make_unique<TGaugePeer>(*gauge, Make(kGaugeClass, "", 0, 0, c, parent));
  if (auto* box = dynamic_cast<TCheckBox*>(&c))
    return std::make_unique<TCheckBoxPeer>(*box, Make("BUTTON", c.Caption(), BS_AUTOCHECKBOX | WS_TABSTOP, 0, c, parent));
  if (auto* button = dynamic_cast<TSpeedButton*>(&c)) {
    const char* glyph = button->Glyph == TSpeedButton::TGlyph::ArrowUp     ? "\x5E"
                        : button->Glyph == TSpeedButton::TGlyph::ArrowDown ? "v"
                        : button->Glyph == TSpeedButton::TGlyph::Question  ? "?"
                                                                           : "";
    return std::make_unique<TButtonPeer>(c, Make("BUTTON", glyph, BS_PUSHBUTTON | BS_FLAT, 0, c, parent));
  }
  if (dynamic_cast<TButton*>(&c))
    return std::make_unique<TButtonPeer>(c, Make("BUTTON", c.Caption(), BS_PUSHBUTTON | WS_TABSTOP, 0, c, parent));
  if (auto* memo = dynamic_cast<TMemo*>(&c)) {
    const DWORD scroll = memo->ScrollBars ? WS_VSCROLL | WS_HSCROLL : 0;
    return std::make_unique<TMemoPeer>(
        *memo, Make("EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | scroll, WS_EX_CLIENTEDGE, c, parent));
  }
  if (auto* dir = dynamic_cast<TDirectoryEdit*>(&c)) {
    HWND edit = Make("EDIT", c.Caption(), ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, c, parent);
    HWND button = Make("BUTTON", "...", BS_PUSHBUTTON, 0, c, parent);
    auto peer = std::make_unique<TDirectoryEditPeer>(*dir, edit, button);
    peer->Changed(TChange::Bounds);
    return peer;
  }
  if (dynamic_cast<TSpinEdit*>(&c))
    return std::make_unique<TEditPeer>(c, Make("EDIT", std::to_string(static_cast<TSpinEdit&>(c).Value()), ES_READONLY, WS_EX_CLIENTEDGE, c, parent));
  if (auto* list = dynamic_cast<TCheckListBox*>(&c))
    return std::make_unique<TListPeer>(
        *list, Make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, c, parent));
  if (auto* bar = dynamic_cast<TTrackBar*>(&c))
    return std::make_unique<TTrackBarPeer>(*bar, Make(TRACKBAR_CLASSA, "", TBS_HORZ | (bar->TickMarks ? TBS_AUTOTICKS : TBS_NOTICKS), 0, c, parent));
  if (dynamic_cast<TPanel*>(&c) || dynamic_cast<TGroupBox*>(&c))
    return std::make_unique<TContainerPeer>(c, Make(kContainerClass, c.Caption(), WS_CLIPCHILDREN, 0, c, parent));
  return std::make_unique<TTextPeer>(c, Make(kTextClass, c.Caption(), 0, 0, c, parent));
}

void RealizeChildren(TControl& control) {
  HWND parent = static_cast<HWND>(control.Handle());
  for (TControl* child : control.Children()) {
    if (!child->Peer()) {
      child->AttachPeer(CreatePeer(*child, parent));
      // A later control lies above the earlier ones, as the forms are laid out.
      SetWindowPos(static_cast<HWND>(child->Handle()), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    RealizeChildren(*child);
  }
}

}  // namespace

COLORREF ToColorRef(TColor color) {
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
  if (color == clNone || color == clDefault) return GetSysColor(COLOR_BTNFACE);
  return static_cast<COLORREF>(color & 0xFFFFFF);
}

HFONT CreateFontFor(const TFont& font) {
  int height = -font.Height;
  if (font.Height == 0) {
    HDC dc = GetDC(nullptr);
    height = -MulDiv(font.Size, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
  }
  return CreateFontA(height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, font.Underline, FALSE, font.Charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, font.Name.c_str());
}

HINSTANCE ModuleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ModuleInstance), &module);
  return module;
}

namespace {
bool classesRegistered = false;
}

void UnregisterClasses() {
  if (!classesRegistered) return;
  for (const char* name : {kFormClass, kContainerClass, kTextClass, kImageClass, kGaugeClass})
    UnregisterClassA(name, ModuleInstance());
  classesRegistered = false;
}

void RegisterClasses() {
  if (classesRegistered) return;
  classesRegistered = true;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  for (const char* name : {kFormClass, kContainerClass, kTextClass, kImageClass, kGaugeClass}) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
}

TWinPeer::TWinPeer(TControl& control, HWND window) : Control(control), Window(window) {
  SetPropA(Window, kPeerProp, this);
  ApplyFont();
}

TWinPeer::~TWinPeer() {
  if (!Window) return;
  RemovePropA(Window, kPeerProp);
  if (OldProc) SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldProc));
  DestroyWindow(Window);
  if (Font) DeleteObject(Font);
}

TWinPeer* TWinPeer::From(HWND window) { return window ? static_cast<TWinPeer*>(GetPropA(window, kPeerProp)) : nullptr; }

void TWinPeer::ApplyFont() {
  HFONT font = CreateFontFor(Control.Font());
  SendMessageA(Window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (Font) DeleteObject(Font);
  Font = font;
}

void TWinPeer::Subclass() {
  OldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
}

void TWinPeer::Changed(TChange what) {
  const TRect& b = Control.Bounds();
  switch (what) {
    case TChange::Bounds: MoveWindow(Window, b.Left, b.Top, b.Width, b.Height, TRUE); break;
    case TChange::Visible: ShowWindow(Window, Control.Visible() ? SW_SHOW : SW_HIDE); break;
    case TChange::Enabled: EnableWindow(Window, Control.Enabled()); break;
    case TChange::Text:
      SetWindowTextA(Window, Control.Caption().c_str());
      InvalidateRect(Window, nullptr, TRUE);
      break;
    case TChange::Font:
      ApplyFont();
      InvalidateRect(Window, nullptr, TRUE);
      break;
    default: InvalidateRect(Window, nullptr, TRUE); break;
  }
}

LRESULT TWinPeer::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (OldProc) return CallWindowProcA(OldProc, hwnd, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace sleevo::win32

namespace sleevo::backend {

void Realize(TForm& form) {
  using namespace win32;
  RegisterClasses();
  if (!form.Peer()) {
    const DWORD style = TFormPeer::Style(form);
    HWND h = CreateWindowExA(TFormPeer::ExStyle(form), kFormClass, form.Caption().c_str(), style, CW_USEDEFAULT,
                             CW_USEDEFAULT, form.ClientWidth(), form.ClientHeight(), nullptr, nullptr, ModuleInstance(),
                             nullptr);
    auto peer = std::make_unique<TFormPeer>(form, h);
    TFormPeer* raw = peer.get();
    form.AttachPeer(std::move(peer));
    raw->Place();
  } else {
    form.Peer()->Changed(TChange::Style);
  }
  RealizeChildren(form);
}

}  // namespace sleevo::backend
