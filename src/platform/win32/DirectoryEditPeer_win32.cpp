// A directory edit: an edit for the folder and a browse button beside it.
#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

// Width of the browse button. The edit leaves a 2 pixel gap before it.
const int kBrowseWidth = 22;

// The browse button, bound to the same TDirectoryEdit; a click on it calls Browse.
class TBrowsePeer : public TPartPeer {
public:
  TBrowsePeer(TDirectoryEdit& edit, HWND window) : TPartPeer(edit, window), FEdit(edit) {}
  void Command(int code) override {
    if (code == BN_CLICKED) FEdit.Browse();
  }

private:
  TDirectoryEdit& FEdit;
};

class TDirectoryEditPeer : public TWinPeer {
public:
  TDirectoryEditPeer(TDirectoryEdit& edit, HWND window, HWND button)
      : TWinPeer(edit, window), FEdit(edit), FButton(edit, button) {
    Changed(TChange::Bounds);
  }
  // The base handles the change for the edit window first. A bounds change then splits the
  // rectangle: with a width of 200, the edit gets 176 pixels and the button 22 pixels starting at
  // Left + 178. Visibility is also copied to the button.
  void Changed(TChange what) override {
    TWinPeer::Changed(what);
    const TRect& b = Control.Bounds();
    if (what == TChange::Bounds) {
      MoveWindow(Window, b.Left, b.Top, b.Width - kBrowseWidth - 2, b.Height, TRUE);
      MoveWindow(FButton.Window, b.Left + b.Width - kBrowseWidth, b.Top, kBrowseWidth, b.Height, TRUE);
    }
    if (what == TChange::Visible) ShowWindow(FButton.Window, Control.Visible() ? SW_SHOW : SW_HIDE);
  }
  void Command(int code) override {
    if (code != EN_CHANGE) return;
    // GetWindowTextA cuts the text to 1023 characters and ends it with a null, so the control
    // receives at most that much.
    char buf[1024];
    GetWindowTextA(Window, buf, sizeof buf);
    FEdit.SetText(buf);
  }

private:
  TDirectoryEdit& FEdit;
  TBrowsePeer FButton;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateDirectoryEditPeer(TDirectoryEdit& edit, HWND parent) {
  HWND text = CreateChildWindow("EDIT", edit.Caption(), ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, edit, parent);
  HWND button = CreateChildWindow("BUTTON", "...", BS_PUSHBUTTON, 0, edit, parent);
  return std::make_unique<TDirectoryEditPeer>(edit, text, button);
}

}  // namespace sleevo::win32
