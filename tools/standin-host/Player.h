// The stand-in host's playlist and a playback clock: no audio, only the answers a player gives.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace standin {

struct PlaylistEntry {
  std::wstring name;  // as given on the command line
  std::string ansi;   // the same in the system code page, handed out to the plug-in
};

class Player {
 public:
  explicit Player(std::vector<PlaylistEntry> entries) : entries_(std::move(entries)) {}
  ~Player() { CloseFile(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  size_t Count() const { return entries_.size(); }
  const PlaylistEntry* Entry(size_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
  size_t Index() const { return index_; }
  bool Playing() const { return playing_; }
  // Milliseconds into the current entry; 0 while stopped.
  int64_t PositionMs() const;

  // Starts the current entry from its beginning (also when it already plays).
  void Play();
  // Makes `index` the current entry and plays it; false when there is no such entry.
  bool PlayIndex(size_t index);
  void Stop();
  // Next and previous entry, wrapping around; they keep playing or stopped as they were.
  void Next();
  void Previous();
  // Moves the playing entry to `ms`; ignored while stopped.
  void Jump(int64_t ms);
  // Whether the playing entry's file is held open (not for addresses or missing files).
  bool FileOpen() const { return file_ != INVALID_HANDLE_VALUE; }
  // Called each time an entry starts playing, as a player then tells its own window.
  std::function<void(const PlaylistEntry&)> onStart;

 private:
  using Clock = std::chrono::steady_clock;
  void Select(size_t index);
  // A player reads the file it plays and lets others only read it meanwhile, so the plug-in
  // must open tracks with read sharing; the file stays open from play to stop or another entry.
  void OpenFile();
  void CloseFile();

  std::vector<PlaylistEntry> entries_;
  size_t index_ = 0;
  bool playing_ = false;
  Clock::time_point started_{};
  int64_t offsetMs_ = 0;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace standin
