// A form: a top-level window that owns its controls, shows itself plainly or modally and
// receives window messages, synchronously from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/Control.h"

namespace sleevo {

enum class TBorderStyle : uint8_t { bsNone, bsSizeable, bsDialog, bsToolWindow };

class TForm : public TControl {
public:
  explicit TForm(std::string name);
  ~TForm() override;
  void Accept(TControlVisitor& visitor) override { visitor.Visit(*this); }

  // Bounds of a form are its position and its client size.
  void SetClientSize(int width, int height);
  int ClientWidth() const { return Bounds().Width; }
  int ClientHeight() const { return Bounds().Height; }

  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  bool StayOnTop = false;
  bool ToolWindow = false;      // no taskbar button
  bool CenterOnScreen = false;

  // Becoming visible runs OnShow.
  void SetVisible(bool visible) override;
  // Runs OnClose, then hides (forms are hidden, never destroyed, by closing).
  void Close();
  // Shows the form modally and returns the modal result once a button or Close ended it.
  int ShowModal();
  bool Modal() const { return FModal; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int result);

  std::function<void()> OnShow;
  std::function<void()> OnClose;
  std::function<void(char& key)> OnKeyPress;
  void KeyPress(char key);

  // Window messages. Send delivers synchronously from any thread: on the GUI thread it
  // dispatches at once, from another thread it waits until the GUI thread has handled it.
  using TMessageHandler = std::function<intptr_t(uintptr_t wParam, intptr_t lParam)>;
  void SetMessageHandler(uint32_t message, TMessageHandler handler);
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool HasMessageHandler(uint32_t message) const { return FHandlers.count(message) != 0; }
  // On the GUI thread: runs the handler, 0 when there is none.
  intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Creates the native peers of the form and its controls (nothing in the headless build).
  // Concrete forms call it once their controls exist.
  void Realize();
  void Repaint();

private:
  std::map<uint32_t, TMessageHandler> FHandlers;
  bool FModal = false;
  int FModalResult = 0;
};

// The form a control belongs to, or null.
TForm* ParentForm(TControl* control);

}  // namespace sleevo
