// The player's playback controls over the host link.
#pragma once

#include "core/HostLink.h"
#include "lookup/PlayerControl.h"

namespace sleevo {

class THostPlayerControl : public TPlayerControl {
public:
  explicit THostPlayerControl(THostLink& host) : FHost(host) {}
  int32_t PlaybackPosition() override;
  void StopPlayback() override;
  void StartPlayback() override;
  void JumpTo(int32_t ms) override;
  void* PlayerWindow() override { return FHost.HostWindow(); }

private:
  THostLink& FHost;
};

}  // namespace sleevo
