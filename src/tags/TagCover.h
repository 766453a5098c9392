// Storing a picture in an MP3 track's tag as its front cover, and removing the tag's first
// picture: the one path that the cover window's commands and the command-line tool both take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/FileLayer.h"

namespace sleevo {

// "image/jpeg" or "image/png" by the picture's own bytes; empty for anything else.
std::string MimeTypeForPicture(std::string_view data);

// Only MP3 tracks carry the tag these commands write; judged by the name, as the lookup does.
bool IsMp3Track(const std::string& path);

// Reads the track's tag; raises EID3Error with the reason when it cannot be rewritten whole, so
// that a command can refuse before it asks for anything.
void CheckTagRewritable(const std::string& track);

struct TAttachOutcome {
  bool Stored = false;  // false: the tag already held a front cover without description, kept
  size_t Bytes = 0;
  std::string MimeType;
};

// Appends the picture file's bytes as a front cover without description and rewrites the tag.
// Raises EID3Error (the tag code's messages, or a picture that is neither JPEG nor PNG) or
// EInOutError (the picture cannot be read); the track is then as it was.
TAttachOutcome AttachPictureToTrack(const std::string& track, const std::string& picture,
                                    TFileLayer& layer = SystemFileLayer());

struct TDetachOutcome {
  bool Removed = false;  // false: the tag holds no picture, nothing written
  unsigned PictureType = 0;
  size_t Bytes = 0;
};

// Removes the tag's first picture frame, whatever its type, and rewrites the tag.
TDetachOutcome DetachFirstPictureFromTrack(const std::string& track, TFileLayer& layer = SystemFileLayer());

inline constexpr const char* kOnlyMp3Text = "You can attach cover only to mp3 file!";

}  // namespace sleevo
