// What each backend (headless/, win32/) provides to the portable toolkit code. Not for use
// outside the platform layer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Form.h"
#include "platform/Services.h"

namespace sleevo::backend {

void Realize(TForm& form);
int RunModal(TForm& form);
intptr_t Send(TForm& form, uint32_t message, uintptr_t wParam, intptr_t lParam);
std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer& timer);
void Repaint(TForm& form);

}  // namespace sleevo::backend
