// Tag reading hot paths: taking artist, album and the first picture from 1,000 MP3 files that
// each carry a 1 MB front cover (side by side with TagLib on the same files), and the MPEG
// frame-sync search over a 50 MB file that has no sync.
#include <benchmark/benchmark.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/jUtils.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/JMp3.h"

namespace {

namespace fs = std::filesystem;
using namespace sleevo;

std::string Synchsafe(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (7 * i)) & 0x7F));
  return s;
}
std::string Frame23(const std::string& id, const std::string& content) {
  std::string s = id;
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(content.size() >> (8 * i)));
  return s + std::string(2, '\0') + content;
}

// A scratch folder with the benchmark's files, removed when the program ends.
struct Fixture {
  fs::path dir;
  std::vector<std::string> covers;  // 1,000 tracks with a 1 MB cover each
  std::string noSync;               // 50 MB without a frame sync
  size_t pictureSize = 1 << 20;

  Fixture() {
    dir = fs::temp_directory_path() / ("sleevo-bench-tags-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(7);
    std::string picture(pictureSize, '\0');
    for (auto& c : picture) c = static_cast<char>(rng());
    std::string audio = std::string("\xFF\xFB\x90\x44", 4) + std::string(413, '\0');
    for (int i = 0; i < 1000; ++i) {
      picture[0] = static_cast<char>(i);  // distinct files, no shared pages
      std::string body = Frame23("TPE1", "\1\xFF\xFE" + std::string("A\0r\0t\0", 6)) +
                         Frame23("TALB", std::string("\0Album ", 7) + std::to_string(i)) +
                         Frame23("APIC", std::string("\0image/jpeg\0\x03\0", 14) + picture) +
                         std::string(1024, '\0');
      std::string path = (dir / ("t" + std::to_string(i) + ".mp3")).string();
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::string head = std::string("ID3\x03\x00\x00", 6) + Synchsafe(static_cast<uint32_t>(body.size()));
      std::fwrite(head.data(), 1, head.size(), f);
      std::fwrite(body.data(), 1, body.size(), f);
      std::fwrite(audio.data(), 1, audio.size(), f);
      std::fclose(f);
      covers.push_back(path);
    }
    // Random bytes in which every 0xFF is followed by a byte that cannot complete a sync.
    std::string bytes(50u << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      auto b = static_cast<unsigned char>(rng());
      if (i > 0 && static_cast<unsigned char>(bytes[i - 1]) == 0xFF) b &= 0xDF;
      bytes[i] = static_cast<char>(b);
    }
    noSync = (dir / "nosync.mp3").string();
    std::FILE* f = std::fopen(noSync.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

void BM_CoverTags_Sleevo(benchmark::State& state) {
  auto& fx = Files();
  TID3v2 tag;  // one object reused for every track, as the cover lookup does
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& path : fx.covers) {
      tag.SetFileName(path);
      tag.SetActive(true);
      auto artist = tag.Texts.LeadArtist();
      std::string album = tag.Texts.Album();
      TID3Frame* frame = nullptr;
      if (!tag.FindFrame(TID3FrameID::fiPicture, frame)) state.SkipWithError("no picture");
      auto* picture = static_cast<TID3PictureFrame*>(frame);
      bytes += picture->DataLength();
      benchmark::DoNotOptimize(artist);
      benchmark::DoNotOptimize(album);
      benchmark::DoNotOptimize(picture->Data.data());
      tag.SetActive(false);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fx.covers.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_CoverTags_TagLib(benchmark::State& state) {
  auto& fx = Files();
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& path : fx.covers) {
      TagLib::MPEG::File file(path.c_str(), false);
      TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
      if (!tag) state.SkipWithError("no tag");
      TagLib::String artist = tag->artist();
      TagLib::String album = tag->album();
      const auto& pictures = tag->frameListMap()["APIC"];
      if (pictures.isEmpty()) state.SkipWithError("no picture");
      auto* picture = static_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
      TagLib::ByteVector data = picture->picture();
      bytes += data.size();
      benchmark::DoNotOptimize(artist);
      benchmark::DoNotOptimize(album);
      benchmark::DoNotOptimize(data.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fx.covers.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_FrameSyncSearch_50MB(benchmark::State& state) {
  auto& fx = Files();
  for (auto _ : state) {
    std::FILE* f = std::fopen(fx.noSync.c_str(), "rb");
    int64_t at = TJMp3::FindFrameSync(f);
    std::fclose(f);
    if (at != -1) state.SkipWithError("found a sync");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (50 << 20));
}

// The literal byte-at-a-time search with two binary texts per byte, over the first 1 MB only,
// for scale.
void BM_FrameSyncSearch_Literal_1MB(benchmark::State& state) {
  auto& fx = Files();
  for (auto _ : state) {
    std::FILE* f = std::fopen(fx.noSync.c_str(), "rb");
    int prev = 0, c;
    long n = 0;
    bool found = false;
    while (n < (1 << 20) && (c = std::fgetc(f)) != EOF) {
      ++n;
      if ((IntToBin(prev, 8) + IntToBin(c, 8)).substr(0, 11) == "11111111111") {
        found = true;
        break;
      }
      prev = c;
    }
    std::fclose(f);
    if (found) state.SkipWithError("found a sync");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

BENCHMARK(BM_CoverTags_Sleevo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoverTags_TagLib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameSyncSearch_50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameSyncSearch_Literal_1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
