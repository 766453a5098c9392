// Tag rewrites of large tracks.
//  BM_DetachShrinkingTag/N: detach on an N MB track whose tag shrinks; it is rewritten in place,
//    so the bytes written (counted through the file layer) and the time do not grow with N.
//  BM_RewriteManyFrames/N: read, check and rewrite a tag of N small frames, a third of them
//    duplicates and a sixth empty: the duplicate check and the empty-frame drop are one pass
//    each, so the time grows with N, not N squared.
//  BM_AttachGrowingTag: a 1 MB picture attached to a 100 MB track without room; the one copy of
//    the audio, beside BM_Cp and BM_CpSync (cp of the same file, then cp and sync) in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "tagwrite/TagWriteUtil.h"

using namespace sleevo;
using sleevo::testing::TempDir;

namespace {

TempDir& Dir() {
  static TempDir dir;
  return dir;
}

std::string PictureFrame(size_t size) {
  return tagbytes::Frame24("APIC", std::string("\0image/jpeg\0\x03\0", 14) + tagwrite::Picture(size));
}

void BM_DetachShrinkingTag(benchmark::State& state) {
  const int64_t mb = state.range(0);
  const std::string head = tagbytes::Tag(4, tagbytes::Frame24("TALB", tagbytes::Text(0, "Album")) + PictureFrame(1 << 20));
  const std::string track = Dir().write("detach" + std::to_string(mb) + ".mp3", head + tagwrite::Audio(size_t(mb) << 20));
  int64_t written = 0;
  for (auto _ : state) {
    tagwrite::CountingLayer layer;
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    TID3Frame* picture;
    tag.FindFrame(TID3FrameID::fiPicture, picture);
    tag.DetachFrame(picture);
    tag.DropEmptyFrames();
    tag.WriteTag(layer);
    written = layer.written;
    state.PauseTiming();
    std::string reason;
    SystemFileLayer().OpenExclusive(track, true, reason)->WriteAt(0, head.data(), head.size());
    state.ResumeTiming();
  }
  state.counters["bytes_written"] = double(written);
  state.counters["track_MB"] = double(mb);
}
BENCHMARK(BM_DetachShrinkingTag)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RewriteManyFrames(benchmark::State& state) {
  const int n = int(state.range(0));
  std::string body;
  for (int i = 0; i < n; ++i) {
    switch (i % 6) {
      case 0: case 1: body += tagbytes::Frame23("TXXX", tagbytes::Text(0, "key" + std::to_string(i) + std::string(1, '\0') + "v")); break;
      case 2: body += tagbytes::Frame23("COMM", tagbytes::Text(0, "eng" + std::to_string(i % 1000) + std::string(1, '\0') + "c")); break;
      case 3: body += tagbytes::Frame23("TIT2", tagbytes::Text(0, "title")); break;
      case 4: body += tagbytes::Frame23("TALB", tagbytes::Text(0, "")); break;
      default: body += tagbytes::Frame23("WOAR", "http://a/" + std::to_string(i % 500)); break;
    }
  }
  const std::string original = tagbytes::Tag(3, body) + tagwrite::Audio(1000);
  const std::string track = Dir().write("many" + std::to_string(n) + ".mp3", original);
  size_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Dir().write("many" + std::to_string(n) + ".mp3", original);
    state.ResumeTiming();
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    tag.WriteTag();
    left = tag.Frames().size();
  }
  state.counters["frames_read"] = double(n);
  state.counters["frames_written"] = double(left);
}
BENCHMARK(BM_RewriteManyFrames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& BigTrack() {
  static const std::string path = [] {
    const std::string p = Dir().write("original.mp3", tagbytes::Tag(3, tagbytes::Frame23("TALB", tagbytes::Text(0, "A"))) +
                                                          tagwrite::Audio(100 << 20));
    return p;
  }();
  return path;
}

void BM_AttachGrowingTag(benchmark::State& state) {
  const std::string track = Dir().file("attach.mp3");
  const std::string picture = tagwrite::Picture(1 << 20);
  for (auto _ : state) {
    state.PauseTiming();
    unlink(track.c_str());
    if (link(BigTrack().c_str(), track.c_str()) != 0) state.SkipWithError("link failed");
    state.ResumeTiming();
    tagwrite::AttachPicture(track, picture);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (100 << 20));
}
BENCHMARK(BM_AttachGrowingTag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void CopyWithCp(benchmark::State& state, bool sync) {
  const std::string target = Dir().file("cp.mp3");
  const std::string cmd = "cp '" + BigTrack() + "' '" + target + "'" + (sync ? " && sync '" + target + "'" : "");
  for (auto _ : state) {
    state.PauseTiming();
    unlink(target.c_str());
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (100 << 20));
}
void BM_Cp(benchmark::State& state) { CopyWithCp(state, false); }
void BM_CpSync(benchmark::State& state) { CopyWithCp(state, true); }
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_CpSync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
