/*
 * Keeps a timer's interval and enabled state and passes each real change to a peer from the
 * backend, which may be none. Ticks run OnTimer through Application::Guarded, and only while the
 * timer is enabled.
 */
#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/Services.h"

namespace sleevo {

TTimer::TTimer() { FPeer = backend::CreateTimerPeer(*this); }

TTimer::~TTimer() = default;

void TTimer::Tick() {
  if (FEnabled && OnTimer) Application::Guarded(false, [this] { OnTimer(); });
}

void TTimer::SetInterval(unsigned ms) {
  if (FInterval == ms) return;
  FInterval = ms;
  if (FPeer) FPeer->Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (FEnabled == enabled) return;
  FEnabled = enabled;
  if (FPeer) FPeer->Update();
}

}  // namespace sleevo
