// Opens a fuzzed tag, appends a picture, writes the tag into a scratch track and reads it back:
// no crash, the bytes after the old tag survive, and what is read back renders to the same tag
// as what was in memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/sysutils.h"
#include "tags/ID3v2.h"

using namespace sleevo;

namespace {

const std::string kAudio = std::string("\xFF\xFB\x90\x44", 4) + std::string(60, 'a') + "TAG";

// In memory where there is such a folder, since every write ends with a sync.
std::string Scratch() {
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/id3v2_write_fuzz_" + std::to_string(getpid()) + ".mp3";
  return path;
}

uint64_t TagEnd(const std::string& file) {
  if (file.size() < 10 || file.compare(0, 3, "ID3") != 0) return 0;
  return 10 + (uint64_t(file[6] & 0x7F) << 21 | uint64_t(file[7] & 0x7F) << 14 |
               uint64_t(file[8] & 0x7F) << 7 | uint64_t(file[9] & 0x7F));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string original = input + kAudio;
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(original.data(), 1, original.size(), f);
    std::fclose(f);
  }
  // A header may claim a body far beyond the input; rewriting megabytes of padding in place finds
  // nothing new and only slows the search.
  if (TagEnd(original) > (uint64_t(1) << 20)) return 0;
  TID3v2 tag;
  tag.SetFileName(path);
  try {
    tag.SetActive(true);
  } catch (const EID3Error&) {
    return 0;
  }
  std::string written;
  try {
    auto* picture = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
    picture->MIMEType = "image/jpeg";
    picture->PictureType = ptCoverFront;
    picture->Data = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\xFF\x00\xFF", 13) + input.substr(0, 64);
    tag.DropEmptyFrames();
    tag.WriteTag();
    written = tag.RenderTag();
  } catch (const EID3Error&) {
    return 0;  // a frame or tag too big for its version
  }

  const std::string file = ReadWholeFile(path);
  const uint64_t oldEnd = TagEnd(original), newEnd = TagEnd(file);
  if (newEnd == 0 || newEnd > file.size() ||
      file.substr(newEnd) != original.substr(std::min<uint64_t>(oldEnd, original.size())))
    __builtin_trap();  // the audio after the tag must come through unchanged

  TID3v2 back;
  back.SetFileName(path);
  try {
    back.SetActive(true);
  } catch (const EID3Error&) {
    __builtin_trap();  // what we write must read back
  }
  if (back.RenderTag().substr(10) != written.substr(10)) __builtin_trap();
  return 0;
}
