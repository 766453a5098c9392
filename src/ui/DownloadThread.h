// The download thread: asks the enabled grabbers in order for one missing cover, then, on the GUI
// thread, shows it, searches again for the track that plays now, or blacklists the cover.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sleevo {

class TDownloadThread {
public:
  // Starts at once.
  TDownloadThread(std::string track, std::string artist, std::string album, int side);
  ~TDownloadThread();
  TDownloadThread(const TDownloadThread&) = delete;
  TDownloadThread& operator=(const TDownloadThread&) = delete;

  const std::string TrackFile;
  std::string SearchArtist;
  std::string SearchAlbum;
  const int SearchSide;
  std::string SideName;
  bool Found = false;

  // Shut-down: the thread stops asking, cuts the running request short and ends without
  // touching anything else.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // The thread function has returned; joining it then does not wait.
  bool Ended() const { return FEnded.load(); }
  unsigned Number() const { return FNumber; }

private:
  void Execute();
  void Run();
  void RunGrabbers();
  void Finish(const std::string& key);
  void ShowResult();

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FEnded{false};
  unsigned FNumber;
  std::thread FThread;
};

// The running download, or null; written on the GUI thread only.
extern TDownloadThread* DownloadThread;
// Told on the GUI thread how each download ended: "found", "blacklisted" or "error" (not after
// shut-down asked it to stop).
extern std::function<void(const TDownloadThread& thread, const char* result)> OnDownloadEnded;

// Creates a thread and makes it the running download.
void StartDownloadThread(const std::string& track, const std::string& artist, const std::string& album, int side);
// Shut-down: terminates the running download, handles what it sends meanwhile and waits until
// every download thread has ended.
void StopDownloadThreads();
// Joins the threads that have ended.
void ReapDownloadThreads();

// Log lines for the cover window from any thread. On the GUI thread a line goes to the log at
// once; from another thread it is queued and the queue is handed over in one round trip when it
// holds kLogBatch lines, when a site's search ends and when the download ends.
inline constexpr size_t kLogBatch = 256;
void QueueLogLine(const std::string& line) noexcept;
void HandOverLogLines() noexcept;

}  // namespace sleevo
