// The cover editor on a 3000 x 3000 picture: cutting, a quarter turn and brightness, alone and
// as the editor's controls run them; and Save's JPEG encoding side by side with libjpeg-turbo's
// own cjpeg at the same quality on the same pixels.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "platform/BitmapOps.h"
#include "platform/Picture.h"
#include "support/sysutils.h"
#include "ui/frmEdit.h"

extern char** environ;

namespace {

using namespace sleevo;
using testing::GrainyPicture;

const int kSide = 3000;

const TBitmap& Source() {
  static const TBitmap source = GrainyPicture(kSide, kSide);
  return source;
}

// As the editor does it, into storage kept from the last edit.
void BM_CropTurnBrighten(benchmark::State& state) {
  TBitmap cut, result;
  int i = 0;
  for (auto _ : state) {
    const int margin = (i++ & 1) * 10;  // a different rectangle each time
    CropBitmapInto(Source(), margin, margin, kSide - 2 * margin, kSide - 2 * margin, cut);
    TurnAndBrightenInto(cut, 90, 40, result);
    benchmark::DoNotOptimize(result.Pixels.data());
  }
}
BENCHMARK(BM_CropTurnBrighten)->Unit(benchmark::kMillisecond);

// The same with fresh pictures each time (the first edit of a picture).
void BM_CropTurnBrightenFresh(benchmark::State& state) {
  for (auto _ : state) {
    const TBitmap cut = CropBitmap(Source(), 0, 0, kSide, kSide);
    const TBitmap result = TurnAndBrighten(cut, 270, -40);
    benchmark::DoNotOptimize(result.Pixels.data());
  }
}
BENCHMARK(BM_CropTurnBrightenFresh)->Unit(benchmark::kMillisecond);

void BM_Part(benchmark::State& state) {
  TBitmap out;
  const int part = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (part == 0) CropBitmapInto(Source(), 0, 0, kSide, kSide, out);
    if (part == 1) TurnAndBrightenInto(Source(), 90, 0, out);
    if (part == 2) TurnAndBrightenInto(Source(), 0, 40, out);
    benchmark::DoNotOptimize(out.Pixels.data());
  }
  state.SetLabel(part == 0 ? "crop" : part == 1 ? "quarter turn" : "brightness");
}
BENCHMARK(BM_Part)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Through the editor's controls: a crop value, a turn and a brightness step, each rebuilding the
// result as the user's action does.
void BM_EditorActions(benchmark::State& state) {
  testing::TempDir dir;
  const std::string path = dir.file("cover.jpg");
  SaveJpegFile(Source(), path, 90);
  TFormEdit editor;
  editor.Edit(path);
  int i = 0;
  for (auto _ : state) {
    ++i;
    editor.seLeft.SetValue((i & 1) * 10);
    editor.SpeedButton1.Click();
    editor.tbBrightness.SetPosition((i & 1) ? 40 : -40);
    benchmark::DoNotOptimize(editor.bmImage.Result().Pixels.data());
  }
}
BENCHMARK(BM_EditorActions)->Unit(benchmark::kMillisecond);

// Save's encoding of the result at quality 60, to memory and to the file (written beside the
// cover, then put in its place).
void BM_EncodeQuality60(benchmark::State& state) {
  size_t size = 0;
  for (auto _ : state) size = EncodeJpeg(Source(), 60).size();
  state.counters["jpeg_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_EncodeQuality60)->Unit(benchmark::kMillisecond);

void BM_SaveQuality60(benchmark::State& state) {
  testing::TempDir dir;
  const std::string path = dir.file("cover.jpg");
  for (auto _ : state) SaveJpegFile(Source(), path, 60);
  state.counters["jpeg_MB"] = static_cast<double>(FileSize(path)) / 1e6;
}
BENCHMARK(BM_SaveQuality60)->Unit(benchmark::kMillisecond)->UseRealTime();

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// libjpeg-turbo's cjpeg on the same pixels as a PPM file, at quality 60 with baseline tables:
// reading the file, encoding and writing, plus starting the process.
void BM_Cjpeg(benchmark::State& state) {
  testing::TempDir dir;
  const std::string ppm = dir.file("cover.ppm"), out = dir.file("cjpeg.jpg");
  {
    std::string data = "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n";
    data.reserve(data.size() + Source().Pixels.size() * 3);
    for (uint32_t p : Source().Pixels) {
      data += static_cast<char>(p >> 16);
      data += static_cast<char>(p >> 8);
      data += static_cast<char>(p);
    }
    WriteFileAtomic(ppm, data);
  }
  for (auto _ : state)
    if (Run({"cjpeg", "-quality", "60", "-baseline", "-outfile", out, ppm}) != 0) {
      state.SkipWithError("cjpeg did not run (libjpeg-turbo-progs)");
      return;
    }
  // The same parameters give the same stream.
  state.counters["jpeg_MB"] = static_cast<double>(FileSize(out)) / 1e6;
  state.counters["same_bytes"] = testing::ReadFile(out) == EncodeJpeg(Source(), 60) ? 1 : 0;
}
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// What starting cjpeg alone costs, to read the figure above by.
void BM_CjpegStart(benchmark::State& state) {
  for (auto _ : state) Run({"cjpeg", "-version"});
}
BENCHMARK(BM_CjpegStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
