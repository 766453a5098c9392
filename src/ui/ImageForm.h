// The cover window: the picture scaled to fit, the Front and Back labels, a status line with the
// cover's path or a progress bar, a hidden log, and the popup menu of the user's commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/Menu.h"
#include "platform/Services.h"
#include "lookup/CoverLookup.h"
#include "ui/PicturePreparer.h"

class TCustomAudioCoverGrabber;

namespace sleevo {

// The progress bar position for bytesRead of contentLength: the percentage rounded half to
// even, with the length taken as unsigned 32-bit.
int GrabberProgressPosition(int64_t bytesRead, int64_t contentLength);

class TformCover : public TForm {
public:
  TformCover();
  ~TformCover() override;

  TImage iCover;
  TShadowLabel lFront;
  TShadowLabel lBack;
  TMemo log;
  TPanel StatusPanel;
  TLabel lCoverPath;
  TTextProgressBar gauge1;
  TPopupMenu CoverMenu;
  TMenuItem& Przd1;
  TMenuItem& y1;
  TMenuItem& Fullscreen1;
  TMenuItem& Downloadcover1;
  TMenuItem& N1;
  TMenuItem& Edytuj1;
  TMenuItem& Attachcovertotrack1;
  TMenuItem& Usuokadk1;
  TMenuItem& est21;
  TMenuItem& Opcje1;
  TMenuItem& mShow;
  TMenuItem& log1;
  TOpenPictureDialog opdCover;

  const std::string& ShownCoverFile() const { return FShownCoverFile; }
  // Shows the file when it differs from the shown one, is not empty and exists; the full-screen
  // view follows while it is open. The picture is decoded and resampled off this thread and
  // swapped in when ready, unless another was asked for meanwhile; one that cannot be decoded
  // is reported then (EInvalidGraphic's message) and leaves the old picture, while
  // ShownCoverFile already names it.
  // reload: also when path is the shown file (its content changed on disk).
  void ShowPicture(const std::string& path, bool reload = false);
  void ReloadPicture();
  // A picture asked for is still being prepared.
  bool PicturePending() const { return FPictureReady != FPictureAsked; }
  // Handles the preparing thread's messages until the picture asked for last is shown (or failed).
  void WaitForPicture();
  // Ends the preparing threads (at quit); a picture still being prepared is not shown.
  void StopPictureWork();
  // The full-screen view's picture is decoded off this thread too: the view opens once its
  // picture is ready (a failure is said in a box then, and the view stays closed), and while open
  // it keeps its old picture until the new one is ready.
  bool FullScreenPending() const { return FFullReady != FFullAsked; }
  void WaitForFullScreen();
  // Loads a picture without making it the shown cover file (the default picture at start-up).
  // A file that cannot be loaded leaves the black background; false then.
  bool LoadPictureDirectly(const std::string& path);

  // Wired to every grabber; run on the download thread, each sends one message and waits.
  void GrabberSearching(TCustomAudioCoverGrabber& sender);
  void GrabberPacketRead();
  void GrabberFinished(TCustomAudioCoverGrabber& sender);
  void GrabberDownloadingFront(TCustomAudioCoverGrabber& sender);
  void GrabberDownloadingBack(TCustomAudioCoverGrabber& sender);

  void WMGrabberSearching();
  void WMGrabberProgress();
  void WMGrabberFinished();
  void WMGrabberDownloading(const char* text);

  void lFrontClick();
  void lBackClick();
  void iCoverDblClick();
  void Downloadcover1Click();
  void Edytuj1Click();
  void Attachcovertotrack1Click();
  void Usuokadk1Click();
  void Opcje1Click();
  void mShowClick();
  void log1Click();
  void iCoverMouseUp(TMouseButton button, uint8_t shift, int x, int y);
  void FormShow();
  void FormClose();

private:
  void ShowDefaultPicture();
  void AskPicture(const std::string& path, bool shown, std::optional<TPictureInTrack> inTrack);
  void PictureReady(TPreparedPicture& picture);
  void AskFullScreen(const std::string& path, bool opening);
  void FullScreenReady(TPreparedPicture& picture);
  std::string FShownCoverFile;
  uint64_t FPictureAsked = 0, FPictureReady = 0;
  uint64_t FFullAsked = 0, FFullReady = 0;
  bool FFullOpening = false;
  // The default picture as decoded and rendered for the view, kept: it comes back at every track
  // without a cover. Decoded again when the file or the view's size changes.
  struct TDefaultPicture {
    std::string File;
    int64_t Size = -1;
    int64_t Stamp = 0;
    TRect Bounds;
    TBitmap Picture, Rendered;
    int SourceWidth = 0, SourceHeight = 0;
  } FDefault;
  TPicturePreparer FPreparer{[this](TPreparedPicture& p) { PictureReady(p); }};
  TPicturePreparer FFullPreparer{[this](TPreparedPicture& p) { FullScreenReady(p); }};
};

// The lookup's view of the windows: the cover window, the settings dialog's options and the
// download thread.
class TCoverLookupWindow : public TLookupWindow {
public:
  bool LoadFromTag() override;
  bool SearchFolderJpg() override;
  bool SearchOnNet() override;
  std::string CoversDir() override;
  std::vector<std::string> FolderNames() override;
  void SetCoverPathCaption(const std::string& text) override;
  void SetPanelCaption(const std::string& text) override;
  void ShowPicture(const std::string& path, bool reload) override;
  void LogLine(const std::string& text) override;
  TBlacklist& Blacklist() override;
  std::string RunningDownload() override;
  void StartDownload(const std::string& track, const std::string& artist, const std::string& album,
                     int side) override;
};

}  // namespace sleevo
