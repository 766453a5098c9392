/*
 * Forms show themselves plainly or modally and route window messages to their handlers. ShowModal
 * records a frame in a static list, innermost last, and runs the backend's loop over it. The
 * form's destructor and EndModalLoops mark frames in that list, so ShowModal can tell, once the
 * loop returns, whether its form is gone or the loop was ended from outside. Application's error
 * reporting turns any exception into a message for OnError.
 */
#include "platform/Form.h"

#include "platform/Backend.h"

#include <vector>

#include "platform/Application.h"

namespace sleevo {

TForm::TForm(std::string name) : TControl(nullptr, std::move(name)) {
  // The base setter hides the form without running OnShow.
  TControl::SetVisible(false);
}

namespace {

std::vector<backend::TModalFrame*>& ModalFrames() {
  static std::vector<backend::TModalFrame*> frames;
  return frames;
}

}  // namespace

TForm::~TForm() {
  for (backend::TModalFrame* f : ModalFrames())
    if (f->Form == this) f->FormGone = true;
}

void TForm::SetClientSize(int width, int height) { SetBounds(Bounds().Left, Bounds().Top, width, height); }

void TForm::SetVisible(bool visible) {
  const bool wasVisible = Visible();
  TControl::SetVisible(visible);
  if (visible && !wasVisible && OnShow) OnShow();
}

void TForm::Close() {
  if (OnClose) OnClose();
  // A modal form closed without a result reports mrCancel.
  if (FModal && FModalResult == mrNone) FModalResult = mrCancel;
  Hide();
}

int TForm::ShowModal() {
  backend::TModalFrame frame{this};
  ModalFrames().push_back(&frame);
  struct Pop {
    backend::TModalFrame* f;
    // Removes the frame on every exit from ShowModal, exceptions included.
    ~Pop() { std::erase(ModalFrames(), f); }
  } pop{&frame};
  FModal = true;
  FModalResult = mrNone;
  int result = mrCancel;
  try {
    result = backend::RunModal(*this, frame);
  } catch (...) {
    if (!frame.FormGone) {
      FModal = false;
      Hide();
    }
    throw;
  }
  if (frame.FormGone) return mrCancel;  // this is gone
  FModal = false;
  Hide();
  // A loop ended by EndModalLoops reports mrCancel, whatever result the form held.
  return frame.Ended ? mrCancel : result;
}

void TForm::SetModalResult(int result) {
  FModalResult = result;
  // On a modal form a real result closes it, which ends RunModal's loop.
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
  if (it == FHandlers.end()) return 0;
  // A handler's error ends with the handler, whichever thread sent the message.
  intptr_t result = 0;
  Application::Guarded(false, [&] { result = it->second(wParam, lParam); });
  return result;
}

void TForm::Realize() { backend::Realize(*this); }

void TForm::Repaint() { backend::Repaint(*this); }

namespace Application {

std::function<void(const std::string&, bool)> OnError;

void ReportException(std::exception_ptr error, bool userCommand) noexcept {
  std::string message = "Unknown error";
  try {
    // A std::exception gives its what() text, and anything else keeps "Unknown error".
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  try {
    // The function is noexcept, so an error thrown by OnError itself is dropped.
    if (OnError) OnError(message, userCommand);
  } catch (...) {
  }
}

// Counts open modal forms plus open message boxes.
int ModalDepth() { return static_cast<int>(ModalFrames().size()) + backend::MessageBoxDepth(); }

void EndModalLoops() {
  backend::DismissMessageBoxes();
  // A copy: closing a form may run handlers.
  const std::vector<backend::TModalFrame*> frames = ModalFrames();
  for (backend::TModalFrame* f : frames) {
    // Ended is marked before the result is set, so ShowModal returns mrCancel even when the form's
    // handlers choose another result.
    f->Ended = true;
    if (!f->FormGone) Guarded(false, [f] { f->Form->SetModalResult(mrCancel); });
  }
}

}  // namespace Application

TForm* ParentForm(TControl* control) {
  while (control && control->Parent()) control = control->Parent();
  return dynamic_cast<TForm*>(control);
}

}  // namespace sleevo
