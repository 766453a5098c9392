// What attaching and deleting a cover need of the player: its playback position, stop and play,
// a jump back, and its window as the owner of message boxes; and what the lookup asks of it for a
// file no reader of ours takes. The plug-in core implements it over the host link.
#pragma once

#include <cstdint>
#include <string>

namespace sleevo {

class TPlayerControl {
public:
  virtual ~TPlayerControl() = default;
  virtual int32_t PlaybackPosition() = 0;  // milliseconds
  virtual void StopPlayback() = 0;
  virtual void StartPlayback() = 0;
  virtual void JumpTo(int32_t ms) = 0;
  virtual void* PlayerWindow() = 0;
  // The player's own reading of one of a track's fields ("artist", "album"); false when the
  // player cannot tell.
  virtual bool FileInfo(const std::string& track, const std::string& field, std::string& value) {
    (void)track, (void)field, (void)value;
    return false;
  }
};

}  // namespace sleevo
