/*
 * Builds the cover window and its popup menu, and drives the picture shown in it. Pictures are
 * decoded on two preparer threads, one for the window and one for the full-screen view. Each
 * request carries a generation number from FPictureAsked or FFullAsked, and a result is used only
 * while its number is still the latest, so older answers are dropped. The grabber callbacks run on
 * the download thread and send messages whose handlers update the progress bar on the GUI thread
 * from CurrentGrabber. Menu commands that touch the shown file first wait for the pending picture.
 * TCoverLookupWindow answers the lookup from the settings dialog, the cover window and the
 * download thread.
 */
#include "ui/ImageForm.h"

#include "platform/Application.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <climits>

#include "grabbers/DownloadCoverInterface.h"
#include "support/sysutils.h"
#include "support/wa_ipc.h"
#include "ui/Config.h"
#include "ui/Module.h"
#include "lookup/AttachCover.h"
#include "ui/DownloadThread.h"
#include "ui/frmEdit.h"
#include "ui/fullscreen.h"

namespace sleevo {

namespace {

// String literals live for the whole program, so the pointer that GrabberDownloadingFront and
// GrabberDownloadingBack put in the message's lparam is still valid when WMGrabberDownloading
// reads it.
const char* const kFrontText = "Downloading front ";
const char* const kBackText = "Downloading back ";

// Height is given in pixels and Size is set to 0; charset is 1 unless the caller passes another
// value.
TFont PixelFont(const char* name, int height, TColor color, bool bold = false, uint8_t charset = 1) {
  TFont f;
  f.Name = name;
  f.Size = 0;
  f.Height = height;
  f.Color = color;
  f.Bold = bold;
  f.Charset = charset;
  return f;
}

}  // namespace

int GrabberProgressPosition(int64_t bytesRead, int64_t contentLength) {
  // The length is taken as a 32-bit unsigned number, so a missing length (1) gives positions
  // far above 100, which the bar ignores.
  const double length = static_cast<double>(static_cast<uint32_t>(contentLength));
  const double percent = static_cast<double>(bytesRead) / length * 100.0;
  // A length of 0 gives infinity, or NaN when nothing was read, and both end up as INT32_MAX here;
  // the ±1e9 bounds keep the later cast to int in range.
  if (!std::isfinite(percent) || percent > 1e9) return INT32_MAX;
  if (percent < -1e9) return INT32_MIN;
  // nearbyint rounds by the current mode, so the caller's mode is saved and restored around it.
  // For example, 25 of 200 bytes gives 12.5, which rounds to 12, and 75 of 200 gives 37.5, which
  // rounds to 38.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);  // halves to even
  const double rounded = std::nearbyint(percent);
  std::fesetround(saved);
  return static_cast<int>(rounded);
}

// Members are initialised in the header's declaration order, and CoverMenu comes before the item
// references, so the Add calls run in that order and it also sets the order of the menu.
TformCover::TformCover()
    : TForm("formCover"),
      iCover(this, "iCover"),
      lFront(this, "lFront"),
      lBack(this, "lBack"),
      log(this, "log"),
      StatusPanel(this, "StatusPanel"),
      lCoverPath(&StatusPanel, "lCoverPath"),
      gauge1(&StatusPanel, "gauge1"),
      CoverMenu("CoverMenu"),
      Przd1(CoverMenu.Add("Przd1", "Front", [this] { lFrontClick(); })),
      y1(CoverMenu.Add("y1", "Back", [this] { lBackClick(); })),
      Fullscreen1(CoverMenu.Add("Fullscreen1", "Fullscreen", [this] { iCoverDblClick(); })),
      Downloadcover1(CoverMenu.Add("Downloadcover1", "Search in internet", [this] { Downloadcover1Click(); })),
      N1(CoverMenu.Add("N1", "-")),
      Edytuj1(CoverMenu.Add("Edytuj1", "Edit", [this] { Edytuj1Click(); })),
      Attachcovertotrack1(CoverMenu.Add("Attachcovertotrack1", "Attach cover to track",
                                        [this] { Attachcovertotrack1Click(); })),
      Usuokadk1(CoverMenu.Add("Usuokadk1", "Delete", [this] { Usuokadk1Click(); })),
      est21(CoverMenu.Add("est21", "-")),
      Opcje1(CoverMenu.Add("Opcje1", "Options", [this] { Opcje1Click(); })),
      mShow(CoverMenu.Add("mShow", "Close", [this] { mShowClick(); })),
      log1(CoverMenu.Add("log1", "log", [this] { log1Click(); })) {
  SetCaption("Cover");
  SetClientSize(327, 454);
  BorderStyle = TBorderStyle::bsNone;
  SetColor(clBlack);

  // The picture fills the whole client area; the labels, log and status panel sit on top of it.
  iCover.SetBounds(0, 0, 327, 454);
  iCover.SetAnchors(akAll);
  iCover.Stretch = true;
  iCover.SetColor(clBlack);
  iCover.SetPopupMenu(&CoverMenu);
  iCover.OnDblClick = [this] { iCoverDblClick(); };
  // Grown past the decoded picture: the file decoded again on the picture thread.
  iCover.OnNeedsLargerPicture = [this](const std::string& file) { AskPicture(file, false, std::nullopt); };
  iCover.OnMouseUp = [this](TMouseButton b, uint8_t s, int x, int y) { iCoverMouseUp(b, s, x, y); };

  const TFont labelFont = PixelFont("Arial", 9, clWhite);
  // Both labels get the same font, shadow, hand cursor and top-right anchoring, so they stay in
  // the corner when the window is resized.
  for (TShadowLabel* l : {&lFront, &lBack}) {
    l->SetFont(labelFont);
    l->ShadowColor = clGreen;
    l->SetTransparent(true);
    l->SetCursor(TCursor::crHandPoint);
    l->SetAnchors(akTop | akRight);
  }
  lFront.SetCaption("Front");
  lFront.SetBounds(261, 7, 26, 13);
  lBack.SetCaption("Back");
  lBack.SetBounds(293, 7, 22, 13);
  lFront.OnClick = [this] { lFrontClick(); };
  lBack.OnClick = [this] { lBackClick(); };

  // The log starts hidden; it is toggled by log1Click, which is reachable only through the
  // Shift+Ctrl+Alt mouse-up because the log1 item is hidden below.
  log.SetBounds(1, 251, 325, 161);
  log.SetAnchors(akAll);
  log.ScrollBars = true;
  log.SetLines({"log"});
  log.Hide();

  StatusPanel.SetBounds(0, 436, 327, 18);
  StatusPanel.SetAnchors(akLeft | akRight | akBottom);
  StatusPanel.SetTransparent(true);
  StatusPanel.Bevel = false;
  StatusPanel.AlignLeft = true;
  StatusPanel.SetFont(PixelFont("MS Sans Serif", 11, clWhite, true));

  lCoverPath.SetBounds(4, 2, 0, 13);
  lCoverPath.AutoSize = true;
  lCoverPath.SetTransparent(true);
  lCoverPath.SetFont(PixelFont("Verdana", 9, clWhite, false, 238));

  // The bar covers the panel, and so the path label, while it is shown; it stays hidden until a
  // grabber starts searching.
  gauge1.SetBounds(0, 0, 327, 18);
  gauge1.SetAnchors(akAll);  // fills the panel at any width
  gauge1.SetColor(clBtnFace);
  gauge1.SetFont(PixelFont("Verdana", 9, clBlack));
  gauge1.Hide();

  log1.SetVisible(false);
  mShow.RadioItem = true;
  opdCover.Filter = "All (*.jpg;*.jpeg)|*.jpg;*.jpeg;|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg";

  OnShow = [this] { FormShow(); };
  OnClose = [this] { FormClose(); };
  // The grabber callbacks arrive here from the download thread, so the controls are touched only
  // on the GUI thread; only WM_GRABBER_DOWNLOADING uses lparam, which carries the gauge text.
  SetMessageHandler(WM_GRABBER_SEARCHING, [this](uintptr_t, intptr_t) { WMGrabberSearching(); return intptr_t(0); });
  SetMessageHandler(WM_GRABBER_PROGRESS, [this](uintptr_t, intptr_t) { WMGrabberProgress(); return intptr_t(0); });
  SetMessageHandler(WM_GRABBER_FINISHED, [this](uintptr_t, intptr_t) { WMGrabberFinished(); return intptr_t(0); });
  SetMessageHandler(WM_GRABBER_DOWNLOADING, [this](uintptr_t, intptr_t l) {
    WMGrabberDownloading(reinterpret_cast<const char*>(l));
    return intptr_t(0);
  });
  Realize();
}

void TformCover::ShowPicture(const std::string& path, bool reload) {
  // The in-track picture is fetched before the checks, so this happens even when the call then
  // returns early for an empty or unchanged path.
  std::optional<TPictureInTrack> inTrack = TakePictureInTrack(path);
  if ((path == FShownCoverFile && !reload) || path.empty()) return;
  AskPicture(path, true, std::move(inTrack));
}

namespace {

// A request to decode path for the view as it is now.
TPictureRequest RequestFor(const TImage& view, const std::string& path, uint64_t generation) {
  // Bounds, Stretch and Center are captured at the moment of asking, so the preparer renders for
  // the view's size at that time.
  TPictureRequest request;
  request.Generation = generation;
  request.Path = path;
  request.Bounds = view.Bounds();
  request.Stretch = view.Stretch;
  request.Center = view.Center;
  return request;
}

}  // namespace

void TformCover::AskPicture(const std::string& path, bool shown, std::optional<TPictureInTrack> inTrack) {
  // A picture held inside a track needs no file at path; otherwise a missing file is ignored
  // without a report.
  if (path.empty() || (!inTrack && !FileExists(path))) return;
  // Resize requests pass shown=false, so they never change which file counts as shown.
  if (shown) FShownCoverFile = path;
  // The new generation makes every earlier request stale. For example, if 5 and then 6 are asked
  // and 5 comes back, it is dropped and PicturePending stays true until 6 arrives.
  TPictureRequest request = RequestFor(iCover, path, ++FPictureAsked);
  if (inTrack) {
    request.CopyFrom = inTrack->Track;
    request.CopyAt = inTrack->At;
    request.CopySize = inTrack->Size;
  }
  FPreparer.Prepare(std::move(request));
}

void TformCover::PictureReady(TPreparedPicture& p) {
  if (p.Generation != FPictureAsked) return;  // a newer picture was asked for
  FPictureReady = p.Generation;
  Application::Guarded(false, [&] {
    // A decode error is thrown inside Guarded, so the view keeps its old picture.
    if (!p.Error.empty()) throw EInvalidGraphic(p.Error);
    // The old pictures go back with p, to be freed on the picture thread.
    iCover.SetPrepared(p.Picture, p.Rendered, p.SourceWidth, p.SourceHeight, p.Path);
    // The full-screen view is asked with opening=false, so a failure there goes to the log instead
    // of a box.
    if (frmFullScreen && frmFullScreen->Visible()) AskFullScreen(p.Path, false);
    Repaint();
  });
}

void TformCover::AskFullScreen(const std::string& path, bool opening) {
  if (!frmFullScreen) return;
  TImage& view = frmFullScreen->cover;
  // The view's own resizes go the same way.
  if (!view.OnNeedsLargerPicture)
    view.OnNeedsLargerPicture = [this](const std::string& file) { AskFullScreen(file, false); };
  // Only the latest request's flag counts, because a later ask with opening=false overwrites it
  // before the first result arrives.
  FFullOpening = opening;
  FFullPreparer.Prepare(RequestFor(view, path, ++FFullAsked));
}

void TformCover::FullScreenReady(TPreparedPicture& p) {
  // A result is also dropped once the full-screen form is gone.
  if (p.Generation != FFullAsked || !frmFullScreen) return;  // a newer picture was asked for
  FFullReady = p.Generation;
  // The flag is cleared before the result is used, so later results from resizes never show the
  // view or a box again.
  const bool opening = FFullOpening;
  FFullOpening = false;
  Application::Guarded(false, [&] {
    if (!p.Error.empty()) {
      if (opening) ShowMessageBox(p.Error, "Fullscreen cover", MB_ICONWARNING_);
      else log.Add(p.Error);
      return;
    }
    frmFullScreen->cover.SetPrepared(p.Picture, p.Rendered, p.SourceWidth, p.SourceHeight, p.Path);
    if (opening) frmFullScreen->Show();
    frmFullScreen->Repaint();
  });
}

void TformCover::WaitForFullScreen() {
  // Messages keep being handled while waiting, so PictureReady can run and make PicturePending
  // false.
  Application::WaitWhileHandling([this] { return !FullScreenPending(); });
}

void TformCover::WaitForPicture() {
  Application::WaitWhileHandling([this] { return !PicturePending(); });
}

TformCover::~TformCover() {
  // The full-screen view may outlive this window; its resizes no longer come here.
  if (frmFullScreen) frmFullScreen->cover.OnNeedsLargerPicture = nullptr;
}

void TformCover::StopPictureWork() {
  // The resize handler is removed first, so the view asks for no new work after the preparers
  // stop. Setting the ready counters to the asked ones makes both Pending checks false, so the
  // waits return.
  if (frmFullScreen) frmFullScreen->cover.OnNeedsLargerPicture = nullptr;
  FPreparer.Stop();
  FFullPreparer.Stop();
  FPictureReady = FPictureAsked;
  FFullReady = FFullAsked;
}

void TformCover::ReloadPicture() {
  // Whatever is being prepared was asked for before the change on disk.
  FPictureReady = ++FPictureAsked;
  if (!FShownCoverFile.empty() && FileExists(FShownCoverFile)) iCover.LoadFromFile(FShownCoverFile);
}

bool TformCover::LoadPictureDirectly(const std::string& path) {
  FPictureReady = ++FPictureAsked;  // no picture asked for before this one shows after it
  try {
    int64_t size = -1, stamp = 0;
    // Only the default file is cached; if its size and time cannot be read, isDefault is false and
    // the file is simply loaded.
    const bool isDefault = path == DefaultCoverFile && FileSizeAndTime(path, size, stamp);
    // A cache hit needs the same file, size, time and view bounds. Resizing the window or
    // replacing the file on disk makes the picture decode again.
    if (isDefault && FDefault.File == path && FDefault.Size == size && FDefault.Stamp == stamp &&
        FDefault.Bounds == iCover.Bounds()) {
      // Copies are handed to SetPrepared so that FDefault's own bitmaps stay as the cache.
      TBitmap picture = FDefault.Picture, rendered = FDefault.Rendered;
      iCover.SetPrepared(picture, rendered, FDefault.SourceWidth, FDefault.SourceHeight, path);
      return true;
    }
    iCover.LoadFromFile(path);
    // The cache is filled only after a successful load, from what the view now holds.
    if (isDefault)
      FDefault = {path, size, stamp, iCover.Bounds(), iCover.Picture(), iCover.Rendered(), iCover.PictureWidth(),
                  iCover.PictureHeight()};
    return true;
  } catch (const EInvalidGraphic& e) {
    // A file that cannot be decoded clears the view and goes to the log, and the caller gets
    // false.
    iCover.Clear();
    log.Add(e.what());
    return false;
  }
}

// Each callback runs on the download thread and reports through a message, so the grabber never
// touches a control itself.
void TformCover::GrabberSearching(TCustomAudioCoverGrabber&) { Send(WM_GRABBER_SEARCHING, 0, 0); }
void TformCover::GrabberPacketRead() { Send(WM_GRABBER_PROGRESS, 0, 0); }
void TformCover::GrabberFinished(TCustomAudioCoverGrabber&) { Send(WM_GRABBER_FINISHED, 0, 0); }
void TformCover::GrabberDownloadingFront(TCustomAudioCoverGrabber&) {
  Send(WM_GRABBER_DOWNLOADING, 0, reinterpret_cast<intptr_t>(kFrontText));
}
void TformCover::GrabberDownloadingBack(TCustomAudioCoverGrabber&) {
  Send(WM_GRABBER_DOWNLOADING, 0, reinterpret_cast<intptr_t>(kBackText));
}

void TformCover::WMGrabberSearching() {
  gauge1.Show();
  // The bar is reset to 0 with no number shown, because the search has no known size.
  gauge1.SetPosition(0);
  gauge1.SetShowPosition(false);
  const TCustomAudioCoverGrabber* g = CurrentGrabber.load();
  // CurrentGrabber is read atomically; when it is null, the prefix left from before stays.
  if (g)
    gauge1.SetPrefix("Searching for... [" + g->Artist() + " - " + g->Album() + "] on " + g->SiteName() + " ");
}

void TformCover::WMGrabberProgress() {
  const TCustomAudioCoverGrabber* g = CurrentGrabber.load();
  // Called for each packet read; positions above 100, as from an unknown length, are ignored by
  // the bar.
  if (g) gauge1.SetPosition(GrabberProgressPosition(g->HTTP.BytesRead(), g->HTTP.ContentLength()));
}

void TformCover::WMGrabberFinished() {
  gauge1.Hide();
  gauge1.SetPrefix("");
}

void TformCover::WMGrabberDownloading(const char* text) {
  // While a picture is downloading the number is shown, starting again from 0 with the front or
  // back text; a null text gives an empty prefix.
  gauge1.SetShowPosition(true);
  gauge1.SetPrefix(text ? text : "");
  gauge1.SetPosition(0);
}

// An empty path changes nothing; a cover found becomes what is shown for the track.
void TformCover::lFrontClick() {
  const std::string path = LookupCover(CurrentFile, 1);
  if (!path.empty()) ShowCover(path, CoverSource);
}

void TformCover::lBackClick() {
  const std::string path = LookupCover(CurrentFile, 2);
  if (!path.empty()) ShowCover(path, CoverSource);
}

void TformCover::Downloadcover1Click() {
  // Only one download runs at a time; the command does nothing while DownloadThread is set.
  if (DownloadThread) return;
  {
    // The lock is held while the searches are cleared, so this cannot overlap another holder of
    // GrabbersLock, such as a reader on the download thread.
    std::lock_guard lock(GrabbersLock);
    for (TGrabberSlot& slot : Grabbers)
      if (slot.Grabber) slot.Grabber->ClearSearch();
  }
  StartDownloadThread(CurrentFile, TrackArtist, TrackAlbum, CoverSide);
}

namespace {

// The open-picture dialog and this window, as attaching and deleting need them.
class TCoverAttachWindow : public TAttachWindow {
public:
  explicit TCoverAttachWindow(TformCover& window) : FWindow(window) {}
  // Returns false when the dialog is cancelled, leaving file unchanged.
  bool ChoosePicture(std::string& file) override {
    if (!FWindow.opdCover.Execute()) return false;
    file = FWindow.opdCover.FileName;
    return true;
  }
  void* CoverWindow() override { return FWindow.Handle(); }

private:
  TformCover& FWindow;
};

}  // namespace

void TformCover::Attachcovertotrack1Click() {
  // Without player controls there is no track to attach to, so nothing happens.
  if (!PlayerControl) return;
  WaitForPicture();  // its thread may still be reading the track
  TCoverAttachWindow window(*this);
  AttachCoverToTag(*PlayerControl, window);
}

void TformCover::Edytuj1Click() {
  WaitForPicture();  // the file shown may still be being written
  // The default picture is ours, not the user's cover: never edited.
  if (FShownCoverFile.empty() || FShownCoverFile == DefaultCoverFile || !FormEdit) return;
  FormEdit->Edit(FShownCoverFile);
}

void TformCover::Usuokadk1Click() {
  // Only what is shown, and only while it belongs to the track that plays: a lookup that ended
  // early, or a track that changed since, leaves nothing to delete.
  WaitForPicture();  // its thread may still be reading the track
  const TShownCover shown = ShownForCurrentTrack();
  switch (shown.Source) {
    case 1:
    case SourceOtherTrack:  // FLAC, Ogg and MP4 changed there; the rest refused with the MP3-only message
      if (PlayerControl) {
        TCoverAttachWindow window(*this);
        DeleteCoverFromTag(*PlayerControl, window);
      }
      return;
    case 2:
    case 3:
      // The default picture and an empty path are never deleted. A failed delete is logged with
      // the system error, and the default picture is shown in every case.
      if (shown.File != DefaultCoverFile && !shown.File.empty() && !RemoveFile(shown.File))
        log.Add("Cannot delete \"" + shown.File + "\". " + LastSystemError());
      ShowDefaultPicture();
      return;
    // Any other source only switches the view to the default picture.
    default: ShowDefaultPicture(); return;
  }
}

void TformCover::ShowDefaultPicture() {
  // The default picture is loaded on this thread, not through the preparer, so it shows at once
  // and any picture still pending becomes stale.
  RecordShownCover(DefaultCoverFile, 0);
  FShownCoverFile = DefaultCoverFile;
  LoadPictureDirectly(DefaultCoverFile);
  Repaint();
}

void TformCover::iCoverDblClick() {
  if (!frmFullScreen) return;
  WaitForPicture();  // the file shown may still be being written
  // The command toggles: when the menu item is checked and the shown file exists, the view is
  // closed; otherwise it is asked to open once its picture is ready.
  if (!FShownCoverFile.empty() && FileExists(FShownCoverFile) && Fullscreen1.Checked()) {
    frmFullScreen->Close();
    return;
  }
  AskFullScreen(FShownCoverFile, true);
}

void TformCover::Opcje1Click() {
  if (!ConfigForm) return;
  // Settings are saved only when the dialog ends with OK and a save callback is set.
  if (ConfigForm->ShowModal() == mrOk && SaveSettingsProc) SaveSettingsProc();
}

void TformCover::mShowClick() { Close(); }

void TformCover::log1Click() { log.SetVisible(!log.Visible()); }

void TformCover::iCoverMouseUp(TMouseButton, uint8_t shift, int, int) {
  // All three keys must be held; Shift and Ctrl alone do nothing.
  if ((shift & (ssShift | ssCtrl | ssAlt)) == (ssShift | ssCtrl | ssAlt)) log1Click();
}

void TformCover::FormShow() {
  if (WatchTimer) WatchTimer->SetEnabled(true);
  if (ShowEmbedFrame) ShowEmbedFrame(true);
}

void TformCover::FormClose() {
  // The steps run in order, and one that throws skips the rest; its message goes to the log
  // instead of leaving the close handler.
  try {
    if (WatchTimer) WatchTimer->SetEnabled(false);
    if (ShowEmbedFrame) ShowEmbedFrame(false);
    if (ConfigForm) ConfigForm->cbActive.SetChecked(false);
    if (SaveSettingsProc) SaveSettingsProc();
  } catch (const std::exception& e) {
    log.Add(e.what());
  }
}

}  // namespace sleevo

namespace sleevo {

// Each option reads as false, or as an empty folder, while the settings dialog does not exist.
bool TCoverLookupWindow::LoadFromTag() { return ConfigForm && ConfigForm->cbFromtag.Checked(); }
bool TCoverLookupWindow::SearchFolderJpg() { return ConfigForm && ConfigForm->cbFolderJpg.Checked(); }
bool TCoverLookupWindow::SearchOnNet() { return ConfigForm && ConfigForm->cbGetFromNet.Checked(); }
std::string TCoverLookupWindow::CoversDir() { return ConfigForm ? ConfigForm->eCoverPath.Text() : std::string(); }

std::vector<std::string> TCoverLookupWindow::FolderNames() { return sleevo::FolderNames; }

// Captions and pictures are dropped while the cover window does not exist.
void TCoverLookupWindow::SetCoverPathCaption(const std::string& text) {
  if (formCover) formCover->lCoverPath.SetCaption(text);
}

void TCoverLookupWindow::SetPanelCaption(const std::string& text) {
  if (formCover) formCover->StatusPanel.SetCaption(text);
}

void TCoverLookupWindow::ShowPicture(const std::string& path, bool reload) {
  if (formCover) formCover->ShowPicture(path, reload);
}

void TCoverLookupWindow::LogLine(const std::string& text) { sleevo::LogLine(text); }

TBlacklist& TCoverLookupWindow::Blacklist() { return ConfigForm->Blacklist; }

std::string TCoverLookupWindow::RunningDownload() {
  // An empty string means no download is running; otherwise the running thread's number is
  // returned as text.
  return DownloadThread ? std::to_string(DownloadThread->Number()) : std::string();
}

void TCoverLookupWindow::StartDownload(const std::string& track, const std::string& artist,
                                       const std::string& album, int side) {
  StartDownloadThread(track, artist, album, side);
}

}  // namespace sleevo
