#include "platform/Control.h"

#include <algorithm>

#include "platform/Menu.h"

namespace sleevo {

TControl::TControl(TControl* parent, std::string name) : FName(std::move(name)), FParent(parent) {
  if (FParent) FParent->FChildren.push_back(this);
}

TControl::~TControl() {
  FPeer.reset();
  for (TControl* child : FChildren) child->FParent = nullptr;
  if (FParent) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  const TRect r{left, top, width, height};
  if (r == FBounds) return;
  FBounds = r;
  Changed(TChange::Bounds);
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
