/*
 * Builds the settings dialog: grouped check boxes, the cover folder editor, an ordered and
 * checkable list of cover sites, the blacklist box and the dialog buttons, each control's event
 * bound to a member handler. The handlers apply a change at once, to the cover window when it
 * exists or to the shared Grabbers table. Moving a site in the list is mirrored into Grabbers by
 * SyncGrabbers, which matches sites by name under GrabbersLock, so a position in the list and a
 * slot in Grabbers stand for the same site. Also gives the default cover folder.
 */
#include "ui/Config.h"

#include <cstdlib>
#include <utility>

#include "platform/Services.h"
#include "support/wa_ipc.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"
#include "ui/pagesDescription.h"

namespace sleevo {

TConfigForm::TConfigForm()
    : TForm("ConfigForm"),
      gbGeneral(this, "gbGeneral"),
      cbActive(&gbGeneral, "cbActive"),
      cbStatusBar(&gbGeneral, "cbStatusBar"),
      cbFront(&gbGeneral, "cbFront"),
      cbFolderJpg(&gbGeneral, "cbFolderJpg"),
      cbFromtag(&gbGeneral, "cbFromtag"),
      seInterval(&gbGeneral, "seInterval"),
      LinkLabel1(&gbGeneral, "LinkLabel1"),
      gbFolder(this, "gbFolder"),
      Label1(&gbFolder, "Label1"),
      eCoverPath(&gbFolder, "eCoverPath"),
      gbInternet(this, "gbInternet"),
      cbGetFromNet(&gbInternet, "cbGetFromNet"),
      lcbGrabbers(&gbInternet, "lcbGrabbers"),
      SpeedButton1(&gbInternet, "SpeedButton1"),
      SpeedButton2(&gbInternet, "SpeedButton2"),
      SpeedButton3(&gbInternet, "SpeedButton3"),
      gbBlacklist(this, "gbBlacklist"),
      StaticText1(&gbBlacklist, "StaticText1"),
      Button3(&gbBlacklist, "Button3"),
      LinkLabel2(this, "LinkLabel2"),
      Button2(this, "Button2"),
      Button1(this, "Button1"),
      Button4(this, "Button4") {
  SetCaption("Sleevo for Winamp 2/5         v1.0");
  SetClientSize(338, 449);
  BorderStyle = TBorderStyle::bsToolWindow;
  StayOnTop = true;
  CenterOnScreen = true;

  TFont bold;
  bold.Bold = true;
  gbGeneral.SetCaption("General options");
  gbGeneral.SetBounds(6, 4, 326, 118);
  gbGeneral.SetFont(bold);
  gbFolder.SetCaption("Cover folder");
  gbFolder.SetBounds(6, 126, 326, 52);
  gbFolder.SetFont(bold);
  gbInternet.SetCaption("Internet options");
  gbInternet.SetBounds(6, 182, 326, 112);
  gbInternet.SetFont(bold);
  gbBlacklist.SetCaption("  Blacklist  ");
  gbBlacklist.SetBounds(6, 298, 326, 116);
  gbBlacklist.SetFont(bold);

  cbActive.SetCaption("Show cover");
  cbActive.SetBounds(10, 18, 150, 17);
  cbStatusBar.SetCaption("Show cover path");
  cbStatusBar.SetBounds(10, 36, 150, 17);
  cbStatusBar.SetChecked(true);
  cbFront.SetCaption("Show front/back buttons");
  cbFront.SetBounds(10, 54, 158, 17);
  cbFront.SetChecked(true);
  cbFolderJpg.SetCaption("Search for 'folder.jpg'");
  cbFolderJpg.SetBounds(170, 18, 150, 17);
  cbFolderJpg.SetChecked(true);
  cbFromtag.SetCaption("Load cover from tag");
  cbFromtag.SetBounds(170, 36, 150, 17);
  cbFromtag.SetChecked(true);
  seInterval.SetBounds(170, 54, 60, 22);
  seInterval.SetRange(200, 2000, 10);
  seInterval.SetValue(300);
  // The interval editor gets its range and value but stays read-only and hidden, so the user can
  // neither see nor change it here.
  seInterval.ReadOnly = true;
  seInterval.Hide();
  LinkLabel1.SetCaption("Inspired by the cover plug-ins of old: Sleevo's page");
  LinkLabel1.SetBounds(10, 92, 306, 16);

  Label1.SetCaption("Store covers in:");
  Label1.SetBounds(10, 22, 88, 13);
  eCoverPath.SetText(DefaultCoversDir());
  eCoverPath.SetBounds(100, 18, 216, 21);
  eCoverPath.DialogTitle = "Where do you want to store downloaded covers?";

  cbGetFromNet.SetCaption("Search for missing covers on:");
  cbGetFromNet.SetBounds(10, 18, 200, 17);
  cbGetFromNet.SetChecked(true);
  lcbGrabbers.SetBounds(10, 38, 270, 66);
  lcbGrabbers.ItemHeight = 13;
  SpeedButton1.SetBounds(290, 38, 23, 22);
  SpeedButton1.Glyph = TSpeedButton::TGlyph::ArrowUp;
  SpeedButton2.SetBounds(290, 60, 23, 22);
  SpeedButton2.Glyph = TSpeedButton::TGlyph::ArrowDown;
  SpeedButton3.SetBounds(290, 82, 23, 22);
  SpeedButton3.Glyph = TSpeedButton::TGlyph::Question;

  StaticText1.SetCaption(
      "If you don't have some cover on your disk then it will be downloaded, but only if this cover is not placed "
      "on blacklist\r\nBlacklist is the list of covers which wasn't found in internet.");
  StaticText1.SetBounds(10, 18, 306, 66);
  Button3.SetCaption("Clear blacklist");
  Button3.SetBounds(10, 86, 100, 24);

  LinkLabel2.SetCaption(kMakerAddress);
  LinkLabel2.SetBounds(8, 424, 140, 16);
  Button2.SetCaption("Cancel");
  Button2.SetBounds(152, 418, 58, 25);
  // Cancel and Ok end a modal showing with their result; About has none and only shows its message
  // box.
  Button2.ModalResult = mrCancel;
  Button1.SetCaption("Ok");
  Button1.SetBounds(214, 418, 58, 25);
  Button1.ModalResult = mrOk;
  Button4.SetCaption("About");
  Button4.SetBounds(276, 418, 58, 25);

  iniConfig.AutoFlush = true;

  OnShow = [this] { FormShow(); };
  cbActive.OnClick = [this] { cbActiveClick(); };
  cbStatusBar.OnClick = [this] { cbStatusBarClick(); };
  // These two boxes reuse the status-bar handler, which only reapplies the path label's visibility
  // and the panel's font colour, so ticking them changes nothing else in the cover window at once.
  cbFolderJpg.OnClick = [this] { cbStatusBarClick(); };
  cbFromtag.OnClick = [this] { cbStatusBarClick(); };
  cbFront.OnClick = [this] { cbFrontClick(); };
  SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
  SpeedButton2.OnClick = [this] { SpeedButton2Click(); };
  SpeedButton3.OnClick = [this] { SpeedButton3Click(); };
  lcbGrabbers.OnClickCheck = [this](int index) { lcbGrabbersStateChange(index); };
  Button3.OnClick = [this] { Button3Click(); };
  Button4.OnClick = [this] { Button4Click(); };
  LinkLabel1.OnLinkClick = [this] { LinkLabel1LinkClick(); };
  LinkLabel2.OnLinkClick = [this] { LinkLabel2LinkClick(); };
  // Realize comes after every property and handler is set.
  Realize();
}

void TConfigForm::FormShow() {
  if (WinampVersion < wa::kMinHostVersion)
    ShowMessageBox("To use this plugin you must install newer winamp ( >= 2.90)", "Wrong Winamp Version!",
                   MB_ICONWARNING_ | MB_OK_);
}

// The cover window, the timer and the embed callback may each be absent; each one present is
// switched to the box's state.
void TConfigForm::cbActiveClick() {
  const bool on = cbActive.Checked();
  if (formCover) formCover->SetVisible(on);
  if (WatchTimer) WatchTimer->SetEnabled(on);
  if (ShowEmbedFrame) ShowEmbedFrame(on);
}

void TConfigForm::cbStatusBarClick() {
  if (!formCover) return;
  formCover->lCoverPath.SetVisible(cbStatusBar.Checked());
  // Unticked, the status text is drawn black; ticked, clNone is passed instead.
  formCover->StatusPanel.SetFontColor(cbStatusBar.Checked() ? clNone : clBlack);
}

void TConfigForm::cbFrontClick() {
  if (!formCover) return;
  formCover->lFront.SetVisible(cbFront.Checked());
  formCover->lBack.SetVisible(cbFront.Checked());
}

// Moves the selected site up one place; with no selection (-1) or the top item (0) nothing
// happens. The selection follows the item, then Grabbers is reordered to match.
void TConfigForm::SpeedButton1Click() {
  const int i = lcbGrabbers.ItemIndex();
  if (i <= 0) return;
  lcbGrabbers.Exchange(i, i - 1);
  lcbGrabbers.SetItemIndex(i - 1);
  SyncGrabbers();
}

void TConfigForm::SpeedButton2Click() {
  const int i = lcbGrabbers.ItemIndex();
  // Nothing happens with no selection or with the last item, Count - 1, selected.
  if (i < 0 || i >= lcbGrabbers.Count() - 1) return;
  lcbGrabbers.Exchange(i, i + 1);
  lcbGrabbers.SetItemIndex(i + 1);
  SyncGrabbers();
}

void TConfigForm::SpeedButton3Click() {
  if (frmDescriptions) frmDescriptions->ShowModal();
}

// Takes the list position as the Grabbers index, which holds because SyncGrabbers keeps both in
// one order; an index outside either is ignored. The lock keeps a download from reading Enabled
// while it changes.
void TConfigForm::lcbGrabbersStateChange(int index) {
  std::lock_guard lock(GrabbersLock);
  if (index >= 0 && index < static_cast<int>(Grabbers.size()) && index < lcbGrabbers.Count())
    Grabbers[index].Enabled = lcbGrabbers.Checked(index) ? 1 : 0;
}

void TConfigForm::Button3Click() { Blacklist.Clear(); }

void TConfigForm::Button4Click() {
  ShowMessageBox("Sleevo (GEN_SLEEVO.DLL)\r\nversion 1.0\r\nCovers for the album that plays.", "About",
                 MB_ICONINFORMATION_ | MB_OK_);
}

void TConfigForm::LinkLabel1LinkClick() { ShellOpen(kProjectPage); }

void TConfigForm::LinkLabel2LinkClick() {
  ShellOpen(std::string("mailto:") + kMakerAddress + "?subject=Comment%20for%20winamp%20plugin");
}

// An unset or empty HOME yields "/covers".
std::string DefaultCoversDir() {
#ifdef _WIN32
  return "C:\\covers";
#else
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "") + "/covers";
#endif
}

// For each list position i, looks for another slot j whose grabber's site name equals item i and
// swaps it into slot i. Example: Grabbers A, B, C with the list showing B, A, C: i = 0 finds B in
// slot 1 and swaps, giving B, A, C; later positions already match. The walk stops at the shorter
// of the list and Grabbers, and a slot without a grabber is never matched.
void SyncGrabbers() {
  // Before the dialog exists there is no order to copy.
  if (!ConfigForm) return;
  const TCheckListBox& list = ConfigForm->lcbGrabbers;
  std::lock_guard lock(GrabbersLock);
  const int slots = static_cast<int>(Grabbers.size());
  for (int i = 0; i < list.Count() && i < slots; ++i) {
    for (int j = 0; j < slots; ++j) {
      if (j != i && Grabbers[j].Grabber && Grabbers[j].Grabber->SiteName() == list.Item(i)) {
        std::swap(Grabbers[i], Grabbers[j]);
        break;
      }
    }
  }
}

}  // namespace sleevo
