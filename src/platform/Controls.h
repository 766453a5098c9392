// The plain controls the plug-in's windows are made of.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Control.h"

namespace sleevo {

class TLabel : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  bool AutoSize = false;
};

// A label drawn twice: the shadow one pixel down and right, then the text.
class TShadowLabel : public TLabel {
public:
  using TLabel::TLabel;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  TColor ShadowColor = clGreen;
};

class TStaticText : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
};

class TGroupBox : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
};

class TPanel : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  bool Bevel = true;
  bool AlignLeft = false;  // caption alignment: left instead of centred
};


class TButton : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  int ModalResult = mrNone;
  void Click() override;
};

class TSpeedButton : public TButton {
public:
  // The pictured glyphs (TurnLeft and on) are drawn as small pictures, the others as a character.
  enum class TGlyph : uint8_t { None, ArrowUp, ArrowDown, Question, TurnLeft, TurnRight, Reset };
  using TButton::TButton;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  bool Flat = true;
  TGlyph Glyph = TGlyph::None;
  std::string Hint;  // shown as a tooltip while the pointer rests on the button
  bool Pictured() const { return Glyph >= TGlyph::TurnLeft; }
};

class TCheckBox : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  bool Checked() const { return FChecked; }
  // A change of state runs OnClick, whether the user or the program made it.
  void SetChecked(bool checked);
  // What a click of the user does: toggles the state.
  void Click() override { SetChecked(!FChecked); }

private:
  bool FChecked = false;
};

class TMemo : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  const std::vector<std::string>& Lines() const { return FLines; }
  void SetLines(std::vector<std::string> lines);
  // Appends a line; past MaxLines the oldest lines go, so a log that is written at all times
  // stays bounded.
  void Add(const std::string& line);
  static constexpr size_t MaxLines = 2000;
  void Clear();
  bool ScrollBars = false;

private:
  std::vector<std::string> FLines;
};

// A number kept within MinValue..MaxValue whatever is put into it, with up and down arrows that
// step by Increment. Every change of the value, by the program or the user, runs OnChange.
class TSpinEdit : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  void SetRange(int minValue, int maxValue, int increment);
  // Lowering the maximum below the value lowers the value with it.
  void SetMaxValue(int maxValue) { SetRange(FMin, maxValue, FIncrement); }
  int Value() const { return FValue; }
  void SetValue(int value);
  int MinValue() const { return FMin; }
  int MaxValue() const { return FMax; }
  int Increment() const { return FIncrement; }
  // The user's arrows.
  void StepUp();
  void StepDown();
  // The user typed: a decimal number (sign allowed) becomes the value, limited as above; text
  // that is no number yet (empty, a lone sign) leaves the value alone.
  void TypeText(const std::string& text);
  bool ReadOnly = false;  // typing disabled; the arrows still work
  std::function<void()> OnChange;

private:
  int FValue = 0;
  int FMin = 0;
  int FMax = 0;  // both 0: no limits
  int FIncrement = 1;
};

// A slider over Min..Max; the range may be negative.
class TTrackBar : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  bool TickMarks = true;
  void SetRange(int minValue, int maxValue);
  int Position() const { return FPosition; }
  void SetPosition(int position);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  std::function<void()> OnChange;

private:
  int FPosition = 0, FMin = 0, FMax = 10;
};

// A list with a check mark per item; exchanging two items moves their check marks with them.
class TCheckListBox : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Item(int index) const { return FItems.at(index).Text; }
  int IndexOf(const std::string& text) const;
  void Add(const std::string& text, bool checked = false);
  void Clear();
  bool Checked(int index) const { return FItems.at(index).Checked; }
  // The program's change of a check mark: no event.
  void SetChecked(int index, bool checked);
  // The user's toggle of a check mark: runs OnClickCheck with the index.
  void ToggleChecked(int index);
  void Exchange(int a, int b);
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  int ItemHeight = 13;
  std::function<void(int)> OnClickCheck;

private:
  struct Item_ {
    std::string Text;
    bool Checked = false;
  };
  std::vector<Item_> FItems;
  int FItemIndex = -1;
};

// An edit with a browse button that opens the system's folder dialog.
class TDirectoryEdit : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  std::string DialogTitle;
  // What the browse button does; the chosen folder replaces the text.
  void Browse();
};

class TLinkLabel : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  TColor HotColor = clRed;
  TColor VisitedColor = clPurple;
  bool Visited() const { return FVisited; }
  std::function<void()> OnLinkClick;
  void Click() override;

private:
  bool FVisited = false;
};

// A progress bar that writes one centred text over itself: the prefix alone, or the prefix,
// the position and "%".
class TTextProgressBar : public TControl {
public:
  using TControl::TControl;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  // A position outside Min..Max is ignored; the bar keeps its last value.
  void SetPosition(int position);
  const std::string& Prefix() const { return FPrefix; }
  void SetPrefix(const std::string& prefix);
  bool ShowPosition() const { return FShowPosition; }
  void SetShowPosition(bool show);
  std::string Text() const;

private:
  int FMin = 0, FMax = 100, FPosition = 0;
  std::string FPrefix;
  bool FShowPosition = false;
};

}  // namespace sleevo
