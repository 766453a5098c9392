// A check box: the system's, its check mark kept as the control's.
#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

class TCheckBoxPeer : public TWinPeer {
public:
  // The system box starts with the control's check state; later changes to Checked are copied the
  // same way.
  TCheckBoxPeer(TCheckBox& box, HWND window) : TWinPeer(box, window), FBox(box) { Changed(TChange::Checked); }
  void Changed(TChange what) override {
    if (what == TChange::Checked) {
      SendMessageA(Window, BM_SETCHECK, FBox.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      return;
    }
    TWinPeer::Changed(what);
  }
  void Command(int code) override {
    // BS_AUTOCHECKBOX has already toggled the mark when BN_CLICKED arrives, so the control takes
    // its new state from the window.
    if (code == BN_CLICKED) FBox.SetChecked(SendMessageA(Window, BM_GETCHECK, 0, 0) == BST_CHECKED);
  }

private:
  TCheckBox& FBox;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateCheckBoxPeer(TCheckBox& box, HWND parent) {
  return std::make_unique<TCheckBoxPeer>(
      box, CreateChildWindow("BUTTON", box.Caption(), BS_AUTOCHECKBOX | WS_TABSTOP, 0, box, parent));
}

}  // namespace sleevo::win32
