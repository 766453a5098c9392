/*
 * Turns the player controls into host messages: position and seeking go as user messages, stop and
 * play as command messages. FileInfo asks for one field of a track, in UTF-16 when the host's
 * version reports wide file info, and in 8-bit text otherwise. Each FileInfo call sends a fresh
 * version query, so nothing about the host is cached.
 */
#include "core/PlayerControl.h"

#include "support/sysutils.h"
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

bool THostPlayerControl::FileInfo(const std::string& track, const std::string& field, std::string& value) {
  // The player fills the buffer and cuts what does not fit; the end is ours to terminate.
  constexpr size_t kChars = 1024;
  value.clear();
  // A host without a window answers 0 here, so it takes the 8-bit branch, where the zero answer
  // makes FileInfo return false.
  if (FHost.SendToHost(wa::kWmUser, 0, wa::kIpcVersion) >= wa::kWideFileInfoHostVersion) {
    const std::u16string name = SystemToWide(track), key = SystemToWide(field);
    std::u16string answer(kChars, u'\0');
    wa::TExtendedFileInfoW info{name.c_str(), key.c_str(), answer.data(), kChars};
    if (!FHost.SendToHost(wa::kWmUser, reinterpret_cast<uintptr_t>(&info), wa::kIpcGetExtendedFileInfoW)) return false;
    // Forcing the last of the 1024 characters to zero ends even a full buffer, so at most 1023
    // characters come back.
    answer.back() = u'\0';
    value = WideToSystem(answer.c_str());
    return true;
  }
  std::string answer(kChars, '\0');
  wa::TExtendedFileInfo info{track.c_str(), field.c_str(), answer.data(), kChars};
  if (!FHost.SendToHost(wa::kWmUser, reinterpret_cast<uintptr_t>(&info), wa::kIpcGetExtendedFileInfo)) return false;
  answer.back() = '\0';
  value = answer.c_str();
  return true;
}

}  // namespace sleevo
