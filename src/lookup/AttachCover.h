// Storing a chosen picture in the playing track as its front cover, and removing the track's
// first picture (MP3, FLAC, Ogg Vorbis, Opus, MP4); playback stops while the track is rewritten
// and resumes where it was.
#pragma once

#include <string>

#include "lookup/PlayerControl.h"

namespace sleevo {

// What the commands need of the cover window: the open-picture dialog and its window as the
// owner of the Delete failure box.
class TAttachWindow {
public:
  virtual ~TAttachWindow() = default;
  // True and file set when the user chose a picture.
  virtual bool ChoosePicture(std::string& file) = 0;
  virtual void* CoverWindow() = 0;
};

void AttachCoverToTag(TPlayerControl& player, TAttachWindow& window);
void DeleteCoverFromTag(TPlayerControl& player, TAttachWindow& window);

inline constexpr const char* kReadOnlyText = "File is read only!";
inline constexpr const char* kReadOnlyCaption = "Read only!";
inline constexpr const char* kWrongTypeText = "You can attach cover only to mp3 file!";
inline constexpr const char* kWrongTypeCaption = "Wrong file type";
inline constexpr const char* kAttachFailedText = "Could not store the cover in the track.\r";
inline constexpr const char* kAttachFailedCaption = "Can't attach cover to track!";
inline constexpr const char* kDeleteFailedText = "Can't delete cover from track\rFile could be located on CD";
// A FLAC, Ogg or MP4 track: the reason follows.
inline constexpr const char* kDeleteFailedOtherText = "Can't delete cover from track\r";
inline constexpr const char* kDeleteFailedCaption = "Can't delete cover from track!";

}  // namespace sleevo
