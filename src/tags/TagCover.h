// Storing a picture in a track as its front cover, and removing the track's first picture: the
// one path that the cover window's commands and the command-line tool both take. MP3 tracks
// through their ID3v2 tag; FLAC, Ogg Vorbis, Opus and MP4 through their own structures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/FileLayer.h"

namespace sleevo {

// "image/jpeg" or "image/png" by the picture's own bytes; empty for anything else.
std::string MimeTypeForPicture(std::string_view data);

// Only MP3 tracks carry the ID3v2 tag; judged by the name, as the lookup does.
bool IsMp3Track(const std::string& path);
// MP3, FLAC, Ogg Vorbis, Opus or MP4 by the name: the tracks these commands may change.
bool IsCoverWritableTrack(const std::string& path);

// Reads the track's tag; raises EID3Error (MP3, or a track of another format: kOnlyMp3Text) or
// ECoverWriteError (the other formats) with the reason when it cannot be rewritten whole, so that
// a command can refuse before it asks for anything.
void CheckTagRewritable(const std::string& track);

struct TAttachOutcome {
  bool Stored = false;  // false: the track already held a front cover without description, kept
                        // (MP3: the tag was rewritten all the same; the others: nothing written)
  size_t Bytes = 0;
  std::string MimeType;
};

// Appends the picture file's bytes as a front cover without description and rewrites the track.
// Raises EID3Error (the tag code's messages, or a picture that is neither JPEG nor PNG),
// ECoverWriteError (a track of another format that cannot be changed) or EInOutError (the
// picture cannot be read); the track is then as it was.
TAttachOutcome AttachPictureToTrack(const std::string& track, const std::string& picture,
                                    TFileLayer& layer = SystemFileLayer());

struct TDetachOutcome {
  bool Removed = false;  // false: the track holds no picture, nothing written
  int PictureType = 0;  // -1: a picture of no stated type (MP4 covr, Vorbis COVERART)
  size_t Bytes = 0;
};

// Removes the track's first picture, whatever its type, and rewrites the track.
TDetachOutcome DetachFirstPictureFromTrack(const std::string& track, TFileLayer& layer = SystemFileLayer());

// Said for every format neither path writes (WMA, APE, WAV, ...): the product's own text.
inline constexpr const char* kOnlyMp3Text = "You can attach cover only to mp3 file!";

}  // namespace sleevo
