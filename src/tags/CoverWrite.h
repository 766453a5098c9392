// Storing a front cover in, and removing the first picture from, FLAC, Ogg Vorbis, Opus and MP4
// tracks at the level of their own structures: one PICTURE block, one comment field, one covr
// data atom. Everything else keeps its bytes; only the sizes, offsets, page numbers and
// checksums the change needs are rewritten, and the track is replaced through a copy.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/FileLayer.h"
#include "tags/OtherFormats.h"

namespace sleevo {

// A track these writers refuse or cannot change; what() names the format and the reason.
class ECoverWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TCoverEdit {
  bool Attach = false;  // false: remove the first picture
  std::string Mime;     // attach: "image/jpeg" or "image/png"
  std::string Data;     // attach: the picture's bytes
};

struct TCoverEditResult {
  bool Changed = false;  // false: nothing written (a front cover kept, or no picture to remove)
  int PictureType = kNoPictureType;  // of the picture removed
  uint64_t Bytes = 0;                // of the picture removed
};

// The formats these writers handle; an .ogg holding Ogg FLAC is not among them.
bool CoverWritable(TOtherFormat format);

// Checks that the track was read whole by its walk and is of a format written here; raises
// ECoverWriteError otherwise. Returns what the walk read (its pictures listed, left in the
// file), or only the format it found.
TOtherTags ReadForCoverWrite(const std::string& track);
TOtherFormat CheckCoverWritable(const std::string& track);

// Reads, checks, changes and replaces the track. Raises ECoverWriteError (refused, track
// untouched) or EInOutError. With format, the check was made just before and is not repeated
// (the writer still checks every size it uses).
TCoverEditResult EditTrackCover(const std::string& track, const TCoverEdit& edit, TFileLayer& layer);
TCoverEditResult EditTrackCover(const std::string& track, const TCoverEdit& edit, TFileLayer& layer,
                                TOtherFormat format);

// The writers, each beside its walk; run inside a rewrite through a copy. They raise
// ECoverWriteError for what does not add up, and TNothingToWrite when the track stays as it is.
struct TNothingToWrite {};
TCoverEditResult WriteFlacCover(TCopyBuilder& out, const TCoverEdit& edit);
TCoverEditResult WriteOggCover(TCopyBuilder& out, const TCoverEdit& edit, TOtherFormat format);
TCoverEditResult WriteMp4Cover(TCopyBuilder& out, const TCoverEdit& edit);

// FLAC's picture structure (as a PICTURE block's body and, base64, as METADATA_BLOCK_PICTURE):
// type 3, the MIME type, no description, no dimensions, the data.
std::string FrontCoverStructure(const std::string& mime, const std::string& data);
std::string Base64Encode(std::string_view bytes);

}  // namespace sleevo
