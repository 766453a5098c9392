#include "platform/Form.h"

#include "platform/Backend.h"

namespace sleevo {

TForm::TForm(std::string name) : TControl(nullptr, std::move(name)) {
  TControl::SetVisible(false);
}

TForm::~TForm() = default;

void TForm::SetClientSize(int width, int height) { SetBounds(Bounds().Left, Bounds().Top, width, height); }

void TForm::SetVisible(bool visible) {
  const bool wasVisible = Visible();
  TControl::SetVisible(visible);
  if (visible && !wasVisible && OnShow) OnShow();
}

void TForm::Close() {
  if (OnClose) OnClose();
  if (FModal && FModalResult == mrNone) FModalResult = mrCancel;
  Hide();
}

int TForm::ShowModal() {
  FModal = true;
  FModalResult = mrNone;
  int result = mrCancel;
  try {
    result = backend::RunModal(*this);
  } catch (...) {
    FModal = false;
    Hide();
    throw;
  }
  FModal = false;
  Hide();
  return result;
}

void TForm::SetModalResult(int result) {
  FModalResult = result;
  if (FModal && result != mrNone) Close();
}

void TForm::KeyPress(char key) {
  if (OnKeyPress) OnKeyPress(key);
}

void TForm::SetMessageHandler(uint32_t message, TMessageHandler handler) { FHandlers[message] = std::move(handler); }

intptr_t TForm::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return backend::Send(*this, message, wParam, lParam);
}

intptr_t TForm::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto it = FHandlers.find(message);
  return it == FHandlers.end() ? 0 : it->second(wParam, lParam);
}

void TForm::Realize() { backend::Realize(*this); }

void TForm::Repaint() { backend::Repaint(*this); }

TForm* ParentForm(TControl* control) {
  while (control && control->Parent()) control = control->Parent();
  return dynamic_cast<TForm*>(control);
}

}  // namespace sleevo
