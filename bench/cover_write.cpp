// Covers stored in a 100 MB FLAC, which is rewritten through a copy beside it whatever the room.
//  BM_FlacAttachIntoPadding: a 256 KB picture into a track whose padding has room for it (the
//    metadata keeps its size).
//  BM_FlacAttachWithoutPadding: the same picture into a track without padding (the audio moves).
//  BM_FlacMetadataOverwrite: for comparison only, what rewriting just the metadata region in
//    place would cost (write it over the head of a copy, then sync): the path not taken, since a
//    crash in the middle of it would leave a half-written track.
//  BM_FlacCp, BM_FlacCpSync: cp of the same track, and cp then sync, in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "common/HostileTracks.h"
#include "common/TestUtil.h"
#include "tags/CoverWrite.h"

using namespace sleevo;
using sleevo::testing::TempDir;
namespace hostile = sleevo::testing::hostile;

namespace {

// SLEEVO_BENCH_AUDIO_MB shrinks the track for the suite's brief run, which checks only that
// every case still measures.
const size_t kAudio = [] {
  const char* mb = std::getenv("SLEEVO_BENCH_AUDIO_MB");
  const long n = mb ? std::atol(mb) : 0;
  return size_t(n > 0 && n <= 1024 ? n : 100) << 20;
}();
constexpr size_t kPicture = size_t(256) << 10;

TempDir& Dir() {
  static TempDir dir;
  return dir;
}

std::string Picture() {
  std::string p = "\xFF\xD8\xFF\xE0";
  p.resize(kPicture, 'p');
  return p;
}

// A 100 MB track, written once per padding size.
const std::string& BigFlac(size_t padding) {
  static std::map<size_t, std::string> made;
  auto& path = made[padding];
  if (!path.empty()) return path;
  std::string head = "fLaC" + hostile::FlacBlock(0, std::string(34, '\x11')) +
                     hostile::FlacBlock(4, hostile::XiphComment({"ARTIST=A", "ALBUM=B"}), padding == 0);
  if (padding) head += hostile::FlacBlock(1, std::string(padding, '\0'), true);
  std::string audio(kAudio, '\0');
  uint32_t x = 7;
  for (char& c : audio) c = char((x = x * 1103515245u + 12345u) >> 16);
  path = Dir().write("big" + std::to_string(padding) + ".flac", head + audio);
  return path;
}

void Attach(benchmark::State& state, size_t padding) {
  const std::string track = Dir().file("attach.flac");
  TCoverEdit edit;
  edit.Attach = true;
  edit.Mime = "image/jpeg";
  edit.Data = Picture();
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh name for the same file: the rewrite replaces the name, never the big track.
    unlink(track.c_str());
    if (link(BigFlac(padding).c_str(), track.c_str()) != 0) state.SkipWithError("link failed");
    state.ResumeTiming();
    if (!EditTrackCover(track, edit, SystemFileLayer()).Changed) state.SkipWithError("nothing stored");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAudio));
}
void BM_FlacAttachIntoPadding(benchmark::State& state) { Attach(state, 2 * kPicture); }
void BM_FlacAttachWithoutPadding(benchmark::State& state) { Attach(state, 0); }
BENCHMARK(BM_FlacAttachIntoPadding)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlacAttachWithoutPadding)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlacMetadataOverwrite(benchmark::State& state) {
  const std::string copy = Dir().file("inplace.flac");
  if (std::system(("cp '" + BigFlac(2 * kPicture) + "' '" + copy + "'").c_str()) != 0) state.SkipWithError("cp failed");
  const std::string region(4 + 38 + 4 + 30 + 4 + 2 * kPicture, 'm');
  const int fd = open(copy.c_str(), O_WRONLY);
  for (auto _ : state) {
    if (pwrite(fd, region.data(), region.size(), 0) != ssize_t(region.size()) || fsync(fd) != 0) state.SkipWithError("write failed");
  }
  close(fd);
}
BENCHMARK(BM_FlacMetadataOverwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyWithCp(benchmark::State& state, bool sync) {
  const std::string target = Dir().file("cp.flac");
  const std::string cmd = "cp '" + BigFlac(0) + "' '" + target + "'" + (sync ? " && sync '" + target + "'" : "");
  for (auto _ : state) {
    state.PauseTiming();
    unlink(target.c_str());
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAudio));
}
void BM_FlacCp(benchmark::State& state) { CopyWithCp(state, false); }
void BM_FlacCpSync(benchmark::State& state) { CopyWithCp(state, true); }
BENCHMARK(BM_FlacCp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlacCpSync)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
