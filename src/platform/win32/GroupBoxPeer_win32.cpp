// A group box: an etched frame, its caption cut into the top edge.
#include "platform/Controls.h"
#include "platform/win32/ContainerPeer.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

class TGroupBoxPeer : public TContainerPeer {
public:
  using TContainerPeer::TContainerPeer;

protected:
  void Paint(HDC dc) override {
    RECT r;
    GetClientRect(Window, &r);
    SetBkMode(dc, TRANSPARENT);
    // The font is deselected again when Paint returns.
    TSelection font(dc, FontOrDefault());
    RECT frame = r;
    // The frame starts 7 pixels down, so its top edge runs through the middle of the 14-pixel
    // caption strip.
    frame.top += 7;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const std::string& caption = Control.Caption();
    SIZE size;
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    // The strip is filled from x 6 to 2 pixels past the end of the text, which starts at 8. This
    // wipes out the etched line behind the caption, leaving 2 pixels of gap on each side.
    RECT back{6, 0, 10 + size.cx, 14};
    FillSolid(dc, back, EffectiveColor(Control));
    SetTextColor(dc, ToColorRef(Control.Font().Color));
    // The text box ends 8 pixels short of the right edge, and the single-line caption is drawn
    // inside it.
    RECT text{8, 0, r.right - 8, 14};
    DrawTextA(dc, caption.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE);
  }
};

}  // namespace

std::unique_ptr<TWinPeer> CreateGroupBoxPeer(TGroupBox& group, HWND parent) {
  return std::make_unique<TGroupBoxPeer>(group, CreateChildWindow(kContainerClass, group.Caption(), WS_CLIPCHILDREN, 0, group, parent));
}

}  // namespace sleevo::win32
