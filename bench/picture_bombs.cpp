// Processor time of one decode of each picture bomb, refused or shown, beside a real cover of the
// same kind; the counter "s_per_MB" is the time per megabyte of file.
#include <benchmark/benchmark.h>

#include <string>

#include "common/PictureBombs.h"
#include "common/Pictures.h"
#include "platform/Picture.h"

namespace {

using namespace sleevo;

void Decode(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(DecodePicture(bytes, 327, 454));
    } catch (const EInvalidGraphic&) {
    }
  }
  state.counters["bytes"] = double(bytes.size());
  state.counters["s_per_MB"] = benchmark::Counter(double(bytes.size()) / (1 << 20),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_JpegBomb(benchmark::State& state) {
  static const std::vector<testing::Bomb> bombs = testing::JpegBombs();
  const testing::Bomb& bomb = bombs[size_t(state.range(0))];
  state.SetLabel(bomb.name);
  Decode(state, bomb.bytes);
}
BENCHMARK(BM_JpegBomb)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_PngText(benchmark::State& state) {
  static const std::string png = testing::InflatingPng(64, 64, 0, 850, 7'900'000);
  Decode(state, png);
}
BENCHMARK(BM_PngText)->Unit(benchmark::kMillisecond);

void BM_PngTrailingData(benchmark::State& state) {
  static const std::string png = testing::InflatingPng(64, 64, 1'000'000'000, 0, 0);
  Decode(state, png);
}
BENCHMARK(BM_PngTrailingData)->Unit(benchmark::kMillisecond);

// A real cover for comparison: 1500 x 1500 with grain, baseline at quality 90.
void BM_ProgressiveCover(benchmark::State& state) {
  static const std::string jpeg = EncodeJpeg(testing::GrainyPicture(1500, 1500), 90);
  Decode(state, jpeg);
}
BENCHMARK(BM_ProgressiveCover)->Unit(benchmark::kMillisecond);

}  // namespace
