#include "core/TrackWatcher.h"

#include <cstring>

#include "lookup/CoverLookup.h"
#include "ui/Config.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"
#include "support/sysutils.h"
#include "support/wa_ipc.h"

namespace sleevo {

std::string GetPlayingFile(THostLink& host, bool widePaths, bool* usable) {
  if (usable) *usable = true;
  const intptr_t index = host.SendToHost(wa::kWmUser, 0, wa::kIpcPlaylistIndex);
  if (widePaths) {
    if (const intptr_t wide = host.SendToHost(wa::kWmUser, static_cast<uintptr_t>(index), wa::kIpcPlaylistFileW)) {
      const std::u16string path(reinterpret_cast<const char16_t*>(wide));
      std::string system = WideToSystem(path);
      if (SystemToWide(system) == path) return system;
      std::string shortPath = ShortPathOf(path);
      if (!shortPath.empty()) return shortPath;
      if (usable) *usable = false;
      return system;  // still tells one track from another
    }
  }
  const intptr_t address = host.SendToHost(wa::kWmUser, static_cast<uintptr_t>(index), wa::kIpcPlaylistFile);
  if (!address) return "";
  // The host answers with the address of the entry's zero-terminated path in its own memory,
  // which is ours too: the plug-in runs inside the host's process.
  return std::string(reinterpret_cast<const char*>(address));
}

void WatchTimerTick(THostLink& host) {
  bool changed = false;
  bool usable = true;
  if (host.SendToHost(wa::kWmUser, 0, wa::kIpcIsPlaying) != 0) {
    const bool wide = ConfigForm && ConfigForm->WinampVersion >= wa::kWidePathHostVersion;
    std::string path = GetPlayingFile(host, wide, &usable);
    if (path != CurrentFile) {
      CurrentFile = std::move(path);
      changed = true;
    }
  } else if (!CurrentFile.empty()) {
    // The window keeps the last cover.
    CurrentFile.clear();
    changed = true;
  }
  if (changed && !usable) {
    if (formCover) formCover->lCoverPath.SetCaption(kUnusablePath);
    return;
  }
  if (changed && FileExists(CurrentFile)) ShowCoverFor(CurrentFile);
}

}  // namespace sleevo
