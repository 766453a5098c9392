/*
 * Menus own their items through unique_ptr, so the reference that Add returns stays valid as more
 * items are added. Each item keeps a reference to its menu and reports every check or visibility
 * change through the menu's OnChanged, which may be unset. Click runs the item's handler through
 * Application::Guarded.
 */
#include "platform/Menu.h"

#include "platform/Application.h"

namespace sleevo {

TMenuItem::TMenuItem(TPopupMenu& menu, std::string name, std::string caption)
    : FMenu(menu), FName(std::move(name)), FCaption(std::move(caption)) {}

void TMenuItem::Click() {
  if (!OnClick) return;
  // A copy: the command may end with the item freed (the player quit from inside it).
  const std::function<void()> command = OnClick;
  Application::Guarded(true, command);
}

void TMenuItem::SetChecked(bool checked) {
  FChecked = checked;
  if (FMenu.OnChanged) FMenu.OnChanged();
}

void TMenuItem::SetVisible(bool visible) {
  FVisible = visible;
  if (FMenu.OnChanged) FMenu.OnChanged();
}

TMenuItem& TPopupMenu::Add(const std::string& name, const std::string& caption, std::function<void()> onClick) {
  FItems.push_back(std::make_unique<TMenuItem>(*this, name, caption));
  FItems.back()->OnClick = std::move(onClick);
  return *FItems.back();
}

// Returns the first item with that name, so a later item with the same name is never found;
// nullptr when there is none.
TMenuItem* TPopupMenu::Find(const std::string& name) const {
  for (const auto& item : FItems)
    if (item->Name() == name) return item.get();
  return nullptr;
}

std::vector<std::string> TPopupMenu::VisibleCaptions() const {
  std::vector<std::string> out;
  // A visible separator contributes its "-" caption, so the list matches the menu's rows.
  for (const auto& item : FItems)
    if (item->Visible()) out.push_back(item->Caption());
  return out;
}

}  // namespace sleevo
