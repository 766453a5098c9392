// Artist, album and the 1 MB front cover of a FLAC, an M4A, an Opus and a WavPack track: our
// container walks beside TagLib reading the same files in the same run.
#include <benchmark/benchmark.h>

#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <string>

#include "common/HostileTracks.h"
#include "common/TestUtil.h"
#include "tags/OtherFormats.h"

namespace {

using namespace sleevo;
using namespace sleevo::testing::hostile;

// Both tables are indexed by the benchmark argument 0 to 3, in the same order as the cases of
// Track's switch.
const char* const kNames[] = {"FLAC", "M4A", "Opus", "WavPack"};
const char* const kExts[] = {".flac", ".m4a", ".opus", ".wv"};

// Standard Base64 with '=' padding, which the Opus comment needs because a Vorbis comment value is
// text. Example: the one byte "M" (0x4D) gives b = 0x4D0000, whose top two 6-bit groups are 19 and
// 16, so the output is "TQ==".
std::string Base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Bytes past the end count as zero, so the last group is still a full 24 bits; the '=' below
    // then stands in for the characters built only from those zeros.
    const uint32_t b = uint32_t(uint8_t(in[i])) << 16 | (i + 1 < in.size() ? uint32_t(uint8_t(in[i + 1])) << 8 : 0) |
                       (i + 2 < in.size() ? uint8_t(in[i + 2]) : 0);
    out += k[b >> 18 & 63];
    out += k[b >> 12 & 63];
    out += i + 1 < in.size() ? k[b >> 6 & 63] : '=';
    out += i + 2 < in.size() ? k[b & 63] : '=';
  }
  return out;
}

// A track of the format with 2 MB of stand-in audio after (or before) its tags.
std::string Track(int format, const std::string& jpeg) {
  const std::string audio(2u << 20, '\x55');
  // Format 0 is FLAC, 1 is M4A, 2 is Opus and anything else is WavPack, matching kNames and kExts.
  switch (format) {
    case 0:
      // The trailing true goes to the picture block because it is the last metadata block before
      // the audio.
      return Flac(FlacBlock(4, XiphComment({"ARTIST=Bench Artist", "ALBUM=Bench Album"})) +
                  FlacBlock(6, FlacPicture(3, "image/jpeg", jpeg), true)) + audio;
    case 1:
      return Mp4WithItems(Atom("\xA9" "ART", Data(1, "Bench Artist")) + Atom("\xA9" "alb", Data(1, "Bench Album")) +
                          Atom("covr", Data(13, jpeg))) + Atom("mdat", audio);
    case 2:
      return Opus(XiphComment({"ARTIST=Bench Artist", "ALBUM=Bench Album",
                               "METADATA_BLOCK_PICTURE=" + Base64(FlacPicture(3, "image/jpeg", jpeg))}));
    default:
      // The cover item's value is the 10-byte name "front.jpg" with its terminating NUL, then the
      // picture; the TagLib benchmark strips those 10 bytes with mid(10).
      return ApeTagged("wvpk" + audio, ApeItem("Artist", "Bench Artist") + ApeItem("Album", "Bench Album") +
                                           ApeItem("Cover Art (Front)", std::string("front.jpg\0", 10) + jpeg, true), 3);
  }
}

struct TTrackFile {
  testing::TempDir dir;
  std::string path, jpeg;
  // The picture is four header bytes plus 1 MiB of filler, 1,048,580 bytes in all; the checks
  // below compare against this size.
  explicit TTrackFile(int format) : jpeg("\xFF\xD8\xFF\xE0" + std::string(1u << 20, '\x42')) {
    path = dir.write(std::string("track") + kExts[format], Track(format, jpeg));
  }
};

void BM_OtherFormatCover_Ours(benchmark::State& state) {
  TTrackFile track(int(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  size_t got = 0;
  for (auto _ : state) {
    const TOtherTags tags = ReadOtherTags(track.path, true);
    got = tags.FrontData.size() + tags.Artist.size() + tags.Album.size();
    benchmark::DoNotOptimize(got);
  }
  // The 23 is "Bench Artist" (12) plus "Bench Album" (11). Only the last iteration's sum is
  // checked.
  if (got != track.jpeg.size() + 23) state.SkipWithError("the tags or the cover were not read");
}
BENCHMARK(BM_OtherFormatCover_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_OtherFormatCover_TagLib(benchmark::State& state) {
  TTrackFile track(int(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  size_t got = 0;
  for (auto _ : state) {
    TagLib::ByteVector cover;
    TagLib::PropertyMap props;
    // Each file is opened with false so that TagLib skips the audio properties and, like
    // ReadOtherTags, reads only tags.
    switch (state.range(0)) {
      case 0: {
        TagLib::FLAC::File f(track.path.c_str(), false);
        props = f.properties();
        if (!f.pictureList().isEmpty()) cover = f.pictureList().front()->data();
        break;
      }
      case 1: {
        TagLib::MP4::File f(track.path.c_str(), false);
        props = f.properties();
        if (f.tag() && f.tag()->contains("covr")) cover = f.tag()->item("covr").toCoverArtList().front().data();
        break;
      }
      case 2: {
        TagLib::Ogg::Opus::File f(track.path.c_str(), false);
        props = f.properties();
        if (f.tag() && !f.tag()->pictureList().isEmpty()) cover = f.tag()->pictureList().front()->data();
        break;
      }
      default: {
        TagLib::WavPack::File f(track.path.c_str(), false);
        props = f.properties();
        if (f.APETag()) {
          const auto items = f.APETag()->itemListMap();
          // TagLib keys APE items by their upper-case form, so the item written as "Cover Art
          // (Front)" is found under this key.
          const auto it = items.find("COVER ART (FRONT)");
          if (it != items.end()) cover = it->second.binaryData().mid(10);
        }
      }
    }
    // Artist and album are ASCII, so their character counts equal the byte lengths summed on our
    // side.
    got = cover.size() + props["ARTIST"].toString().size() + props["ALBUM"].toString().size();
    benchmark::DoNotOptimize(got);
  }
  if (got != track.jpeg.size() + 23) state.SkipWithError("TagLib did not read the tags or the cover");
}
BENCHMARK(BM_OtherFormatCover_TagLib)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
