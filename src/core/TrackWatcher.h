// The track watcher: the host says nothing when the track changes, so every tick of WatchTimer
// asks it which file plays and hands a new, existing file to the cover lookup.
#pragma once

#include <string>

#include "core/HostLink.h"

namespace sleevo {

// The path of the current playlist entry, copied out of the host's memory.
std::string GetPlayingFile(THostLink& host);
void WatchTimerTick(THostLink& host);

}  // namespace sleevo
