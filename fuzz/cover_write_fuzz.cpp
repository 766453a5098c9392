// The FLAC, Ogg and MP4 cover writers over arbitrary tracks: the first byte picks the format as
// other_formats_fuzz does, the rest is the track. No crash; a refusal leaves the track byte for
// byte; a picture stored reads back whole, one picture more than before and among them a front
// cover of its size, and removing the first picture again leaves a track the walk reads whole.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>

#include "support/sysutils.h"
#include "tags/CoverWrite.h"

using namespace sleevo;

namespace {

// In memory where there is such a folder, since every rewrite ends with a sync.
std::string Scratch(const char* ext) {
  return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/cover_write_fuzz_" + std::to_string(getpid()) + ext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  constexpr int kFormats = static_cast<int>(TOtherFormat::Asf);
  const auto format = static_cast<TOtherFormat>(1 + data[0] % kFormats);
  const char* ext = format == TOtherFormat::Flac ? ".flac" : format == TOtherFormat::OggVorbis ? ".ogg"
                  : format == TOtherFormat::Opus ? ".opus" : format == TOtherFormat::Mp4 ? ".m4a" : nullptr;
  if (!ext) return 0;
  const std::string path = Scratch(ext);
  const std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteNewFile(path, original);

  TCoverEdit edit;
  edit.Attach = true;
  edit.Mime = "image/jpeg";
  edit.Data = std::string("\xFF\xD8\xFF\xE0", 4) + original.substr(0, 32);
  const size_t picturesBefore = ReadOtherTags(path, false, true).Pictures.size();
  TCoverEditResult done;
  try {
    done = EditTrackCover(path, edit, SystemFileLayer());
  } catch (const std::exception&) {
    if (ReadWholeFile(path) != original) __builtin_trap();
    unlink(path.c_str());
    return 0;
  }
  if (!done.Changed) {
    if (ReadWholeFile(path) != original) __builtin_trap();
  } else {
    const TOtherTags read = ReadOtherTags(path, false, true);
    if (!read.Valid || !read.Whole || read.Pictures.size() != picturesBefore + 1) __builtin_trap();
    bool added = false;
    for (const TOtherPicture& p : read.Pictures)
      added = added || (p.Size == edit.Data.size() && (format == TOtherFormat::Mp4 || p.Type == 3));
    if (!added) __builtin_trap();
    try {
      EditTrackCover(path, {}, SystemFileLayer());
    } catch (const std::exception&) {
      __builtin_trap();  // what was just written whole is removed whole
    }
    if (!ReadOtherTags(path, false, true).Whole) __builtin_trap();
  }
  unlink(path.c_str());
  return 0;
}
