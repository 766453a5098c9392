// A spin edit: an edit for typing and an up-down control beside it for the arrows. The up-down
// sits at its middle position; each arrow moves it one step off, which we read, turn into the
// control's StepUp or StepDown, and undo.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

const int kArrowsWidth = 16;

class TSpinArrowsPeer : public TPartPeer {
public:
  TSpinArrowsPeer(TSpinEdit& spin, HWND window) : TPartPeer(spin, window), FSpin(spin) {
    SendMessageA(Window, UDM_SETRANGE32, 0, 2);
    SendMessageA(Window, UDM_SETPOS32, 0, 1);
  }
  // The container hands on the up-down's scroll notifications.
  void Command(int code) override {
    if (code != SB_THUMBPOSITION) return;
    const LRESULT position = SendMessageA(Window, UDM_GETPOS32, 0, 0);
    SendMessageA(Window, UDM_SETPOS32, 0, 1);
    if (position > 1) FSpin.StepUp();
    else if (position < 1) FSpin.StepDown();
  }

private:
  TSpinEdit& FSpin;
};

class TSpinEditPeer : public TWinPeer {
public:
  TSpinEditPeer(TSpinEdit& spin, HWND edit, HWND arrows) : TWinPeer(spin, edit), FSpin(spin), FArrows(spin, arrows) {
    Place();
  }
  void Changed(TChange what) override {
    switch (what) {
      case TChange::Position: ShowValue(); return;
      case TChange::Text: return;  // the text is the value
      case TChange::Bounds: Place(); return;
      case TChange::Visible:
        ShowWindow(FArrows.Window, Control.Visible() ? SW_SHOW : SW_HIDE);
        break;
      case TChange::Enabled: EnableWindow(FArrows.Window, Control.Enabled()); break;
      default: break;
    }
    TWinPeer::Changed(what);
  }
  void Command(int code) override {
    if (code != EN_CHANGE || FShowing) return;
    char buf[64] = {};
    GetWindowTextA(Window, buf, sizeof buf);
    FSpin.TypeText(buf);
  }

private:
  void Place() {
    const TRect& b = Control.Bounds();
    MoveWindow(Window, b.Left, b.Top, b.Width - kArrowsWidth, b.Height, TRUE);
    MoveWindow(FArrows.Window, b.Left + b.Width - kArrowsWidth, b.Top, kArrowsWidth, b.Height, TRUE);
  }
  // The value in the edit; left alone while it already reads so, so that typing keeps its caret.
  void ShowValue() {
    const std::string text = std::to_string(FSpin.Value());
    char buf[64] = {};
    GetWindowTextA(Window, buf, sizeof buf);
    if (text == buf) return;
    FShowing = true;
    SetWindowTextA(Window, text.c_str());
    SendMessageA(Window, EM_SETSEL, text.size(), text.size());
    FShowing = false;
  }

  TSpinEdit& FSpin;
  TSpinArrowsPeer FArrows;
  bool FShowing = false;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateSpinEditPeer(TSpinEdit& spin, HWND parent) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);
  const DWORD typing = spin.ReadOnly ? ES_READONLY : 0;
  HWND edit = CreateChildWindow("EDIT", std::to_string(spin.Value()), ES_AUTOHSCROLL | WS_TABSTOP | typing,
                                WS_EX_CLIENTEDGE, spin, parent);
  HWND arrows = CreateChildWindow(UPDOWN_CLASSA, "", UDS_ARROWKEYS, 0, spin, parent);
  return std::make_unique<TSpinEditPeer>(spin, edit, arrows);
}

}  // namespace sleevo::win32
