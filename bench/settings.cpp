// Loading cover.ini and blacklist.txt as no user writes them: CPU time per load, and the peak
// memory of one load (counter peak_MB). Run one input at a time under /usr/bin/time -v for the
// process's own peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include "common/PeakMemory.h"
#include "common/SettingsFloods.h"
#include "common/TestUtil.h"
#include "lookup/Blacklist.h"
#include "support/JIniFile.h"
#include "support/sysutils.h"

namespace {

using namespace sleevo;
using namespace sleevo::testing;

// Counters below divide by this, so peak_MB and file_MB are in units of 1,048,576 bytes.
constexpr size_t MB = 1 << 20;

// The input is generated and written once, its memory peak is taken from one load outside timing,
// and only then are repeated loads timed; Store needs a default constructor and
// LoadFromFile(path).
template <class Store>
void LoadFile(benchmark::State& state, const std::function<std::string()>& make) {
  // Kept for the whole function so the file stays on disk through the timed loop.
  TempDir dir;
  const std::string path = dir.write("settings", make());
  const uint64_t size = uint64_t(FileSize(path));
  {
    Store store;
    const size_t growth = PeakMemoryGrowth([&] { store.LoadFromFile(path); });
    state.counters["peak_MB"] = double(growth) / double(MB);
  }
  for (auto _ : state) {
    // A fresh store each iteration, so every load starts empty instead of adding to an earlier
    // one.
    Store store;
    benchmark::DoNotOptimize(store.LoadFromFile(path));
  }
  state.counters["file_MB"] = double(size) / double(MB);
}

void Ini(benchmark::State& state, std::function<std::string()> make) { LoadFile<TJIniFile>(state, make); }
void List(benchmark::State& state, std::function<std::string()> make) { LoadFile<TBlacklist>(state, make); }

// Distinct five-letter names, as many as fit in size: about as many lines as a file of that
// size can make the store keep.
std::string ShortNames(size_t size, const char* before, const char* after) {
  std::string text = "[General]\n";
  for (uint32_t i = 0; text.size() < size; ++i) {
    text += before;
    // Five base-26 letters, lowest first: i = 27 gives 27 % 26 = 1, then 1 % 26 = 1, then zeros,
    // so "bbaaa"; names stay distinct while i is below 26^5 = 11,881,376.
    for (uint32_t d = 0, n = i; d < 5; ++d, n /= 26) text += char('a' + n % 26);
    text += after;
  }
  return text;
}

std::string IniComments(size_t size) { return PaddedBeyond(size, "[General]\r\nActive=1\r\n", "# a comment, one of many\r\n"); }

BENCHMARK_CAPTURE(Ini, LineFeeds30MB, [] { return LineFeeds(30 * MB); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, SectionOfLineFeeds1MB, [] { return "[General]\r\n" + LineFeeds(MB - 16); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, Keys20k, [] { return IniWithKeys(20000); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, Keys40k, [] { return IniWithKeys(40000); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, Keys80k, [] { return IniWithKeys(80000); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, Sections80k, [] { return IniWithSections(80000); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, ShortKeys16MB, [] { return ShortNames(16 * MB - 8, "", "\n"); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, ShortSections16MB, [] { return ShortNames(16 * MB - 8, "[", "]\n"); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ini, Comments17MB, [] { return IniComments(17 * MB); })->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(List, LineFeeds30MB, [] { return LineFeeds(30 * MB); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(List, LineFeeds16MB, [] { return LineFeeds(16 * MB); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(List, ShortEntries16MB, [] { return PaddedBeyond(16 * MB - 2, "", "a\n"); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(List, Entries80k, [] { return BlacklistWithEntries(80000); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(List, Entries17MB, [] { return PaddedBeyond(17 * MB, "", "SOME ARTIST - SOME ALBUM-FRONT\r\n"); })
    ->Unit(benchmark::kMillisecond);

}  // namespace
