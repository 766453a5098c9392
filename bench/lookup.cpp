// A track change as the watcher sees it, to the cover's bitmap ready for the window, for a track
// whose tag holds a large front cover; and the parts of that road.
#include <benchmark/benchmark.h>

#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "core/FakeHost.h"
#include "core/gen_sleevo.h"
#include "lookup/CoverLookup.h"
#include "support/sysutils.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace {

using namespace sleevo;

// An ID3v2.3 tag with artist, album and the picture as its front cover, then a little audio.
std::string TrackWithCover(const std::string& artist, const std::string& jpeg) {
  auto be = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto frame = [&](const char* id, const std::string& content) { return id + be(uint32_t(content.size())) + std::string(2, '\0') + content; };
  std::string body = frame("TPE1", '\0' + artist) + frame("TALB", std::string("\0Album", 6)) +
                     frame("APIC", std::string("\0image/jpeg\0\x03\0", 14) + jpeg);
  const uint32_t n = uint32_t(body.size());
  std::string tag = std::string("ID3\x03\0\0", 6) + char((n >> 21) & 0x7F) + char((n >> 14) & 0x7F) +
                    char((n >> 7) & 0x7F) + char(n & 0x7F) + body;
  return tag + std::string("\xFF\xFB\x90\x44", 4) + std::string(413, '\0');
}

struct Library {
  Library() {
    const std::string sleevo = dir.file("plugins") + PathDelim + "sleevo";
    ForceDirectories(sleevo);
    ForceDirectories(dir.file("temp"));
    WriteFileAtomic(sleevo + PathDelim + "cover.ini", "[General]\r\nActive=1\r\n");
    const std::string picture = dir.file("cover.jpg");
    SaveJpegFile(testing::GrainyPicture(3000, 3000), picture, 55);
    const std::string jpeg = ReadWholeFile(picture);
    jpegBytes = jpeg.size();
    tracks[0] = dir.write("a.mp3", TrackWithCover("Alpha", jpeg));
    tracks[1] = dir.write("b.mp3", TrackWithCover("Beta", jpeg));
  }
  testing::TempDir dir;
  std::string tracks[2];
  size_t jpegBytes = 0;
};

// Each iteration is one tick that sees a new track: tag read, picture extracted, decoded to fit.
void BM_TrackChangeToBitmap(benchmark::State& state) {
  Library lib;
  TFakeHost host(lib.dir.path());
  PluginInit(host, TFakeHost::kWindow);
  LookupTempDir = lib.dir.file("temp") + PathDelim;
  int i = 0;
  for (auto _ : state) {
    host.Play(lib.tracks[i++ % 2]);
    WatchTimer->Tick();
    benchmark::DoNotOptimize(formCover->iCover.Rendered().Pixels.data());
  }
  if (formCover->iCover.PictureWidth() != 3000) state.SkipWithError("the cover was not shown");
  state.counters["jpeg_MB"] = double(lib.jpegBytes) / 1e6;
  PluginQuit();
}
BENCHMARK(BM_TrackChangeToBitmap)->Unit(benchmark::kMillisecond);

void BM_PartTagRead(benchmark::State& state) {
  Library lib;
  TFakeHost host(lib.dir.path());
  PluginInit(host, TFakeHost::kWindow);
  for (auto _ : state) {
    ReadTrackTags(lib.tracks[0]);
    benchmark::DoNotOptimize(TrackArtist.data());
  }
  PluginQuit();
}
BENCHMARK(BM_PartTagRead)->Unit(benchmark::kMillisecond);

// The tag read again and its picture written to cover_from_tag.jpg.
void BM_PartExtraction(benchmark::State& state) {
  Library lib;
  TFakeHost host(lib.dir.path());
  PluginInit(host, TFakeHost::kWindow);
  LookupTempDir = lib.dir.file("temp") + PathDelim;
  ReadTrackTags(lib.tracks[0]);
  for (auto _ : state) benchmark::DoNotOptimize(ExtractTagCover());
  PluginQuit();
}
BENCHMARK(BM_PartExtraction)->Unit(benchmark::kMillisecond);

void BM_PartDecode(benchmark::State& state) {
  Library lib;
  TformCover window;
  const std::string picture = lib.dir.file("cover.jpg");
  for (auto _ : state) {
    window.iCover.LoadFromFile(picture);
    benchmark::DoNotOptimize(window.iCover.Rendered().Pixels.data());
  }
}
BENCHMARK(BM_PartDecode)->Unit(benchmark::kMillisecond);

}  // namespace
