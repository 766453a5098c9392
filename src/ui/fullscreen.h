// The full-screen view: the current cover alone on a black screen, centred and reduced to fit
// when larger than the screen.
#pragma once

#include "platform/Form.h"
#include "platform/Image.h"

namespace sleevo {

class TfrmFullScreen : public TForm {
public:
  TfrmFullScreen();

  TImage cover;

  // Takes the screen's size once and places the view at (0, 0).
  void FitToScreen(int width, int height);

  void FormKeyPress(char& key);
  void coverDblClick();
  void FormClose();
  void FormShow();
};

}  // namespace sleevo
