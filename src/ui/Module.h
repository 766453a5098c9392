// The plug-in's module-wide state that the windows share: created by init, freed by quit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "grabbers/DownloadCoverInterface.h"
#include "lookup/CoverLookup.h"
#include "lookup/PlayerControl.h"
#include "platform/Services.h"

namespace sleevo {

class TformCover;
class TConfigForm;
class TfrmFullScreen;
class TfrmDescriptions;

struct TGrabberSlot {
  uint8_t Enabled = 0;
  std::unique_ptr<TCustomAudioCoverGrabber> Grabber;
};

extern TformCover* formCover;
extern TConfigForm* ConfigForm;
extern TfrmFullScreen* frmFullScreen;
extern TfrmDescriptions* frmDescriptions;
extern TTimer* WatchTimer;
// The player's playback controls, set by the plug-in core.
extern TPlayerControl* PlayerControl;

// The registered grabbers in the order of the settings dialog's site list. The GUI thread
// changes order and Enabled only while holding GrabbersLock, and a reader on another thread
// takes the lock too, so that no slot is ever seen half-swapped.
extern std::vector<TGrabberSlot> Grabbers;
extern std::mutex GrabbersLock;
// The grabber the download thread is asking now; read by the cover window's message handlers.
extern std::atomic<TCustomAudioCoverGrabber*> CurrentGrabber;

extern std::string WinampDir;         // the host's folder, with trailing delimiter
extern std::string DefaultCoverFile;  // the picture shown when there is no cover
extern std::string TempDir;
// [General] FolderNames: the cover names looked for beside the track after folder.jpg.
extern std::vector<std::string> FolderNames;
extern bool DebugEnabled;

// Set by the plug-in core: shows or hides the host's frame around the cover window (nothing
// before the window is docked), and copies the settings into the running objects.
extern std::function<void(bool show)> ShowEmbedFrame;
extern std::function<void()> SaveSettingsProc;

// Appends a diagnostic line to the cover window's log when [General] debug is set.
void LogLine(const std::string& text);

}  // namespace sleevo
