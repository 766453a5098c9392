// One method per kind of control. Code that treats the kinds differently (the Win32 backend's
// choice of a peer) is told the kind by the control instead of guessing it, and a kind that a
// visitor does not handle stops the build there rather than failing at run time.
#pragma once

namespace sleevo {

class TForm;
class TLabel;
class TShadowLabel;
class TStaticText;
class TLinkLabel;
class TGroupBox;
class TPanel;
class TButton;
class TSpeedButton;
class TCheckBox;
class TMemo;
class TSpinEdit;
class TTrackBar;
class TCheckListBox;
class TDirectoryEdit;
class TTextProgressBar;
class TImage;
class TRotateImage;

class TControlVisitor {
public:
  virtual void Visit(TForm& form) = 0;
  virtual void Visit(TLabel& label) = 0;
  virtual void Visit(TShadowLabel& label) = 0;
  virtual void Visit(TStaticText& text) = 0;
  virtual void Visit(TLinkLabel& link) = 0;
  virtual void Visit(TGroupBox& group) = 0;
  virtual void Visit(TPanel& panel) = 0;
  virtual void Visit(TButton& button) = 0;
  virtual void Visit(TSpeedButton& button) = 0;
  virtual void Visit(TCheckBox& box) = 0;
  virtual void Visit(TMemo& memo) = 0;
  virtual void Visit(TSpinEdit& spin) = 0;
  virtual void Visit(TTrackBar& bar) = 0;
  virtual void Visit(TCheckListBox& list) = 0;
  virtual void Visit(TDirectoryEdit& edit) = 0;
  virtual void Visit(TTextProgressBar& bar) = 0;
  virtual void Visit(TImage& image) = 0;
  virtual void Visit(TRotateImage& image) = 0;

protected:
  ~TControlVisitor() = default;
};

}  // namespace sleevo
