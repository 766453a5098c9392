#include "lookup/AttachCover.h"

#include <exception>

#include "lookup/CoverLookup.h"
#include "platform/Services.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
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

bool RefusedAsReadOnly(TPlayerControl& player) {
  if (!FileIsReadOnly(CurrentFile)) return false;
  ShowMessageBox(kReadOnlyText, kReadOnlyCaption, kErrorBox, player.PlayerWindow());
  return true;
}

}  // namespace

void AttachCoverToTag(TPlayerControl& player, TAttachWindow& window) {
  if (RefusedAsReadOnly(player)) return;
  if (TagKind != 1) {
    ShowMessageBox(kWrongTypeText, kWrongTypeCaption, kErrorBox, player.PlayerWindow());
    return;
  }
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

void DeleteCoverFromTag(TPlayerControl& player, TAttachWindow& window) {
  if (RefusedAsReadOnly(player)) return;
  // The picture inside a track of another format is shown, never rewritten.
  if (TagKind != 1) {
    ShowMessageBox(kWrongTypeText, kWrongTypeCaption, kErrorBox, player.PlayerWindow());
    return;
  }
  const std::string track = CurrentFile;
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
