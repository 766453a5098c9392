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
  // Message 290, or 3026 from the host that takes wide names.
  bool FileInfo(const std::string& track, const std::string& field, std::string& value) override;

private:
  THostLink& FHost;
};

}  // namespace sleevo
