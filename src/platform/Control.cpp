/*
 * Keeps each control's link to its parent, the peer and the layout by anchors in step.
 * Constructing a control with a parent adds it to that parent's children, and destroying it takes
 * it out again and leaves its own children without a parent. Every setter stores the value and
 * then tells the peer what changed. A new size makes each child move or stretch by its anchors,
 * and each child passes its own change on to its children in turn.
 */
#include "platform/Control.h"

#include <algorithm>

#include "platform/Menu.h"

namespace sleevo {

TControl::TControl(TControl* parent, std::string name) : FName(std::move(name)), FParent(parent) {
  if (FParent) FParent->FChildren.push_back(this);
}

TControl::~TControl() {
  // The peer goes first, while the control's fields are still whole.
  FPeer.reset();
  // Children outlive the parent as orphans, so a child destroyed later does not reach into the
  // parent's child list after that list is gone.
  for (TControl* child : FChildren) child->FParent = nullptr;
  if (FParent) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  const TRect r{left, top, width, height};
  if (r == FBounds) return;
  // Only size changes move children; a move of the parent alone gives dw = dh = 0.
  const int dw = width - FBounds.Width, dh = height - FBounds.Height;
  // A control laid out before it had a size has nothing to keep its distances to.
  const bool laidOut = FBounds.Width > 0 && FBounds.Height > 0;
  FBounds = r;
  Changed(TChange::Bounds);
  BoundsChanged();
  // The loop walks a copy, so a child that is added or removed while the children follow leaves
  // the loop intact.
  if (laidOut && (dw != 0 || dh != 0))
    for (TControl* child : std::vector<TControl*>(FChildren)) child->FollowParent(dw, dh);
}

void TControl::FollowParent(int dw, int dh) {
  // Anchored to both sides: stretch; to the far side only: move; to neither: keep centred.
  TRect b = FBounds;
  const bool left = FAnchors & akLeft, right = FAnchors & akRight;
  if (left && right) b.Width += dw;
  else if (right) b.Left += dw;
  else if (!left) b.Left += dw / 2;
  const bool top = FAnchors & akTop, bottom = FAnchors & akBottom;
  if (top && bottom) b.Height += dh;
  else if (bottom) b.Top += dh;
  else if (!top) b.Top += dh / 2;
  // Running SetBounds on the child passes its own change on to its grandchildren. A child squeezed
  // below zero is pinned at 0, which also stops its own children from following later.
  SetBounds(b.Left, b.Top, std::max(0, b.Width), std::max(0, b.Height));
}

void TControl::SetVisible(bool visible) {
  if (FVisible == visible) return;
  FVisible = visible;
  Changed(TChange::Visible);
}

void TControl::SetEnabled(bool enabled) {
  if (FEnabled == enabled) return;
  FEnabled = enabled;
  Changed(TChange::Enabled);
}

void TControl::SetCaption(const std::string& caption) {
  if (FCaption == caption) return;
  FCaption = caption;
  Changed(TChange::Text);
}

void TControl::SetFont(const TFont& font) {
  FFont = font;
  Changed(TChange::Font);
}

void TControl::SetFontColor(TColor color) {
  FFont.Color = color;
  Changed(TChange::Font);
}

void TControl::SetColor(TColor color) {
  FColor = color;
  Changed(TChange::Color);
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  FPopupMenu = menu;
  Changed(TChange::Menu);
}

void TControl::Click() {
  if (OnClick) OnClick();
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick();
}

}  // namespace sleevo
