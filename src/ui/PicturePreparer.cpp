#include "ui/PicturePreparer.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>

#include "platform/Application.h"
#include "platform/Image.h"
#include "support/FileLayer.h"
#include "support/sysutils.h"

namespace sleevo {

namespace {

std::string ReadFileRange(const std::string& path, uint64_t at, uint64_t size) {
  const std::string failure = "Cannot read the cover inside \"" + path + "\". ";
  if (size > SIZE_MAX) throw EInOutError(failure + "It is too large.");
  std::string why;
  std::FILE* f = OpenForReading(path, &why);
  if (!f) throw EInOutError(failure + why);
  std::string bytes;
  bool ok = false;
#ifdef _WIN32
  ok = _fseeki64(f, static_cast<int64_t>(at), SEEK_SET) == 0;
#else
  ok = fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    // Shorter than the tag said: the track changed since its tag was read.
    ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  if (!ok) throw EInOutError(failure + "The track changed since its tag was read.");
  return bytes;
}

}  // namespace

TPreparedPicture TPicturePreparer::Run(const TPictureRequest& request) {
  TPreparedPicture out;
  out.Generation = request.Generation;
  out.Path = request.Path;
  try {
    TJpegInfo info;
    if (request.CopySize > 0) {
      // Decoded from the bytes in hand rather than read back from the file just written.
      const std::string bytes = ReadFileRange(request.CopyFrom, request.CopyAt, request.CopySize);
      WriteNewFile(request.Path, bytes);
      try {
        out.Picture = DecodePicture(bytes, request.Bounds.Width, request.Bounds.Height, &info);
      } catch (const EInvalidGraphic& e) {
        throw EInvalidGraphic(request.Path + ": " + e.what());
      }
    } else {
      out.Picture = LoadPictureFile(request.Path, request.Bounds.Width, request.Bounds.Height, &info);
    }
    out.SourceWidth = info.Width;
    out.SourceHeight = info.Height;
    const TRect dest = TImage::FitRect(request.Bounds, info.Width, info.Height, request.Stretch, request.Center);
    if (!out.Picture.Empty() && dest.Width > 0 && dest.Height > 0)
      out.Rendered = ScaleBitmap(out.Picture, dest.Width, dest.Height);
  } catch (const std::bad_alloc&) {
    out.Picture = TBitmap();
    out.Error = "Out of memory while decoding " + request.Path;
  } catch (const std::exception& e) {
    out.Picture = TBitmap();
    out.Error = e.what();
  }
  return out;
}

void TPicturePreparer::Prepare(TPictureRequest request) {
  // Makes sure the caller is known as the GUI thread before the thread first asks.
  if (!Application::OnGuiThread()) return;
  std::lock_guard lock(FLock);
  if (FStopping) return;
  FWaiting = std::move(request);
  if (!FThread.joinable()) FThread = std::thread([this] { Loop(); });
  FWake.notify_one();
}

void TPicturePreparer::Loop() {
  for (;;) {
    TPictureRequest request;
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [this] { return FStopping || FWaiting.has_value(); });
      if (FStopping) break;
      request = std::move(*FWaiting);
      FWaiting.reset();
    }
    TPreparedPicture done = Run(request);
    {
      // A newer request makes this one's result worthless: not worth a round trip.
      std::lock_guard lock(FLock);
      if (FStopping) break;
      if (FWaiting) continue;
    }
    try {
      Application::Synchronize([&] { FReady(done); });
    } catch (...) {
      // The window reports its own errors; nothing may end this thread but Stop.
    }
  }
  std::lock_guard lock(FLock);
  FDone = true;
}

void TPicturePreparer::Stop() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    FWaiting.reset();
  }
  FWake.notify_one();
  if (!FThread.joinable()) return;
  // The thread may be inside Synchronize, waiting for this thread to run its result.
  Application::WaitWhileHandling([this] {
    std::lock_guard lock(FLock);
    return FDone;
  });
  FThread.join();
}

}  // namespace sleevo
