// The stand-in player's main window: class "Winamp v1.x", answering the plug-in's requests,
// with a playlist view, a menu for a person and a small command language for scripts.
#pragma once

#include <windows.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Options.h"
#include "Player.h"
#include "Plugin.h"
#include "Probe.h"

namespace standin {

inline constexpr wchar_t kHostClass[] = L"Winamp v1.x";
// WM_COPYDATA tag of a command handed over by `--remote`.
inline constexpr ULONG_PTR kRemoteCommandTag = 0x53484331;
// The number given for the plug-in's 65536 request; it posts it back to us.
inline constexpr LPARAM kPluginAnswer = 65537;

class HostWindow {
 public:
  explicit HostWindow(Options options);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // Creates the window, loads the plug-in from `pluginPath` and runs its init.
  bool Create(const std::wstring& pluginPath, int showCommand);
  // Runs the message loop until the window is gone; returns the process exit code.
  int Run();

  // Tells whether `text` is a command this host understands.
  static bool IsKnownCommand(const std::wstring& text);

 private:
  static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnUserMessage(WPARAM wp, LPARAM lp);
  void OnCommand(WPARAM wp, LPARAM lp);
  void OnClose();
  void RunCommand(const std::wstring& text);
  void WriteState(const std::wstring& file);
  void Log(const std::wstring& line);
  void Layout();
  void Refresh();
  void FillPlaylist();
  void LoadFileInfo();
  void ArmSchedule();
  void RunDueCommands();
  // Points the probe at the cover's picture as it is now.
  void WatchPicture();
  // The player's reading of a file's field: null for a file it cannot read.
  const std::wstring* FileInfo(const std::wstring& file, const std::wstring& field) const;

  Options options_;
  Player player_;
  Plugin plugin_;
  HWND hwnd_ = nullptr;
  HWND list_ = nullptr;
  HWND status_ = nullptr;
  FILE* log_ = nullptr;
  std::map<std::wstring, std::map<std::wstring, std::wstring>> fileInfo_;
  std::deque<std::wstring> remoteQueue_;
  Probe probe_;
  std::vector<size_t> scheduleOrder_;  // indexes into options_.schedule by due time
  size_t nextScheduled_ = 0;
  ULONGLONG scheduleStart_ = 0;
  int answersPostedBack_ = 0;
  int exitCode_ = 0;
  bool closing_ = false;
  bool inConfig_ = false;
  bool closePending_ = false;
  // Set by "subclass-later": the window then outlives the plug-in's unload, as in a player
  // that frees its plug-ins before it closes its window.
  bool laterSubclass_ = false;
  size_t shownIndex_ = static_cast<size_t>(-1);
};

}  // namespace standin
