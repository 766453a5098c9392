/*
 * Defines the module-wide window pointers, grabber list, paths and callbacks that the windows
 * share, all null or empty until set, together with the debug log helper.
 */
#include "ui/Module.h"

#include "ui/ImageForm.h"

namespace sleevo {

TformCover* formCover = nullptr;
TConfigForm* ConfigForm = nullptr;
TfrmFullScreen* frmFullScreen = nullptr;
TfrmDescriptions* frmDescriptions = nullptr;
TTimer* WatchTimer = nullptr;
TPlayerControl* PlayerControl = nullptr;
std::vector<TGrabberSlot> Grabbers;
std::mutex GrabbersLock;
std::atomic<TCustomAudioCoverGrabber*> CurrentGrabber{nullptr};
std::string WinampDir;
std::string DefaultCoverFile;
std::string TempDir;
std::vector<std::string> FolderNames;
bool DebugEnabled = false;
std::function<void(bool)> ShowEmbedFrame;
std::function<void()> SaveSettingsProc;

void LogLine(const std::string& text) {
  // A line is dropped unless debugging is on and the cover window exists.
  if (DebugEnabled && formCover) formCover->log.Add(text);
}

}  // namespace sleevo
