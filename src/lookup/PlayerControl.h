// What attaching and deleting a cover need of the player: its playback position, stop and play,
// a jump back, and its window as the owner of message boxes. The plug-in core implements it over
// the host link.
#pragma once

#include <cstdint>

namespace sleevo {

class TPlayerControl {
public:
  virtual ~TPlayerControl() = default;
  virtual int32_t PlaybackPosition() = 0;  // milliseconds
  virtual void StopPlayback() = 0;
  virtual void StartPlayback() = 0;
  virtual void JumpTo(int32_t ms) = 0;
  virtual void* PlayerWindow() = 0;
};

}  // namespace sleevo
