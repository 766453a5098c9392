// Static text: the caption wrapped at word breaks to the control's width.
#include "platform/Controls.h"
#include "platform/win32/Peers.h"
#include "platform/win32/TextPeer.h"

namespace sleevo::win32 {

namespace {

class TStaticTextPeer : public TTextPeer {
public:
  using TTextPeer::TTextPeer;

protected:
  UINT Format() const override { return DT_LEFT | DT_WORDBREAK; }
};

}  // namespace

std::unique_ptr<TWinPeer> CreateStaticTextPeer(TStaticText& text, HWND parent) {
  return std::make_unique<TStaticTextPeer>(text, CreateChildWindow(kTextClass, text.Caption(), 0, 0, text, parent));
}

}  // namespace sleevo::win32
