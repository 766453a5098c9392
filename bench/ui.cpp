// The plug-in's start-up and shut-down headless, and a large cover from ShowPicture to the
// bitmap ready for the screen, through the picture thread.
#include <benchmark/benchmark.h>

#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "core/FakeHost.h"
#include "core/gen_sleevo.h"
#include "platform/Application.h"
#include "platform/Picture.h"
#include "support/sysutils.h"
#include "ui/ImageForm.h"

namespace {

using namespace sleevo;

using testing::GrainyPicture;

void BM_InitQuit(benchmark::State& state) {
  testing::TempDir dir;
  const std::string sleevo = dir.file("plugins") + PathDelim + "sleevo";
  ForceDirectories(sleevo);
  SaveJpegFile(GrainyPicture(300, 300), sleevo + PathDelim + "audioCover.jpg", 90);
  WriteFileAtomic(sleevo + PathDelim + "cover.ini", "[General]\r\nActive=1\r\nTimer.Interval=250\r\n");
  WriteFileAtomic(sleevo + PathDelim + "blacklist.txt", "A - B-FRONT\r\nC - D-BACK\r\n");
  for (auto _ : state) {
    TFakeHost host(dir.path());
    PluginInit(host, TFakeHost::kWindow);
    PluginQuit();
  }
}
BENCHMARK(BM_InitQuit)->Unit(benchmark::kMillisecond);

void BM_ShowPicture3000(benchmark::State& state) {
  testing::TempDir dir;
  const std::string a = dir.file("a.jpg"), b = dir.file("b.jpg");
  SaveJpegFile(GrainyPicture(3000, 3000), a, 90);
  WriteFileAtomic(b, ReadWholeFile(a));
  state.counters["file_MB"] = static_cast<double>(FileSize(a)) / 1e6;
  // This thread is the window's GUI thread, as PluginInit makes it; after an earlier benchmark's
  // PluginQuit the picture thread's results would otherwise be dropped.
  Application::SetGuiThread();
  TformCover window;
  bool flip = false;
  for (auto _ : state) {
    // ShowPicture ignores the path it already shows, so two copies take turns.
    window.ShowPicture(flip ? a : b);
    flip = !flip;
    // The decode and resampling run on the picture thread; the bitmap counts once swapped in.
    window.WaitForPicture();
    benchmark::DoNotOptimize(window.iCover.Rendered().Pixels.data());
  }
  if (window.iCover.Rendered().Width != 327) state.SkipWithError("picture not fitted to the window");
}
// Real time: the work is on the picture thread, not the one that measures.
BENCHMARK(BM_ShowPicture3000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same picture decoded at full size and then reduced: what the DCT scaling saves.
void BM_FullSizeDecode3000(benchmark::State& state) {
  testing::TempDir dir;
  const std::string a = dir.file("a.jpg");
  SaveJpegFile(GrainyPicture(3000, 3000), a, 90);
  for (auto _ : state) {
    TBitmap full = LoadJpegFile(a);
    TBitmap fitted = ScaleBitmap(full, 327, 327);
    benchmark::DoNotOptimize(fitted.Pixels.data());
  }
}
BENCHMARK(BM_FullSizeDecode3000)->Unit(benchmark::kMillisecond);

}  // namespace
