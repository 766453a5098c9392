#include "lookup/AttachCover.h"

#include <exception>

#include "lookup/CoverLookup.h"
#include "platform/Services.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/ID3v2Writer.h"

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
  {
    TID3v2 tag;  // a private reader: the lookup's stays as it is
    tag.SetFileName(CurrentFile);
    try {
      tag.SetActive(true);
    } catch (const std::exception& e) {
      // A tag that cannot be read cannot be rewritten: said before the user picks a picture.
      // Nothing changed, and the lookup would only fail on the same tag again.
      const std::string reason = tag.RewriteRefusal().empty() ? e.what() : tag.RewriteRefusal();
      ShowMessageBox(std::string(kAttachFailedText) + reason, kAttachFailedCaption, kErrorBox, player.PlayerWindow());
      return;
    }
    std::string picture;
    if (window.ChoosePicture(picture)) {
      TPausedPlayback paused(player);
      try {
        auto* frame = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
        frame->Description.clear();
        frame->MIMEType = MimeTypeForExtension(ExtractFileExt(picture));
        frame->PictureType = ptCoverFront;
        frame->LoadDataFromFile(picture);
        tag.DropEmptyFrames();
        tag.WriteTag();
      } catch (const std::exception& e) {
        ShowMessageBox(std::string(kAttachFailedText) + e.what(), kAttachFailedCaption, kErrorBox,
                       player.PlayerWindow());
      }
    }
    tag.SetActive(false);
  }
  ShowCoverFor(CurrentFile);
}

void DeleteCoverFromTag(TPlayerControl& player, TAttachWindow& window) {
  if (RefusedAsReadOnly(player)) return;
  {
    TID3v2 tag;
    tag.SetFileName(CurrentFile);
    tag.SetActive(true);
    TID3Frame* frame = nullptr;
    if (tag.FindFrame(TID3FrameID::fiPicture, frame) && frame) {
      TPausedPlayback paused(player);
      try {
        tag.DetachFrame(frame);
        tag.DropEmptyFrames();
        tag.WriteTag();
      } catch (const std::exception&) {
        ShowMessageBox(kDeleteFailedText, kDeleteFailedCaption, kErrorBox, window.CoverWindow());
      }
    }
    tag.SetActive(false);
  }
  ShowCoverFor(CurrentFile);
}

}  // namespace sleevo
