// The track watcher: the host says nothing when the track changes, so every tick of WatchTimer
// asks it which file plays and hands a new, existing file to the cover lookup.
#pragma once

#include <string>

#include "core/HostLink.h"

namespace sleevo {

// The path of the current playlist entry, copied out of the host's memory. A host that hands
// out wide paths is asked for one; a wide path the system code page cannot hold is taken in its
// short form, and without one usable is false.
std::string GetPlayingFile(THostLink& host, bool widePaths, bool* usable = nullptr);

inline constexpr const char* kUnusablePath = "The track's name cannot be opened in this system's code page";
void WatchTimerTick(THostLink& host);

}  // namespace sleevo
