#include "core/TrackWatcher.h"

#include <cstring>

#include "lookup/CoverLookup.h"
#include "support/sysutils.h"
#include "support/wa_ipc.h"

namespace sleevo {

std::string GetPlayingFile(THostLink& host) {
  const intptr_t index = host.SendToHost(wa::kWmUser, 0, wa::kIpcPlaylistIndex);
  const intptr_t address = host.SendToHost(wa::kWmUser, static_cast<uintptr_t>(index), wa::kIpcPlaylistFile);
  if (!address) return "";
  // The host answers with the address of the entry's zero-terminated path in its own memory,
  // which is ours too: the plug-in runs inside the host's process.
  return std::string(reinterpret_cast<const char*>(address));
}

void WatchTimerTick(THostLink& host) {
  bool changed = false;
  if (host.SendToHost(wa::kWmUser, 0, wa::kIpcIsPlaying) != 0) {
    std::string path = GetPlayingFile(host);
    if (path != CurrentFile) {
      CurrentFile = std::move(path);
      changed = true;
    }
  } else if (!CurrentFile.empty()) {
    // The window keeps the last cover.
    CurrentFile.clear();
    changed = true;
  }
  if (changed && FileExists(CurrentFile)) ShowCoverFor(CurrentFile);
}

}  // namespace sleevo
