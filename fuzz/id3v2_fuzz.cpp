// ID3v2 reading over arbitrary bytes; every frame read is also encoded and decoded again.
#include <cstdint>
#include <cstdio>

#include "tags/ID3v2.h"

using namespace sleevo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  TID3v2 tag;
  try {
    tag.ReadFrom(f);
  } catch (const EID3Error&) {
  }
  std::fclose(f);
  (void)tag.Texts.Album();
  (void)tag.Texts.LeadArtist();
  for (const auto& frame : tag.Frames()) {
    TID3Stream out;
    frame->WriteContent(out);
    auto again = CreateFrame(frame->FrameID);
    TID3Stream in(out.Output());
    try {
      again->ReadContent(in);
    } catch (const EID3Error&) {
      __builtin_trap();  // what we write must read back
    }
    (void)again->IsEmpty();
    (void)again->SameUniqueIdentity(*frame);
  }
  return 0;
}
