/*
 * Behaviour of the plain controls: each setter keeps its value within the control's rules, tells
 * the peer through Changed and runs the control's event where it has one. Clicks and typing reach
 * the same methods that the program calls, so a user's action and a test's call produce the same
 * events. TButton's modal result travels up to its form, and the spin edit and track bar keep
 * their values inside their ranges whenever those ranges change.
 */
#include "platform/Controls.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/Form.h"
#include "platform/Services.h"

namespace sleevo {

void TButton::Click() {
  // OnClick runs before the modal result is set, so the handler still sees the form open.
  TControl::Click();
  if (ModalResult != mrNone)
    if (TForm* form = ParentForm(this)) form->SetModalResult(ModalResult);
}

void TCheckBox::SetChecked(bool checked) {
  if (FChecked == checked) return;
  FChecked = checked;
  Changed(TChange::Checked);
  if (OnClick) OnClick();
}

void TMemo::SetLines(std::vector<std::string> lines) {
  FLines = std::move(lines);
  Changed(TChange::Lines);
}

void TMemo::Add(const std::string& line) {
  FLines.push_back(line);
  if (FLines.size() > MaxLines) FLines.erase(FLines.begin(), FLines.begin() + (FLines.size() - MaxLines));
  Changed(TChange::LineAdded);
}

void TMemo::Clear() {
  FLines.clear();
  Changed(TChange::Lines);
}

void TSpinEdit::SetRange(int minValue, int maxValue, int increment) {
  FMin = minValue;
  FMax = maxValue;
  FIncrement = increment;
  // Clamps the current value to the new range, which may run OnChange.
  SetValue(FValue);
}

void TSpinEdit::SetValue(int value) {
  // A range of 0..0 means no limits, so that range never pins the value to 0.
  if (FMin != 0 || FMax != 0) {
    if (value < FMin) value = FMin;
    if (value > FMax) value = FMax;
  }
  if (FValue == value) return;
  FValue = value;
  Changed(TChange::Position);
  if (OnChange) OnChange();
}

void TSpinEdit::StepUp() {
  // Saturates instead of overflowing: with the value at INT_MAX - 1 and an increment of 5, the
  // result is INT_MAX.
  SetValue(FValue > INT_MAX - FIncrement ? INT_MAX : FValue + FIncrement);
}

void TSpinEdit::StepDown() {
  SetValue(FValue < INT_MIN + FIncrement ? INT_MIN : FValue - FIncrement);
}

void TSpinEdit::TypeText(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size() || text[i] < '0' || text[i] > '9') return;
  // Digits beyond what an int holds pin the number at the limit instead of wrapping.
  long long n = 0;
  // Parsing stops at the first non-digit, so "12abc" gives 12. The cap of 2^32 lies beyond both
  // int limits: "-99999999999" becomes -4294967296, then clamps to INT_MIN, and SetValue's range
  // applies after that.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    n = std::min<long long>(n * 10 + (text[i] - '0'), 1LL << 32);
  if (negative) n = -n;
  SetValue(static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX)));
  // What the user sees must be the value, also when the limits changed the number typed.
  Changed(TChange::Position);
}

void TTrackBar::SetRange(int minValue, int maxValue) {
  FMin = minValue;
  FMax = maxValue;
  // Re-clamps the position first and may run OnChange. Items then makes the peer take the new
  // range.
  SetPosition(FPosition);
  Changed(TChange::Items);
}

void TTrackBar::SetPosition(int position) {
  if (position < FMin) position = FMin;
  // When Min is above Max, this check runs last and the position ends at Max.
  if (position > FMax) position = FMax;
  if (FPosition == position) return;
  FPosition = position;
  Changed(TChange::Position);
  if (OnChange) OnChange();
}

int TCheckListBox::IndexOf(const std::string& text) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Text == text) return static_cast<int>(i);
  return -1;
}

void TCheckListBox::Add(const std::string& text, bool checked) {
  FItems.push_back({text, checked});
  Changed(TChange::Items);
}

void TCheckListBox::Clear() {
  FItems.clear();
  FItemIndex = -1;
  Changed(TChange::Items);
}

void TCheckListBox::SetChecked(int index, bool checked) {
  // at() throws std::out_of_range for a bad index, and the same holds in the other index-taking
  // methods.
  FItems.at(index).Checked = checked;
  Changed(TChange::Items);
}

void TCheckListBox::ToggleChecked(int index) {
  FItems.at(index).Checked = !FItems.at(index).Checked;
  Changed(TChange::Items);
  if (OnClickCheck) OnClickCheck(index);
}

void TCheckListBox::Exchange(int a, int b) {
  std::swap(FItems.at(a), FItems.at(b));
  // The selection follows the item it was on, not the slot.
  if (FItemIndex == a) FItemIndex = b;
  else if (FItemIndex == b) FItemIndex = a;
  Changed(TChange::Items);
}

void TCheckListBox::SetItemIndex(int index) {
  // Any index out of range, high or low, becomes -1, which means no selection.
  if (index < -1 || index >= Count()) index = -1;
  if (FItemIndex == index) return;
  FItemIndex = index;
  Changed(TChange::ItemIndex);
}

void TDirectoryEdit::Browse() {
  std::string folder = Text();
  // The dialog starts at the current text, and the text changes only when SelectDirectory returns
  // true.
  if (SelectDirectory(DialogTitle, folder)) SetText(folder);
}

void TLinkLabel::Click() {
  FVisited = true;
  // The visited state goes to the peer as a Font change.
  Changed(TChange::Font);
  if (OnLinkClick) OnLinkClick();
  // OnLinkClick runs before the plain OnClick.
  TControl::Click();
}

void TTextProgressBar::SetPosition(int position) {
  if (position < FMin || position > FMax || position == FPosition) return;
  FPosition = position;
  Changed(TChange::Position);
}

void TTextProgressBar::SetPrefix(const std::string& prefix) {
  if (FPrefix == prefix) return;
  FPrefix = prefix;
  Changed(TChange::Text);
}

void TTextProgressBar::SetShowPosition(bool show) {
  if (FShowPosition == show) return;
  FShowPosition = show;
  Changed(TChange::Text);
}

std::string TTextProgressBar::Text() const {
  if (!FShowPosition) return FPrefix;
  // A prefix of "Saving " at position 40 gives "Saving 40%".
  return FPrefix + std::to_string(FPosition) + "%";
}

}  // namespace sleevo
