// Popup menus: items with captions, check marks and radio marks, separators and handlers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sleevo {

class TPopupMenu;

class TMenuItem {
public:
  TMenuItem(TPopupMenu& menu, std::string name, std::string caption);
  const std::string& Name() const { return FName; }
  const std::string& Caption() const { return FCaption; }
  bool IsSeparator() const { return FCaption == "-"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool checked);
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  bool RadioItem = false;
  std::function<void()> OnClick;
  // The user's command: an error in it is reported, not thrown.
  void Click();

private:
  TPopupMenu& FMenu;
  std::string FName, FCaption;
  bool FChecked = false;
  bool FVisible = true;
};

class TPopupMenu {
public:
  explicit TPopupMenu(std::string name) : FName(std::move(name)) {}
  const std::string& Name() const { return FName; }
  // Adds an item at the end; "-" as caption makes a separator.
  TMenuItem& Add(const std::string& name, const std::string& caption, std::function<void()> onClick = {});
  const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return FItems; }
  TMenuItem* Find(const std::string& name) const;
  // The visible items' captions in order, as the user sees the menu.
  std::vector<std::string> VisibleCaptions() const;
  // Set by the backend: called when an item's state changes.
  std::function<void()> OnChanged;

private:
  friend class TMenuItem;
  std::string FName;
  std::vector<std::unique_ptr<TMenuItem>> FItems;
};

}  // namespace sleevo
