// A track change as the watcher sees it, to the cover's bitmap ready for the window, for a track
// whose tag holds a large front cover (an MP3, a FLAC and an M4A with the same picture); the parts
// of that road; and how much of a FLAC or M4A the other-format reader reads.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/xiphcomment.h>

#include "common/Pictures.h"
#include "common/TestUtil.h"
#include "core/FakeHost.h"
#include "core/gen_sleevo.h"
#include "lookup/CoverLookup.h"
#include "support/sysutils.h"
#include "tags/OtherFormats.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace {

using namespace sleevo;

// An ID3v2.3 tag with artist, album and the picture as its front cover, then a little audio.
std::string TrackWithCover(const std::string& artist, const std::string& jpeg, const std::string& mime = "image/jpeg") {
  auto be = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto frame = [&](const char* id, const std::string& content) { return id + be(uint32_t(content.size())) + std::string(2, '\0') + content; };
  std::string body = frame("TPE1", '\0' + artist) + frame("TALB", std::string("\0Album", 6)) +
                     (jpeg.empty() ? std::string() : frame("APIC", std::string(1, '\0') + mime + std::string("\0\x03\0", 3) + jpeg));
  const uint32_t n = uint32_t(body.size());
  std::string tag = std::string("ID3\x03\0\0", 6) + char((n >> 21) & 0x7F) + char((n >> 14) & 0x7F) +
                    char((n >> 7) & 0x7F) + char(n & 0x7F) + body;
  return tag + std::string("\xFF\xFB\x90\x44", 4) + std::string(413, '\0');
}

// Thirty seconds of noise encoded by ffmpeg, so that the audio outweighs the tags; TagLib then
// writes artist, album and the front cover as the format keeps them.
std::string OtherTrackWithCover(testing::TempDir& dir, const std::string& name, const std::string& artist,
                                const std::string& jpeg) {
  const std::string path = dir.file(name);
  const std::string codec = name.ends_with(".flac") ? "flac" : "aac";
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i anoisesrc=d=30:r=44100 -c:a " + codec + " '" + path + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  const TagLib::ByteVector data(jpeg.data(), static_cast<unsigned>(jpeg.size()));
  if (codec == "flac") {
    TagLib::FLAC::File f(path.c_str());
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(data);
    f.addPicture(picture);
    f.xiphComment(true)->setArtist(artist);
    f.xiphComment(true)->setAlbum("Album");
    f.save();
  } else {
    TagLib::MP4::File f(path.c_str());
    TagLib::MP4::CoverArtList covers;
    covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, data));
    f.tag()->setItem("covr", covers);
    f.tag()->setArtist(artist);
    f.tag()->setAlbum("Album");
    f.save();
  }
  return path;
}

// The kinds of track the benchmark changes between: the same 3000 x 3000 JPEG in an MP3's, a
// FLAC's and an M4A's tag; a 3000 x 3000 PNG in an MP3's tag; a 2400 x 2400 folder.png beside an
// MP3 without a picture.
const char* const kFormats[] = {"mp3", "flac", "m4a", "mp3 png", "folder.png"};
constexpr int kPngInTag = 3, kFolderPng = 4;

int CoverSide(int format) { return format == kFolderPng ? 2400 : 3000; }

struct Library {
  explicit Library(int format = 0) {
    const int side = CoverSide(format);
    const std::string sleevo = dir.file("plugins") + PathDelim + "sleevo";
    ForceDirectories(sleevo);
    ForceDirectories(dir.file("temp"));
    WriteFileAtomic(sleevo + PathDelim + "cover.ini", "[General]\r\nActive=1\r\n");
    std::string picture;
    if (format >= kPngInTag) {
      picture = EncodePng(testing::GrainyPicture(side, side));
    } else {
      SaveJpegFile(testing::GrainyPicture(side, side), dir.file("cover.jpg"), 55);
      picture = ReadWholeFile(dir.file("cover.jpg"));
    }
    jpegBytes = picture.size();
    const std::string ext = format >= kPngInTag ? "mp3" : kFormats[format];
    for (int i = 0; i < 2; ++i) {
      const std::string artist = i ? "Beta" : "Alpha";
      const std::string name = std::string(1, char('a' + i)) + "." + ext;
      if (format == kFolderPng) {
        // A folder each, so that the change is to another picture.
        const std::string folder = dir.file(std::string(1, char('a' + i)));
        ForceDirectories(folder);
        WriteFileAtomic(folder + PathDelim + "folder.png", picture);
        tracks[i] = folder + PathDelim + name;
        WriteFileAtomic(tracks[i], TrackWithCover(artist, ""));
      } else if (format == 0 || format == kPngInTag) {
        tracks[i] = dir.write(name, TrackWithCover(artist, picture, format == kPngInTag ? "image/png" : "image/jpeg"));
      } else {
        tracks[i] = OtherTrackWithCover(dir, name, artist, picture);
      }
    }
  }
  testing::TempDir dir;
  std::string tracks[2];
  size_t jpegBytes = 0;
};

// Each iteration is one tick that sees a new track, to the cover in the window: tag read, picture
// extracted and decoded to fit on the picture thread, then swapped in on the window's thread.
// The argument: an MP3 (0), a FLAC (1) or an M4A (2), with the same 3000 x 3000 JPEG of about
// 1 MB as its front cover; an MP3 with a 3000 x 3000 PNG (3); a 2400 x 2400 folder.png (4).
void BM_TrackChangeToBitmap(benchmark::State& state) {
  const int format = int(state.range(0));
  const int side = CoverSide(format);
  Library lib(format);
  if (lib.tracks[0].empty()) return state.SkipWithError("ffmpeg could not make the track");
  state.SetLabel(kFormats[format]);
  TFakeHost host(lib.dir.path());
  PluginInit(host, TFakeHost::kWindow);
  LookupTempDir = lib.dir.file("temp") + PathDelim;
  int i = 0;
  for (auto _ : state) {
    host.Play(lib.tracks[i++ % 2]);
    WatchTimer->Tick();
    formCover->WaitForPicture();
    benchmark::DoNotOptimize(formCover->iCover.Rendered().Pixels.data());
  }
  if (formCover->iCover.PictureWidth() != side) state.SkipWithError("the cover was not shown");
  if (formCover->PicturePending()) state.SkipWithError("the picture thread did not finish");
  state.counters["picture_MB"] = double(lib.jpegBytes) / 1e6;
  PluginQuit();
}
// Real time: the work is on the picture thread, not the one that measures.
BENCHMARK(BM_TrackChangeToBitmap)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMillisecond);

// What the other-format reader takes of a FLAC (1) or an M4A (2): the tags and the picture, not
// the audio.
void BM_OtherFormatBytesRead(benchmark::State& state) {
  Library lib(int(state.range(0)));
  if (lib.tracks[0].empty()) return state.SkipWithError("ffmpeg could not make the track");
  state.SetLabel(kFormats[state.range(0)]);
  TOtherTags read;
  for (auto _ : state) {
    read = ReadOtherTags(lib.tracks[0], true);
    benchmark::DoNotOptimize(read.FrontData.data());
  }
  if (read.FrontData.size() != lib.jpegBytes) state.SkipWithError("the cover was not read");
  state.counters["file_MB"] = double(FileSize(lib.tracks[0])) / 1e6;
  state.counters["read_MB"] = double(read.BytesRead) / 1e6;
  state.counters["picture_MB"] = double(lib.jpegBytes) / 1e6;
}
BENCHMARK(BM_OtherFormatBytesRead)->DenseRange(1, 2)->Unit(benchmark::kMillisecond);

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
