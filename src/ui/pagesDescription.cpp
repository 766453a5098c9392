/*
 * Builds a fixed dialog that describes the cover sites: seven panels stacked down the form, each
 * holding a link label that names a site and a static text beneath it. SetUpPanel lays out one
 * panel at a given top and height, and the constructor moves top on by each panel's height plus a
 * 4-pixel gap, then puts the OK button 6 pixels below the last panel. Each link builds the site's
 * home page from its grabber's host or site-name constant and opens it through ShellOpen. OK ends
 * the dialog with mrOk.
 */
#include "ui/pagesDescription.h"

#include <string>

#include "grabbers/audio_site.h"
#include "grabbers/cover_art_archive.h"
#include "grabbers/deezer.h"
#include "grabbers/itunes.h"
#include "grabbers/german_site.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "platform/Services.h"

namespace sleevo {

namespace {

// The value holds blue in its high byte and red in its low byte: 217 × 65536 + 234 × 256 + 236 =
// 14281452.
constexpr TColor kLinkBackground = 14281452;  // red 236, green 234, blue 217

// Places one panel at the left margin, 320 pixels wide. The link fills a 16-pixel row at the top,
// and the text starts 4 pixels below it and takes the rest, height − 28, which leaves 4 pixels at
// the bottom. The link's font is copied and then changed, so its other settings are kept.
void SetUpPanel(TPanel& panel, TLinkLabel& link, TStaticText& text, int top, int height, const char* host,
                const char* description) {
  panel.SetBounds(8, top, 320, height);
  link.SetCaption(host);
  link.SetBounds(4, 4, 312, 16);
  link.SetColor(kLinkBackground);
  TFont f = link.Font();
  f.Underline = true;
  f.Color = clBlue;
  link.SetFont(f);
  text.SetCaption(description);
  text.SetBounds(4, 24, 312, height - 28);
  // With these anchors the text widens along with its panel but keeps its height.
  text.SetAnchors(akLeft | akTop | akRight);
}

}  // namespace

TfrmDescriptions::TfrmDescriptions()
    : TForm("frmDescriptions"),
      Panel1(this, "Panel1"),
      LinkLabel1(&Panel1, "LinkLabel1"),
      StaticText1(&Panel1, "StaticText1"),
      Panel2(this, "Panel2"),
      LinkLabel2(&Panel2, "LinkLabel2"),
      StaticText2(&Panel2, "StaticText2"),
      Panel3(this, "Panel3"),
      LinkLabel3(&Panel3, "LinkLabel3"),
      StaticText3(&Panel3, "StaticText3"),
      Panel4(this, "Panel4"),
      LinkLabel4(&Panel4, "LinkLabel4"),
      StaticText4(&Panel4, "StaticText4"),
      Panel5(this, "Panel5"),
      LinkLabel5(&Panel5, "LinkLabel5"),
      StaticText5(&Panel5, "StaticText5"),
      Panel6(this, "Panel6"),
      LinkLabel6(&Panel6, "LinkLabel6"),
      StaticText6(&Panel6, "StaticText6"),
      Panel7(this, "Panel7"),
      LinkLabel7(&Panel7, "LinkLabel7"),
      StaticText7(&Panel7, "StaticText7"),
      Button1(this, "Button1") {
  SetCaption("Sites description");
  BorderStyle = TBorderStyle::bsDialog;
  StayOnTop = true;
  // Placed at the screen's corner its caption would lie above the screen: this tall a dialog
  // only fits a small screen whole when centred.
  CenterOnScreen = true;
  SetClientSize(336, 701);

  // Worked through, the panels start at 8, 102, 196, 305, 399, 493 and 573, and top ends at 655,
  // so the button spans 655 to 680 inside the 701-pixel client height.
  int top = 8;
  SetUpPanel(Panel1, LinkLabel1, StaticText1, top, 90, TAudioSiteGrabber::kHost,
             "Audio / Video covers.\r\nGeneral audio cover site. You can find there covers of every kind of music gener.");
  top += 90 + 4;
  SetUpPanel(Panel2, LinkLabel2, StaticText2, top, 90, TPolishSiteGrabber::kHost,
             "Audio / DVD / VCD / Games / Apps covers.\r\nGood polish web site with lots of custom covers. Poles could "
             "find there covers for polish artists.");
  top += 90 + 4;
  SetUpPanel(Panel3, LinkLabel3, StaticText3, top, 105, TMetalSiteGrabber::kHost,
             "Audio covers.\r\nSpanish site with mostly metal bands covers. You will find there covers even underground "
             "metal bands.\r\nIf you don't know what is it Sepultura, Darkthrone, Cradle of Filth or Cannibal Corpse "
             "uncheck this site");
  top += 105 + 4;
  SetUpPanel(Panel4, LinkLabel4, StaticText4, top, 90, TGermanSiteGrabber::kHost,
             "Audio / DVD / VCD / Games (PSX, Dreamcast, X-Box) / Apps covers\r\nGeneral cover site. You can find there "
             "covers of every kind.");
  top += 90 + 4;
  SetUpPanel(Panel5, LinkLabel5, StaticText5, top, 90, TCoverArtArchiveGrabber::kSiteName,
             "Audio covers.\r\nThe Cover Art Archive, found through the MusicBrainz music database: an open, "
             "community-kept source. Needs an Internet connection; coverage is best for released albums.");
  top += 90 + 4;
  // The two shorter panels keep the dialog within a 768-pixel screen.
  SetUpPanel(Panel6, LinkLabel6, StaticText6, top, 76, TITunesGrabber::kSiteName,
             "Audio covers.\r\nThe iTunes Search API: the store's album artwork, up to 1200 x 1200. Needs an "
             "Internet connection.");
  top += 76 + 4;
  SetUpPanel(Panel7, LinkLabel7, StaticText7, top, 76, TDeezerGrabber::kSiteName,
             "Audio covers.\r\nDeezer's public search: album covers up to 1000 x 1000. Needs an Internet "
             "connection.");
  top += 76 + 6;
  Button1.SetCaption("OK");
  // (336 − 75) / 2 is 130 in integer division, which centres the 75-pixel button across the client
  // width.
  Button1.SetBounds((336 - 75) / 2, top, 75, 25);

  LinkLabel1.OnLinkClick = [this] { LinkLabel1Click(); };
  LinkLabel2.OnLinkClick = [this] { LinkLabel2Click(); };
  LinkLabel3.OnLinkClick = [this] { LinkLabel3Click(); };
  LinkLabel4.OnLinkClick = [this] { LinkLabel4Click(); };
  LinkLabel5.OnLinkClick = [this] { LinkLabel5Click(); };
  LinkLabel6.OnLinkClick = [this] { LinkLabel6Click(); };
  LinkLabel7.OnLinkClick = [this] { LinkLabel7Click(); };
  Button1.OnClick = [this] { Button1Click(); };
  Realize();
}

void TfrmDescriptions::LinkLabel1Click() { ShellOpen(std::string("http://") + TAudioSiteGrabber::kHost + "/"); }
void TfrmDescriptions::LinkLabel2Click() { ShellOpen(std::string("http://") + TPolishSiteGrabber::kHost + "/"); }
void TfrmDescriptions::LinkLabel3Click() { ShellOpen(std::string("http://") + TMetalSiteGrabber::kHost + "/"); }
// Only this link names a page after the host instead of the root.
void TfrmDescriptions::LinkLabel4Click() {
  ShellOpen(std::string("http://") + TGermanSiteGrabber::kHost + "/index.php");
}

void TfrmDescriptions::LinkLabel5Click() {
  ShellOpen(std::string("https://") + TCoverArtArchiveGrabber::kSiteName + "/");
}

void TfrmDescriptions::LinkLabel6Click() {
  ShellOpen(std::string("https://") + TITunesGrabber::kSiteName + "/");
}

void TfrmDescriptions::LinkLabel7Click() {
  ShellOpen(std::string("https://www.") + TDeezerGrabber::kSiteName + "/");
}

// Sets mrOk as the dialog's modal result.
void TfrmDescriptions::Button1Click() { SetModalResult(mrOk); }

}  // namespace sleevo
