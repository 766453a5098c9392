#include "ui/DownloadThread.h"

#include <exception>
#include <mutex>
#include <vector>

#include "grabbers/HttpClient.h"
#include "lookup/CoverLookup.h"
#include "platform/Application.h"
#include "support/CoverNames.h"
#include "support/jString.h"
#include "ui/Config.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace sleevo {

TDownloadThread* DownloadThread = nullptr;
std::function<void(const TDownloadThread&, const char*)> OnDownloadEnded;

namespace {

const char* const kAddedToBlacklist = "Cover not found! (added to blacklist)";

// Every thread object until it has ended and been joined, so that none outlives shut-down.
std::vector<std::unique_ptr<TDownloadThread>> Threads;
std::atomic<unsigned> NextNumber{1};

std::mutex LogQueueLock;
std::vector<std::string> LogQueue;

void AddToWindowLog(const std::vector<std::string>& lines) {
  if (formCover)
    for (const std::string& line : lines) formCover->log.Add(line);
}

// Logging may fail too (shut-down, memory); it must not end the thread's work.
void LogFromThread(const std::string& line) noexcept { QueueLogLine(line); }

std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

TDownloadThread::TDownloadThread(std::string track, std::string artist, std::string album, int side)
    : TrackFile(std::move(track)),
      SearchArtist(std::move(artist)),
      SearchAlbum(std::move(album)),
      SearchSide(side),
      FNumber(NextNumber.fetch_add(1)) {
  FThread = std::thread([this] { Execute(); });
}

TDownloadThread::~TDownloadThread() {
  if (FThread.joinable()) FThread.join();
}

void TDownloadThread::Terminate() {
  FTerminated.store(true);
  std::lock_guard lock(GrabbersLock);
  for (TGrabberSlot& slot : Grabbers)
    if (slot.Grabber) slot.Grabber->Cancel();
}

void TDownloadThread::Execute() {
  // The thread's own entry: nothing may leave it (that would end the player), and quit waits
  // for FEnded whatever happened.
  struct EndMark {
    std::atomic<bool>& ended;
    ~EndMark() { ended.store(true); }
  } mark{FEnded};
  try {
    Run();
  } catch (...) {
    LogFromThread(ErrorText(std::current_exception()));
  }
  HandOverLogLines();
}

void TDownloadThread::Run() {
  SideName = CoverSideName(SearchSide);
  const std::string key = BlacklistKey(SearchArtist, SearchAlbum, SideName);
  bool failed = false;
  try {
    RunGrabbers();
  } catch (...) {
    failed = true;
    if (!Terminated()) LogFromThread(ErrorText(std::current_exception()));
  }
  if (Terminated()) return;
  std::vector<std::string> lines;
  {
    std::lock_guard lock(LogQueueLock);
    lines.swap(LogQueue);
  }
  Application::Synchronize([&] {
    AddToWindowLog(lines);
    if (failed) {
      // The search ended by an error: nothing is shown or blacklisted, and later lookups
      // may start downloads again.
      if (Terminated()) return;
      if (DownloadThread == this) DownloadThread = nullptr;
      if (OnDownloadEnded) OnDownloadEnded(*this, "error");
    } else {
      Finish(key);
    }
  });
}

void TDownloadThread::RunGrabbers() {
  Found = false;
  SearchArtist = Trim(SearchArtist);
  SearchAlbum = Trim(SearchAlbum);
  if (SearchArtist.empty() || SearchAlbum.empty()) return;
  // The sites and their order as they are now, taken once under the lock: the settings dialog
  // may reorder or untick them meanwhile, and each site is asked exactly once. The grabbers
  // themselves live until quit, which waits for this thread.
  std::vector<TCustomAudioCoverGrabber*> sites;
  {
    std::lock_guard lock(GrabbersLock);
    for (const TGrabberSlot& slot : Grabbers)
      if (slot.Enabled != 0 && slot.Grabber) sites.push_back(slot.Grabber.get());
  }
  for (TCustomAudioCoverGrabber* grabber : sites) {
    if (Terminated()) return;
    CurrentGrabber.store(grabber);
    if (grabber->GetCover(SearchArtist, SearchAlbum, SearchSide) == 0) {
      Found = true;
      return;
    }
  }
}

// On the GUI thread.
void TDownloadThread::Finish(const std::string& key) {
  if (Terminated()) return;
  if (DownloadThread == this) DownloadThread = nullptr;
  if (OnDownloadEnded) OnDownloadEnded(*this, Found ? "found" : "blacklisted");
  if (Found) {
    if (CurrentFile == TrackFile) ShowResult();
    else if (!CoverFoundLocally && IsTrackPath(CurrentFile))  // no search without a track
      StartDownloadThread(CurrentFile, TrackArtist, TrackAlbum, CoverSide);
    return;
  }
  if (ConfigForm) ConfigForm->Blacklist.Add(key);
  if (formCover) formCover->lCoverPath.SetCaption(kAddedToBlacklist);
}

void TDownloadThread::ShowResult() {
  const std::string path = FindLocalCover(SearchArtist, SearchAlbum, SideName);
  if (!formCover) return;
  ShowCover(path, CoverSource);
  formCover->Repaint();
}

void QueueLogLine(const std::string& line) noexcept {
  try {
    if (Application::OnGuiThread()) {
      HandOverLogLines();  // what other threads queued comes first
      if (formCover) formCover->log.Add(line);
      return;
    }
    bool full = false;
    {
      std::lock_guard lock(LogQueueLock);
      LogQueue.push_back(line);
      full = LogQueue.size() >= kLogBatch;
    }
    if (full) HandOverLogLines();
  } catch (...) {
  }
}

void HandOverLogLines() noexcept {
  try {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(LogQueueLock);
      lines.swap(LogQueue);
    }
    if (!lines.empty()) Application::Synchronize([&lines] { AddToWindowLog(lines); });
  } catch (...) {
  }
}

void StartDownloadThread(const std::string& track, const std::string& artist, const std::string& album, int side) {
  ReapDownloadThreads();
  Threads.push_back(std::make_unique<TDownloadThread>(track, artist, album, side));
  DownloadThread = Threads.back().get();
}

void ReapDownloadThreads() {
  for (auto it = Threads.begin(); it != Threads.end();) {
    if ((*it)->Ended()) it = Threads.erase(it);  // joins
    else ++it;
  }
}

void StopDownloadThreads() {
  for (auto& t : Threads) t->Terminate();
  Application::WaitWhileHandling([] {
    for (auto& t : Threads)
      if (!t->Ended()) return false;
    return true;
  });
  Threads.clear();
  DownloadThread = nullptr;
}

}  // namespace sleevo
