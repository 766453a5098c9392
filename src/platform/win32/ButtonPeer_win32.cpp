// Push buttons: the plain ones, and the flat speed buttons that show a character.
#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

class TButtonPeer : public TWinPeer {
public:
  using TWinPeer::TWinPeer;
  // BN_CLICKED is handed on by the parent container's WM_COMMAND handling and becomes the
  // control's Click.
  void Command(int code) override {
    if (code == BN_CLICKED) Control.Click();
  }
};

// A speed button's caption comes only from its glyph; a glyph without a case here gives an empty
// caption.
const char* GlyphText(TSpeedButton::TGlyph glyph) {
  switch (glyph) {
    case TSpeedButton::TGlyph::ArrowUp: return "\x5E";
    case TSpeedButton::TGlyph::ArrowDown: return "v";
    case TSpeedButton::TGlyph::Question: return "?";
    default: return "";
  }
}

}  // namespace

std::unique_ptr<TWinPeer> CreateButtonPeer(TButton& button, HWND parent) {
  return std::make_unique<TButtonPeer>(
      button, CreateChildWindow("BUTTON", button.Caption(), BS_PUSHBUTTON | WS_TABSTOP, 0, button, parent));
}

// Flat and without WS_TABSTOP, so Tab skips speed buttons; it shares TButtonPeer, so a click also
// reaches Click.
std::unique_ptr<TWinPeer> CreateSpeedButtonPeer(TSpeedButton& button, HWND parent) {
  return std::make_unique<TButtonPeer>(
      button, CreateChildWindow("BUTTON", GlyphText(button.Glyph), BS_PUSHBUTTON | BS_FLAT, 0, button, parent));
}

}  // namespace sleevo::win32
