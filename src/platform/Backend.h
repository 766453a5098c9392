// What each backend (headless/, win32/) provides to the portable toolkit code. Not for use
// outside the platform layer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Form.h"
#include "platform/Services.h"

namespace sleevo::backend {

// One running modal loop of a form. The form may be freed while its loop runs (the host quits
// from inside it): the loop then returns without touching it.
struct TModalFrame {
  TForm* Form;
  bool Ended = false;     // ended from outside
  bool FormGone = false;  // the form was freed
};

void Realize(TForm& form);
// Runs the loop until the form closes, frame.Ended or frame.FormGone.
int RunModal(TForm& form, const TModalFrame& frame);
// Dismisses the message boxes of ours that are open (their calls then return).
void DismissMessageBoxes();
int MessageBoxDepth();
intptr_t Send(TForm& form, uint32_t message, uintptr_t wParam, intptr_t lParam);
std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer& timer);
void Repaint(TForm& form);

}  // namespace sleevo::backend
