// What a benchmark reads off the running host: how long its window thread keeps a message
// waiting, what the cover's picture shows, and the process's memory, handles and threads, with
// the start of each track, all on one clock in one file.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace standin {

class Probe {
 public:
  Probe() = default;
  ~Probe() { Stop(); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Opens `file` and starts pinging `window` from a thread of its own.
  bool Start(const std::wstring& file, HWND window);
  // Ends the thread and closes the file with a last memory line.
  void Stop();
  // A line "start T INDEX NAME" (from the window thread when a file starts playing).
  void TrackStarted(size_t index, const std::wstring& name);
  // A line "note T TEXT", e.g. where the host starts to close.
  void Note(const std::string& text);
  // The window whose middle pixel is watched (the cover's picture), or null.
  void WatchPicture(HWND picture) { picture_.store(picture); }

 private:
  static DWORD WINAPI ThreadMain(void* self);
  void Run();
  double Now() const;
  void Write(const std::string& line);
  void WriteMemory(bool countHandles);

  FILE* file_ = nullptr;
  HWND window_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE stop_ = nullptr;
  LARGE_INTEGER origin_{};
  LARGE_INTEGER frequency_{};
  std::atomic<HWND> picture_{nullptr};
  std::mutex lock_;
};

}  // namespace standin
