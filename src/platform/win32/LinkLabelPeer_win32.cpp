// A link: the hand over it, and its hot colour while the pointer is over it, its visited colour
// once it was followed.
#include "platform/Controls.h"
#include "platform/win32/Peers.h"
#include "platform/win32/TextPeer.h"

namespace sleevo::win32 {

namespace {

class TLinkLabelPeer : public TTextPeer {
public:
  TLinkLabelPeer(TLinkLabel& link, HWND window) : TTextPeer(link, window), FLink(link) {}
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_MOUSEMOVE && !FHover) {
      FHover = true;
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&t);
      InvalidateRect(hwnd, nullptr, FALSE);
    } else if (msg == WM_MOUSELEAVE) {
      FHover = false;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    return TTextPeer::Proc(hwnd, msg, wParam, lParam);
  }

protected:
  bool HandCursor() const override { return true; }
  TColor TextColor() const override {
    return FHover ? FLink.HotColor : FLink.Visited() ? FLink.VisitedColor : FLink.Font().Color;
  }

private:
  TLinkLabel& FLink;
  bool FHover = false;  // the pointer is over the link
};

}  // namespace

std::unique_ptr<TWinPeer> CreateLinkLabelPeer(TLinkLabel& link, HWND parent) {
  return std::make_unique<TLinkLabelPeer>(link, CreateChildWindow(kTextClass, link.Caption(), 0, 0, link, parent));
}

}  // namespace sleevo::win32
