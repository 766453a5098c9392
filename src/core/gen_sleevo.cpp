#include "core/gen_sleevo.h"

#include <array>
#include <cstring>

#include "grabbers/audio_site.h"
#include "grabbers/cover_art_archive.h"
#include "grabbers/deezer.h"
#include "grabbers/itunes.h"
#include "grabbers/german_site.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "support/sysutils.h"
#include "core/PlayerControl.h"
#include "core/TrackWatcher.h"
#include "lookup/CoverLookup.h"
#include "ui/Config.h"
#include "ui/DownloadThread.h"
#include "ui/ImageForm.h"
#include "ui/frmEdit.h"
#include "ui/Module.h"
#include "ui/fullscreen.h"
#include "ui/pagesDescription.h"

namespace sleevo {

alignas(8) uint8_t EmbedState[wa::kEmbedStateSize];
void* EmbedFrame = nullptr;

namespace {

const char* const kGeneral = "General";
const char* const kGrabbersSection = "grabbers";
const char* const kOrderSection = "grabbers_order";

THostLink* Host = nullptr;
void* ParentWindow = nullptr;
bool Initialized = false;
bool Running = false;  // init got past the version check
bool CheckPosted = false;  // a look at the playing track waits in the message loop
// A settings file that exists but could not be read at start-up is not written at shut-down:
// that would replace the user's file by defaults. The next start reads it again.
bool BlacklistUnreadable = false;
std::unique_ptr<TCoverLookupWindow> LookupWindow;
std::unique_ptr<THostPlayerControl> Player;

std::string PluginFile(const char* name) {
  return WinampDir + "plugins" + PathDelim + "sleevo" + PathDelim + name;
}

}  // namespace

std::array<int32_t, 4> EmbedRect() {
  std::array<int32_t, 4> rect;
  std::memcpy(rect.data(), EmbedState + wa::kEmbedRectOffset, sizeof rect);
  return rect;
}

namespace {

void SetEmbedRect(const std::array<int32_t, 4>& rect) {
  std::memcpy(EmbedState + wa::kEmbedRectOffset, rect.data(), sizeof rect);
}

void LogError(const std::string& text) {
  if (formCover) formCover->log.Add(text);
}

// A settings file that could not be read (-2), or that is far larger than any the plug-in writes
// (-3), is kept for the user rather than replaced by defaults at shut-down.
std::string NotReadMessage(const std::string& path, int result) {
  return "Cannot read \"" + path + (result == -3 ? "\": too large for a settings file" : "\"") +
         "; it is left as it is.";
}

}  // namespace

bool PluginRunning() { return Running; }

void RegisterGrabber(std::unique_ptr<TCustomAudioCoverGrabber> grabber) {
  TformCover* window = formCover;
  grabber->Log = [](const std::string& line) { QueueLogLine(line); };
  grabber->HTTP.OnPacketRead = [window](THttpClient&) { window->GrabberPacketRead(); };
  grabber->OnSearching = [window](TCustomAudioCoverGrabber& g) { window->GrabberSearching(g); };
  grabber->OnFinished = [window](TCustomAudioCoverGrabber& g) {
    HandOverLogLines();
    window->GrabberFinished(g);
  };
  grabber->OnDownloadingFront = [window](TCustomAudioCoverGrabber& g) { window->GrabberDownloadingFront(g); };
  grabber->OnDownloadingBack = [window](TCustomAudioCoverGrabber& g) { window->GrabberDownloadingBack(g); };
  grabber->SetTempPath(TempDir);
  grabber->SetCoversPath(ConfigForm->eCoverPath.Text());
  std::lock_guard lock(GrabbersLock);
  Grabbers.push_back({0, std::move(grabber)});
}

int PluginInit(THostLink& host, void* parentWindow) {
  Host = &host;
  CheckPosted = false;  // what a former run posted was dropped with it
  ParentWindow = parentWindow;
  Running = false;
  Initialized = true;
  Application::SetGuiThread();
  // What the system's calls into our code catch goes to the log; a failed command is also shown.
  Application::OnError = [](const std::string& message, bool userCommand) {
    LogError(message);
    if (userCommand) ShowMessageBox(message, "Sleevo", MB_ICONERROR_ | MB_OK_);
  };
  std::memset(EmbedState, 0, sizeof EmbedState);
  EmbedFrame = nullptr;
  ShowEmbedFrame = [](bool show) {
    if (EmbedFrame && Host) Host->ShowFrame(EmbedFrame, show);
  };
  SaveSettingsProc = [] { SaveSettings(); };

  host.FindHostWindow();

  formCover = new TformCover();
  FormEdit = new TFormEdit();
  frmDescriptions = new TfrmDescriptions();
  frmFullScreen = new TfrmFullScreen();
  frmFullScreen->FitToScreen(ScreenWidth(), ScreenHeight());
  frmFullScreen->cover.SetPopupMenu(&formCover->CoverMenu);
  frmFullScreen->ToolWindow = true;
  frmFullScreen->Realize();

  WinampDir = host.HostDir();
  ConfigForm = new TConfigForm();
  TJIniFile& ini = ConfigForm->iniConfig;
  ini.OnFlushError = [](const std::string& error) { LogError(error); };
  const int iniRead = ini.LoadFromFile(PluginFile("cover.ini"));
  if (iniRead <= -2) {
    ini.AutoFlush = false;
    LogError(NotReadMessage(PluginFile("cover.ini"), iniRead));
  }
  const int blacklistRead = ConfigForm->Blacklist.LoadFromFile(PluginFile("blacklist.txt"));
  BlacklistUnreadable = blacklistRead <= -2;
  if (BlacklistUnreadable) LogError(NotReadMessage(PluginFile("blacklist.txt"), blacklistRead));

  WatchTimer = new TTimer();
  WatchTimer->SetEnabled(false);
  WatchTimer->OnTimer = [] {
    if (Host) WatchTimerTick(*Host);
  };

  DefaultCoverFile = PluginFile("audioCover.jpg");
  TempDir = OwnTempDir();
  // The ID3v2, MP3 and WMA readers live with the lookup.
  LookupWindow = std::make_unique<TCoverLookupWindow>();
  Player = std::make_unique<THostPlayerControl>(host);
  PlayerControl = Player.get();
  StartLookup(LookupWindow.get(), TempDir, DefaultCoverFile);
  SetLookupPlayer(Player.get());

  ConfigForm->WinampVersion = static_cast<int>(host.SendToHost(wa::kWmUser, 0, wa::kIpcVersion));
  if (ConfigForm->WinampVersion < wa::kMinHostVersion) {
    ConfigForm->cbActive.SetChecked(false);
    ConfigForm->cbActive.SetEnabled(false);
    return 0;
  }
  Running = true;

  DebugEnabled = ini.ReadBool(kGeneral, "debug", false);
  int32_t interval = ini.ReadInteger(kGeneral, "Timer.Interval", 300);
  if (interval < 0) interval = 300;
  WatchTimer->SetInterval(static_cast<unsigned>(interval));
  ConfigForm->seInterval.SetValue(interval);
  ConfigForm->eCoverPath.SetText(ini.ReadString(kGeneral, "CoversDir", DefaultCoversDir()));
  ConfigForm->cbGetFromNet.SetChecked(ini.ReadBool(kGeneral, "GetFromNet", false));
  ConfigForm->cbStatusBar.SetChecked(ini.ReadBool(kGeneral, "StatusBar", true));
  ConfigForm->cbFront.SetChecked(ini.ReadBool(kGeneral, "front_back", true));
  CurrentFile = "no-file-selected";
  ConfigForm->cbActive.SetChecked(ini.ReadBool(kGeneral, "Active", false));
  ConfigForm->cbFolderJpg.SetChecked(ini.ReadBool(kGeneral, "LoadFolderJpg", true));
  ConfigForm->cbFromtag.SetChecked(ini.ReadBool(kGeneral, "LoadFromTag", true));
  FolderNames = ParseFolderNames(ini.ReadString(kGeneral, "FolderNames", kDefaultFolderNames));

  RegisterGrabber(std::make_unique<TAudioSiteGrabber>());
  RegisterGrabber(std::make_unique<TGermanSiteGrabber>());
  RegisterGrabber(std::make_unique<TMetalSiteGrabber>());
  RegisterGrabber(std::make_unique<TPolishSiteGrabber>());
  RegisterGrabber(
      std::make_unique<TCoverArtArchiveGrabber>(ini.ReadInteger("coverartarchive.org", "ThumbnailSize", 1200)));
  RegisterGrabber(std::make_unique<TITunesGrabber>());
  RegisterGrabber(std::make_unique<TDeezerGrabber>());

  formCover->LoadPictureDirectly(DefaultCoverFile);

  TCheckListBox& list = ConfigForm->lcbGrabbers;
  for (TGrabberSlot& slot : Grabbers) {
    const bool checked = ini.ReadBool(kGrabbersSection, slot.Grabber->SiteName(), true);
    list.Add(slot.Grabber->SiteName(), checked);
    slot.Enabled = checked ? 1 : 0;
  }
  const int n = list.Count();
  for (TGrabberSlot& slot : Grabbers) {
    const std::string& name = slot.Grabber->SiteName();
    const int p = ini.ReadInteger(kOrderSection, name, -1);
    const int c = list.IndexOf(name);
    // The last position is never acted on: once the others stand, that site is last anyway.
    if (p > -1 && p < n - 1 && p != c) list.Exchange(p, c);
  }
  SyncGrabbers();

  if (ConfigForm->cbActive.Checked()) formCover->Show();

  const intptr_t embed = host.SendToHost(wa::kWmUser, 0, wa::kIpcEmbedFunction);
  const int32_t top = ini.ReadInteger(kGeneral, "top", 230);
  const int32_t left = ini.ReadInteger(kGeneral, "left", 0);
  const int32_t right = ini.ReadInteger(kGeneral, "right", 280);
  const int32_t bottom = ini.ReadInteger(kGeneral, "bottom", 630);
  SetEmbedRect({left, top, right, bottom});
  EmbedFrame = embed ? host.CallEmbed(embed, EmbedState) : nullptr;
  if (EmbedFrame) {
    host.SetParent(*formCover, EmbedFrame);
    host.SetFrameText(EmbedFrame, "Cover");
  }
  if (ConfigForm->cbActive.Checked()) {
    ShowEmbedFrame(true);
    WatchTimer->SetEnabled(true);
  }

  const intptr_t id = host.SendToHost(wa::kWmUser, 0, wa::kIpcPluginMessageId);
  if (id >= 0) host.PostToHost(wa::kWmUser, 0, id);

  host.Subclass(parentWindow, HostWndProc);
  return 0;
}

void ShowSettings() {
  if (!ConfigForm || !WatchTimer) return;
  ConfigForm->seInterval.SetValue(static_cast<int>(WatchTimer->Interval()));
  if (ConfigForm->ShowModal() == mrOk) SaveSettings();
}

void SaveSettings() {
  if (!ConfigForm) return;
  TConfigForm& c = *ConfigForm;
  if (WatchTimer) WatchTimer->SetInterval(static_cast<unsigned>(c.seInterval.Value()));
  TJIniFile& ini = c.iniConfig;
  ini.WriteInteger(kGeneral, "Timer.Interval",
                   WatchTimer ? static_cast<int32_t>(WatchTimer->Interval()) : c.seInterval.Value());
  ini.WriteString(kGeneral, "CoversDir", c.eCoverPath.Text());
  ini.WriteBool(kGeneral, "Active", c.cbActive.Checked());
  ini.WriteBool(kGeneral, "GetFromNet", c.cbGetFromNet.Checked());
  ini.WriteBool(kGeneral, "StatusBar", c.cbStatusBar.Checked());
  ini.WriteBool(kGeneral, "front_back", c.cbFront.Checked());
  ini.WriteBool(kGeneral, "LoadFolderJpg", c.cbFolderJpg.Checked());
  ini.WriteBool(kGeneral, "LoadFromTag", c.cbFromtag.Checked());
  std::lock_guard lock(GrabbersLock);
  for (TGrabberSlot& slot : Grabbers) {
    slot.Grabber->SetCoversPath(c.eCoverPath.Text());
    slot.Grabber->SetTempPath(TempDir);
  }
}

// Steps 4 to 6 of shut-down: the frame rectangle, the blacklist, the sites and their order.
static void SaveOnQuit() {
  TJIniFile& ini = ConfigForm->iniConfig;
  if (Running) {
    const std::array<int32_t, 4> rect = EmbedRect();
    ini.WriteInteger(kGeneral, "top", rect[1]);
    ini.WriteInteger(kGeneral, "left", rect[0]);
    ini.WriteInteger(kGeneral, "right", rect[2]);
    ini.WriteInteger(kGeneral, "bottom", rect[3]);
  }
  try {
    if (!BlacklistUnreadable) ConfigForm->Blacklist.SaveToFile(PluginFile("blacklist.txt"));
  } catch (const std::exception& e) {
    LogError(e.what());
  }
  ConfigForm->Blacklist.Clear();
  if (Running) {
    ini.EraseSection(kOrderSection);
    const TCheckListBox& list = ConfigForm->lcbGrabbers;
    std::lock_guard lock(GrabbersLock);
    for (size_t n = 0; n < Grabbers.size(); ++n) {
      if (static_cast<int>(n) < list.Count())
        ini.WriteBool(kGrabbersSection, list.Item(static_cast<int>(n)), list.Checked(static_cast<int>(n)));
      ini.WriteInteger(kOrderSection, Grabbers[n].Grabber->SiteName(), static_cast<int32_t>(n));
      Grabbers[n].Grabber.reset();
    }
  }
}

void PluginQuit() {
  if (!Initialized) return;
  Initialized = false;
  if (Running && Host) Host->RestoreWndProc(ParentWindow);
  // Dialogs and message boxes of ours that are open end first: nothing they use is freed under
  // them.
  Application::EndModalLoops();
  StopDownloadThreads();
  if (formCover) formCover->StopPictureWork();

  StopLookup();
  LookupWindow.reset();
  PlayerControl = nullptr;
  Player.reset();
  delete WatchTimer;
  WatchTimer = nullptr;

  // init may have ended early by an error; free what it made.
  if (ConfigForm) SaveOnQuit();
  {
    std::lock_guard lock(GrabbersLock);
    Grabbers.clear();
  }
  CurrentGrabber.store(nullptr);

  delete ConfigForm;  // its INI store writes cover.ini
  ConfigForm = nullptr;
  delete formCover;
  formCover = nullptr;
  delete FormEdit;
  FormEdit = nullptr;
  delete frmDescriptions;
  frmDescriptions = nullptr;
  delete frmFullScreen;
  frmFullScreen = nullptr;

  Application::Finish();
  Application::OnError = nullptr;
  ShowEmbedFrame = nullptr;
  SaveSettingsProc = nullptr;
  EmbedFrame = nullptr;
  Running = false;
  Host = nullptr;
}

namespace {

// The host announced a new file: the watcher looks at once, the way a tick does, but after the
// host's own handling of the announcement is over. A burst of them makes one look.
void CheckTrackSoon() {
  if (CheckPosted) return;
  CheckPosted = true;
  Application::Post([] {
    CheckPosted = false;
    if (Host && WatchTimer && WatchTimer->Enabled()) WatchTimerTick(*Host);
  });
}

// The host says a file's tag may have changed: when that file plays, its cover is looked up
// again, after the host's own handling is over.
void LookUpAgainIfPlaying(std::string path) {
  Application::Post([path = std::move(path)] {
    if (!Host || !IsTrackPath(CurrentFile) || !FileExists(CurrentFile)) return;
    if (path != CurrentFile && !SameTextIgnoringCase(path, CurrentFile)) return;
    ShowCoverFor(CurrentFile);
  });
}

}  // namespace

intptr_t HostWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const intptr_t result = Host ? Host->CallOldWndProc(window, message, wParam, lParam) : 0;
  if (message == wa::kWmUser && (lParam == wa::kIpcPlayingFile || lParam == wa::kIpcPlayingFileW)) {
    CheckTrackSoon();
    return result;
  }
  if (message == wa::kWmUser && wParam &&
      (lParam == wa::kIpcFileTagMayHaveUpdated || lParam == wa::kIpcFileTagMayHaveUpdatedW)) {
    // The path lives in the host's memory, which is ours too; it is copied before the post.
    LookUpAgainIfPlaying(lParam == wa::kIpcFileTagMayHaveUpdatedW
                             ? WideToSystem(std::u16string(reinterpret_cast<const char16_t*>(wParam)))
                             : std::string(reinterpret_cast<const char*>(wParam)));
    return result;
  }
  const bool showCover = (wParam & 0xFFFF) == wa::kCmdShowCover && ((wParam >> 16) & 0xFFFF) == 0;
  if (message == wa::kWmCommand && showCover && formCover) {
    // Through FormShow, as the Show cover option does; cbActive stays as it is.
    if (formCover->Visible()) formCover->FormShow();
    else formCover->Show();
  } else if (message == wa::kWmSysCommand && showCover) {
    ShowMessageBox("menu", "Sleevo", MB_OK_);
  }
  return result;
}

}  // namespace sleevo
