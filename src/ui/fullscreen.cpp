/*
 * Shows the cover alone on a borderless black form that closes on Escape or a double click;
 * showing and closing it tick and untick the cover window's Fullscreen1 item whenever that window
 * exists.
 */
#include "ui/fullscreen.h"

#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace sleevo {

TfrmFullScreen::TfrmFullScreen() : TForm("frmFullScreen"), cover(this, "cover") {
  SetCaption("Fullscreen cover");
  BorderStyle = TBorderStyle::bsNone;
  SetColor(clBlack);
  cover.Center = true;
  cover.SetColor(clBlack);
  cover.SetAnchors(akAll);
  cover.OnDblClick = [this] { coverDblClick(); };
  OnKeyPress = [this](char& key) { FormKeyPress(key); };
  OnShow = [this] { FormShow(); };
  OnClose = [this] { FormClose(); };
  Realize();
}

// Both the form and its cover take the given size from the top-left corner.
void TfrmFullScreen::FitToScreen(int width, int height) {
  SetBounds(0, 0, width, height);
  cover.SetBounds(0, 0, width, height);
}

// Key code 27 is Escape.
void TfrmFullScreen::FormKeyPress(char& key) {
  if (key == 27) Close();
}

void TfrmFullScreen::coverDblClick() { Close(); }

void TfrmFullScreen::FormClose() {
  if (formCover) formCover->Fullscreen1.SetChecked(false);
}

void TfrmFullScreen::FormShow() {
  if (formCover) formCover->Fullscreen1.SetChecked(true);
}

}  // namespace sleevo
