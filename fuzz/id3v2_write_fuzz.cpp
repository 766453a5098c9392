// Opens a fuzzed tag, appends a picture, writes the tag into a scratch track and reads it back:
// no crash; a tag the reader did not wholly understand is refused and the track left as it was;
// else every byte after the old tag's end comes through unchanged, what is read back equals what
// was in memory frame by frame, and every frame kept equals the frame first read unless the
// checks of a rewrite correct its kind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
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

// A frame's fields as the tag carries them.
std::string View(const TID3Frame& f, TID3Version v) {
  std::string view = f.FrameName(v);
  view += '|';
  for (auto flag : {TID3FrameHeaderFlag::fhfOnTagAlterDiscardFrame, TID3FrameHeaderFlag::fhfOnFileAlterDiscardFrame,
                    TID3FrameHeaderFlag::fhfReadOnly, TID3FrameHeaderFlag::fhfIsCompressed,
                    TID3FrameHeaderFlag::fhfIsEncrypted, TID3FrameHeaderFlag::fhfContainsGroupInformation,
                    TID3FrameHeaderFlag::fhfUnsynchronisationApplied, TID3FrameHeaderFlag::fhfDataLengthIndicator})
    view += f.Flags.Has(flag) ? '1' : '0';
  view += '|';
  view += f.RenderedContent(v);
  return view;
}

// The kinds whose content the checks of a rewrite may correct.
bool Correctable(TID3FrameID k) {
  using enum TID3FrameID;
  switch (k) {
    case fiPicture: case fiTime: case fiDate: case fiTrackNum: case fiPartInSet: case fiLanguage:
    case fiComment: case fiUnsyncedLyrics: case fiTermsOfUse: case fiYear: case fiOrigYear:
    case fiLeadArtist: case fiComposer: case fiLyricist: case fiOrigLyricist: case fiOrigArtist:
      return true;
    default:
      return false;
  }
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
  TID3v2 tag;
  tag.SetFileName(path);
  try {
    tag.SetActive(true);
  } catch (const EID3Error&) {
    return 0;
  }
  const TID3Version v = tag.WriteVersion();
  std::map<const TID3Frame*, std::string> first;
  for (const auto& f : tag.Frames()) first[f.get()] = View(*f, v);

  const TID3PictureFrame* picture = nullptr;
  try {
    auto* p = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
    p->MIMEType = "image/jpeg";
    p->PictureType = ptCoverFront;
    p->Data = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\xFF\x00\xFF", 13) + input.substr(0, 64);
    picture = p;
    tag.DropEmptyFrames();
    tag.WriteTag();
  } catch (const EID3Error&) {
    // Refused or too big: nothing may have been written.
    if (ReadWholeFile(path) != original) __builtin_trap();
    return 0;
  }

  const std::string file = ReadWholeFile(path);
  const uint64_t oldEnd = TagEnd(original), newEnd = TagEnd(file);
  // The old tag ended inside the file (else the rewrite had to be refused), and everything after
  // its end comes through.
  if (oldEnd > original.size() || newEnd == 0 || newEnd > file.size() ||
      file.compare(newEnd, std::string::npos, original, oldEnd) != 0)
    __builtin_trap();

  std::vector<std::string> inMemory;
  const size_t idLen = v == TID3Version::ive2_2 ? 3 : 4;
  for (const auto& f : tag.Frames()) {
    // Kinds the version lacks stay in memory but out of the file.
    if (!FrameExistsInVersion(f->FrameID, v) || f->FrameName(v).size() != idLen) continue;
    inMemory.push_back(View(*f, v));
    if (f.get() == picture) continue;
    auto it = first.find(f.get());
    if (it == first.end()) __builtin_trap();  // a frame nobody added
    if (it->second != inMemory.back() && !Correctable(f->FrameID)) __builtin_trap();
  }

  TID3v2 back;
  back.SetFileName(path);
  try {
    back.SetActive(true);
  } catch (const EID3Error&) {
    __builtin_trap();  // what we write must read back
  }
  if (!back.RewriteRefusal().empty()) __builtin_trap();
  std::vector<std::string> readBack;
  for (const auto& f : back.Frames()) readBack.push_back(View(*f, back.WriteVersion()));
  if (readBack != inMemory) __builtin_trap();
  return 0;
}
