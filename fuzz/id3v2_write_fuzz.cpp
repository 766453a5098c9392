// Opens a fuzzed tag, appends a picture, writes the tag into a scratch track and reads it back:
// no crash; a tag the reader did not wholly understand is refused and the track left as it was;
// else every byte after the old tag's end comes through unchanged, and the tag reads back with
// every frame as first read, byte for byte, and the picture after them unless one was there.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/ID3v2Writer.h"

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

// A frame as the tag read stored it.
std::string View(const TID3Frame& f) { return f.StoredID + '|' + f.StoredFlags + '|' + f.StoredBody; }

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
  TID3v2 tag;
  tag.SetFileName(path);
  try {
    tag.SetActive(true);
  } catch (const EID3Error&) {
    return 0;
  }
  std::vector<std::string> first;
  for (const auto& f : tag.Frames()) first.push_back(View(*f));

  std::string pictureData;
  try {
    auto* p = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
    p->MIMEType = "image/jpeg";
    p->PictureType = ptCoverFront;
    p->Data = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\xFF\x00\xFF", 13) + input.substr(0, 64);
    pictureData = p->Data;
    tag.DropEmptyFrames();
    tag.WriteTag();
  } catch (const EID3Error&) {
    // Refused or too big: nothing may have been written.
    if (ReadWholeFile(path) != original) __builtin_trap();
    return 0;
  }
  bool pictureKept = false;
  for (const auto& f : tag.Frames()) pictureKept = pictureKept || !f->FromTag;

  const std::string file = ReadWholeFile(path);
  const uint64_t oldEnd = TagEnd(original), newEnd = TagEnd(file);
  // The old tag ended inside the file (else the rewrite had to be refused), and everything after
  // its end comes through.
  if (oldEnd > original.size() || newEnd == 0 || newEnd > file.size() ||
      file.compare(newEnd, std::string::npos, original, oldEnd) != 0)
    __builtin_trap();

  // What we write reads back whole: every frame read before as it was, then the picture added.
  TID3v2 back;
  back.SetFileName(path);
  try {
    back.SetActive(true);
  } catch (const EID3Error&) {
    __builtin_trap();
  }
  if (!back.RewriteRefusal().empty()) __builtin_trap();
  const auto& frames = back.Frames();
  if (frames.size() != first.size() + (pictureKept ? 1 : 0)) __builtin_trap();
  for (size_t i = 0; i < first.size(); ++i)
    if (View(*frames[i]) != first[i]) __builtin_trap();
  if (pictureKept) {
    const auto* added = dynamic_cast<const TID3PictureFrame*>(frames.back().get());
    if (!added || added->Data != pictureData || added->PictureType != ptCoverFront) __builtin_trap();
  }
  return 0;
}
