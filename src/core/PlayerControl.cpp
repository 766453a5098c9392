#include "core/PlayerControl.h"

#include "support/wa_ipc.h"

namespace sleevo {

int32_t THostPlayerControl::PlaybackPosition() {
  return static_cast<int32_t>(FHost.SendToHost(wa::kWmUser, 0, wa::kIpcPlaybackPosition));
}

void THostPlayerControl::StopPlayback() { FHost.SendToHost(wa::kWmCommand, wa::kCmdStop, 0); }

void THostPlayerControl::StartPlayback() { FHost.SendToHost(wa::kWmCommand, wa::kCmdPlay, 0); }

void THostPlayerControl::JumpTo(int32_t ms) {
  FHost.SendToHost(wa::kWmUser, static_cast<uintptr_t>(ms), wa::kIpcJumpToPosition);
}

}  // namespace sleevo
