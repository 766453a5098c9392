// An in-process host for the native tests and the command-line tool: answers the host messages
// with configurable values, makes a frame object for the embed call and records what the
// plug-in asked.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/HostLink.h"

namespace sleevo {

struct TFakeFrame {
  std::string Title;
  bool Visible = false;
  TForm* Child = nullptr;
  uint8_t* State = nullptr;  // the record the plug-in handed to the embed function
};

struct THostMessage {
  uint32_t Message;
  uintptr_t WParam;
  intptr_t LParam;
  bool Posted;
};

class TFakeHost : public THostLink {
public:
  explicit TFakeHost(std::string hostDir);

  bool HasWindow = true;
  int32_t Version = 0x5066;
  intptr_t PluginMessageAnswer = 4321;  // answer to lParam 65536
  // A scripted player: the playlist's paths, the current entry and whether it plays. Message 211
  // answers the address of the entry's path, which the fake owns until the playlist changes.
  std::vector<std::string> Playlist;
  // What message 214 hands out: by default the playlist's paths as UTF-16 (0 for a path that is
  // not text in the system code page); a test may put wide paths here that the system code page
  // cannot hold. Hosts below version 0x5000 answer 0.
  std::vector<std::u16string> WidePlaylist;
  size_t PlaylistIndex = 0;
  bool Playing = false;
  // Makes path the only entry and plays it.
  void Play(const std::string& path);
  void Stop() { Playing = false; }
  int32_t PositionMs = 0;  // answer to lParam 105
  // What the player reads of a file's fields (messages 290 and 3026; the wide one from version
  // 0x5013): by path, then by field. A file that is not here is one the player cannot read; a
  // field that is not here reads empty.
  std::map<std::string, std::map<std::string, std::string>> FileInfo;
  // Messages the subclassed window procedure passed on, as the host's own procedure saw them.
  std::vector<THostMessage> HandledByHost;
  std::vector<THostMessage> Messages;
  std::vector<TFakeFrame*> Frames() const;
  TFakeFrame* Frame() { return FFrames.empty() ? nullptr : &FFrames.back(); }
  bool Subclassed() const { return FProc != nullptr; }

  // The user moves or resizes the frame: the host keeps the rectangle in the record.
  void MoveFrame(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A message arriving at the host's window, through the subclass when there is one.
  intptr_t Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam);

  bool FindHostWindow() override { return HasWindow; }
  intptr_t SendToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void* HostWindow() override { return HasWindow ? kWindow : nullptr; }
  void PostToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  std::string HostDir() override { return FHostDir; }
  void* CallEmbed(intptr_t embedFunction, uint8_t* embedState) override;
  void SetParent(TForm& child, void* frame) override;
  void SetFrameText(void* frame, const std::string& text) override;
  void ShowFrame(void* frame, bool show) override;
  void Subclass(void* window, THostWndProc proc) override;
  void RestoreWndProc(void* window) override;
  intptr_t CallOldWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  // The value the fake hands out as its main window and as its embed function.
  static void* const kWindow;
  static constexpr intptr_t kEmbedFunction = 0x5EB0;

private:
  bool FindFileInfo(const std::string& file, const std::string& field, std::string& value) const;
  std::string FHostDir;
  std::vector<TFakeFrame> FFrames;
  THostWndProc FProc = nullptr;
  std::u16string FWideAnswer;
};

}  // namespace sleevo
