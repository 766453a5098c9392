// The plug-in's windows and grabbers as init leaves them, without the host.
#pragma once

#include <memory>

#include "grabbers/Sites.h"
#include "platform/headless/Headless.h"
#include "ui/Config.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"
#include "ui/fullscreen.h"
#include "ui/pagesDescription.h"

namespace sleevo::testing {

// Builds the plug-in's global windows and one grabber slot per registered site, and tears them
// down in reverse so each test starts from a fresh headless state. Construction points the
// full-screen view's popup at the cover menu and adds each site's name, checked, to the settings
// list. Destruction stops picture work before any window is deleted, then nulls every global.
class PluginWindows {
public:
  PluginWindows() {
    headless::Reset();
    formCover = new TformCover();
    ConfigForm = new TConfigForm();
    ConfigForm->iniConfig.AutoFlush = false;
    frmFullScreen = new TfrmFullScreen();
    frmFullScreen->FitToScreen(1024, 768);
    frmFullScreen->cover.SetPopupMenu(&formCover->CoverMenu);
    frmDescriptions = new TfrmDescriptions();
    WatchTimer = new TTimer();
    WatchTimer->SetEnabled(false);
    for (const TSiteEntry& site : RegisteredSites()) {
      // Each slot starts enabled (1), matching the checked list row added next, so list index and
      // Grabbers index agree from the start.
      Grabbers.push_back({1, site.Create()});
      ConfigForm->lcbGrabbers.Add(Grabbers.back().Grabber->SiteName(), true);
    }
  }
  ~PluginWindows() {
    formCover->StopPictureWork();  // as the plug-in's quit does, before any window goes
    Grabbers.clear();
    CurrentGrabber.store(nullptr);
    delete WatchTimer;
    delete frmDescriptions;
    delete frmFullScreen;
    delete ConfigForm;
    delete formCover;
    WatchTimer = nullptr;
    frmDescriptions = nullptr;
    frmFullScreen = nullptr;
    ConfigForm = nullptr;
    formCover = nullptr;
    headless::Reset();
  }
};

}  // namespace sleevo::testing
