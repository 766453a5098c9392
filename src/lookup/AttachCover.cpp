#include "lookup/AttachCover.h"

#include <exception>

#include "lookup/CoverLookup.h"
#include "platform/Services.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/CoverWrite.h"
#include "tags/OtherFormats.h"
#include "tags/TagCover.h"

namespace sleevo {

namespace {

constexpr unsigned kErrorBox = MB_OK_ | MB_ICONERROR_;

// Stops the player for the rewrite and lets it play on at the kept position afterwards.
class TPausedPlayback {
public:
  explicit TPausedPlayback(TPlayerControl& player) : FPlayer(player), FPosition(player.PlaybackPosition()) {
    FPlayer.StopPlayback();
  }
  ~TPausedPlayback() {
    FPlayer.StartPlayback();
    if (FPosition > 0) FPlayer.JumpTo(FPosition);
  }

private:
  TPlayerControl& FPlayer;
  const int32_t FPosition;
};

// The MP3 path by its tag reader; FLAC, Ogg Vorbis, Opus and MP4 by the track's name, whatever
// their walk made of them, so that a track it could not read is refused with the reason.
bool RefusedAsWrongType(TPlayerControl& player) {
  if (TagKind == 1 || IsCoverWritableTrack(CurrentFile)) return false;
  ShowMessageBox(kWrongTypeText, kWrongTypeCaption, kErrorBox, player.PlayerWindow());
  return true;
}

bool RefusedAsReadOnly(TPlayerControl& player) {
  if (!FileIsReadOnly(CurrentFile)) return false;
  ShowMessageBox(kReadOnlyText, kReadOnlyCaption, kErrorBox, player.PlayerWindow());
  return true;
}

}  // namespace

void AttachCoverToTag(TPlayerControl& player, TAttachWindow& window) {
  if (RefusedAsReadOnly(player) || RefusedAsWrongType(player)) return;
  const std::string track = CurrentFile;
  try {
    // A tag that cannot be rewritten is said before the user picks a picture. Nothing changed,
    // and the lookup would only fail on the same tag again.
    CheckTagRewritable(track);
  } catch (const std::exception& e) {
    ShowMessageBox(std::string(kAttachFailedText) + e.what(), kAttachFailedCaption, kErrorBox, player.PlayerWindow());
    return;
  }
  std::string picture;
  if (window.ChoosePicture(picture)) {
    TPausedPlayback paused(player);
    try {
      AttachPictureToTrack(track, picture);
    } catch (const std::exception& e) {
      ShowMessageBox(std::string(kAttachFailedText) + e.what(), kAttachFailedCaption, kErrorBox,
                     player.PlayerWindow());
    }
  }
  ShowCoverFor(track);
}

namespace {

// A FLAC, Ogg or MP4 track: the reason a change is refused names the format, where the MP3
// path's words (a file on a CD) would mislead.
void DeleteCoverFromOtherTrack(TPlayerControl& player, TAttachWindow& window, const std::string& track) {
  try {
    // Read before playback stops: a track without picture, or one that cannot be changed, is
    // not interrupted.
    // One walk both checks a FLAC, Ogg or MP4 track and lists its pictures.
    bool pictures = false;
    if (!IsMp3Track(track) && CoverWritable(OtherFormatFor(track))) {
      pictures = !ReadForCoverWrite(track).Pictures.empty();
    } else {
      CheckTagRewritable(track);
      pictures = !ReadOtherTags(track, false, true).Pictures.empty();
    }
    if (pictures) {
      TPausedPlayback paused(player);
      DetachFirstPictureFromTrack(track);
    }
  } catch (const std::exception& e) {
    ShowMessageBox(std::string(kDeleteFailedOtherText) + e.what(), kDeleteFailedCaption, kErrorBox, window.CoverWindow());
  }
  ShowCoverFor(track);
}

}  // namespace

void DeleteCoverFromTag(TPlayerControl& player, TAttachWindow& window) {
  if (RefusedAsReadOnly(player) || RefusedAsWrongType(player)) return;
  const std::string track = CurrentFile;
  if (TagKind != 1) {
    DeleteCoverFromOtherTrack(player, window, track);
    return;
  }
  try {
    // Read before playback stops: a track without picture is not interrupted.
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    TID3Frame* frame = nullptr;
    if (tag.FindFrame(TID3FrameID::fiPicture, frame)) {
      TPausedPlayback paused(player);
      try {
        DetachFirstPictureFromTrack(track);
      } catch (const std::exception&) {
        ShowMessageBox(kDeleteFailedText, kDeleteFailedCaption, kErrorBox, window.CoverWindow());
      }
    }
  } catch (const std::exception&) {
    ShowMessageBox(kDeleteFailedText, kDeleteFailedCaption, kErrorBox, window.CoverWindow());
  }
  ShowCoverFor(track);
}

}  // namespace sleevo
