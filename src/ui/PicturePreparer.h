// Decodes a cover file and resamples it for the view on a thread of its own, so that the player's
// window thread only swaps the finished bitmap in. Only the newest request counts: one that is
// still waiting when a newer comes is dropped unstarted, and the window drops a result whose
// request is no longer its newest.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Control.h"
#include "platform/Picture.h"

namespace sleevo {

struct TPictureRequest {
  uint64_t Generation = 0;
  std::string Path;
  TRect Bounds;  // of the view, when asked
  bool Stretch = false, Center = false;
  // Set: Path is first written from CopySize bytes at CopyAt of CopyFrom (a picture left inside
  // its track), off the window thread too.
  std::string CopyFrom;
  uint64_t CopyAt = 0, CopySize = 0;
};

struct TPreparedPicture {
  uint64_t Generation = 0;
  std::string Path;
  TBitmap Picture;   // as decoded, perhaps reduced for the view
  TBitmap Rendered;  // resampled to where it lands in the view
  int SourceWidth = 0, SourceHeight = 0;
  std::string Error;  // the decoder's message when it failed
};

class TPicturePreparer {
public:
  // Runs on the GUI thread (through Synchronize) for each finished request.
  using TReady = std::function<void(TPreparedPicture&)>;
  explicit TPicturePreparer(TReady ready) : FReady(std::move(ready)) {}
  ~TPicturePreparer() { Stop(); }
  TPicturePreparer(const TPicturePreparer&) = delete;
  TPicturePreparer& operator=(const TPicturePreparer&) = delete;

  // GUI thread. Replaces a request that waits.
  void Prepare(TPictureRequest request);
  // GUI thread: ends the thread, handling meanwhile only what it sends (its last result).
  void Stop();
  // The decode and resampling themselves, as the thread runs them.
  static TPreparedPicture Run(const TPictureRequest& request);

private:
  void Loop();

  TReady FReady;
  std::mutex FLock;
  std::condition_variable FWake;
  std::optional<TPictureRequest> FWaiting;
  bool FStopping = false;
  bool FDone = false;  // the thread's loop has ended
  std::thread FThread;
};

}  // namespace sleevo
