// Processor time of one read of each crafted track (a flood or a lying size in every container
// the other-format reader walks); the counter "s_per_MB" is the time per megabyte of file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/HostileTracks.h"
#include "common/TestUtil.h"
#include "tags/OtherFormats.h"

namespace {

using namespace sleevo;

void BM_HostileTrack(benchmark::State& state) {
  static testing::TempDir dir;
  static const std::vector<testing::hostile::TCase> cases = testing::hostile::Cases();
  const testing::hostile::TCase& c = cases[size_t(state.range(0))];
  const std::string bytes = c.make();
  const std::string path = dir.write("track" + std::string(c.ext), bytes);
  state.SetLabel(c.name);
  for (auto _ : state) benchmark::DoNotOptimize(ReadOtherTags(path, true));
  std::remove(path.c_str());
  state.counters["MB"] = double(bytes.size()) / (1 << 20);
  state.counters["s_per_MB"] = benchmark::Counter(double(bytes.size()) / (1 << 20),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HostileTrack)->DenseRange(0, int(sleevo::testing::hostile::Cases().size()) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
