// The peer each kind of control asks for, and the realizing of a form's windows.
#include <windows.h>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/RotateImage.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

// Each Visit stores the peer for the visited kind in Peer. Every child peer is created under
// FParent.
class TPeerMaker final : public TControlVisitor {
public:
  explicit TPeerMaker(HWND parent) : FParent(parent) {}
  std::unique_ptr<TWinPeer> Peer;

  // A form is always top-level, so the parent is not used.
  void Visit(TForm& form) override { Peer = CreateFormPeer(form); }
  void Visit(TLabel& label) override { Peer = CreateLabelPeer(label, FParent); }
  void Visit(TShadowLabel& label) override { Peer = CreateShadowLabelPeer(label, FParent); }
  void Visit(TStaticText& text) override { Peer = CreateStaticTextPeer(text, FParent); }
  void Visit(TLinkLabel& link) override { Peer = CreateLinkLabelPeer(link, FParent); }
  void Visit(TGroupBox& group) override { Peer = CreateGroupBoxPeer(group, FParent); }
  void Visit(TPanel& panel) override { Peer = CreatePanelPeer(panel, FParent); }
  void Visit(TButton& button) override { Peer = CreateButtonPeer(button, FParent); }
  void Visit(TSpeedButton& button) override {
    Peer = button.Pictured() ? CreatePicturedButtonPeer(button, FParent) : CreateSpeedButtonPeer(button, FParent);
  }
  void Visit(TCheckBox& box) override { Peer = CreateCheckBoxPeer(box, FParent); }
  void Visit(TMemo& memo) override { Peer = CreateMemoPeer(memo, FParent); }
  void Visit(TSpinEdit& spin) override { Peer = CreateSpinEditPeer(spin, FParent); }
  void Visit(TTrackBar& bar) override { Peer = CreateTrackBarPeer(bar, FParent); }
  void Visit(TCheckListBox& list) override { Peer = CreateCheckListBoxPeer(list, FParent); }
  void Visit(TDirectoryEdit& edit) override { Peer = CreateDirectoryEditPeer(edit, FParent); }
  void Visit(TTextProgressBar& bar) override { Peer = CreateGaugePeer(bar, FParent); }
  void Visit(TImage& image) override { Peer = CreateImagePeer(image, FParent); }
  void Visit(TRotateImage& image) override { Peer = CreateRotateImagePeer(image, FParent); }

private:
  HWND FParent;
};

// Peer stays empty unless Accept calls one of the Visit overloads, and then null is returned.
std::unique_ptr<TWinPeer> CreatePeer(TControl& control, HWND parent) {
  TPeerMaker maker(parent);
  control.Accept(maker);
  return std::move(maker.Peer);
}

// The walk is depth first. A child that already has a peer is kept, but its own children are still
// checked, so controls added later under a realized parent also get windows.
void RealizeChildren(TControl& control) {
  HWND parent = static_cast<HWND>(control.Handle());
  for (TControl* child : control.Children()) {
    if (!child->Peer()) {
      // The new window is placed on top at once, so siblings end up stacked in the order of
      // Children.
      child->AttachPeer(CreatePeer(*child, parent));
      // A later control lies above the earlier ones, as the forms are laid out.
      SetWindowPos(static_cast<HWND>(child->Handle()), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The recursion runs after the attach, so this child's handle serves as the parent for its own
    // children.
    RealizeChildren(*child);
  }
}

}  // namespace

}  // namespace sleevo::win32

namespace sleevo::backend {

void Realize(TForm& form) {
  using namespace win32;
  // Classes are registered before any window of them is created.
  RegisterClasses();
  if (!form.Peer()) {
    form.AttachPeer(CreatePeer(form, nullptr));
    // Placed once attached, as the form's handle may be asked for while the window moves.
    form.Peer()->Changed(TChange::Bounds);
  } else {
    // A form that already has a window gets its extended style and topmost flag applied again.
    form.Peer()->Changed(TChange::Style);
  }
  // Children are realized on every call, so controls added since the last call also get windows.
  RealizeChildren(form);
}

}  // namespace sleevo::backend
