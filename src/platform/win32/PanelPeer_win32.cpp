// A panel: a raised edge when bevelled, and its caption centred or at the left.
#include "platform/Controls.h"
#include "platform/win32/ContainerPeer.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

class TPanelPeer : public TContainerPeer {
public:
  TPanelPeer(TPanel& panel, HWND window) : TContainerPeer(panel, window), FPanel(panel) {}

protected:
  void Paint(HDC dc) override {
    RECT r;
    GetClientRect(Window, &r);
    SetBkMode(dc, TRANSPARENT);
    TSelection font(dc, FontOrDefault());
    if (FPanel.Bevel) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    if (FPanel.Caption().empty()) return;
    // The no-colour value as a text colour keeps its low bytes, white: what the caption shows
    // once "Show cover path" is ticked again.
    const TColor color = FPanel.Font().Color;
    SetTextColor(dc, color == clNone ? RGB(255, 255, 255) : ToColorRef(color));
    RECT text = r;
    text.left += 4;
    DrawTextA(dc, FPanel.Caption().c_str(), -1, &text,
              (FPanel.AlignLeft ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE);
  }

private:
  TPanel& FPanel;
};

}  // namespace

std::unique_ptr<TWinPeer> CreatePanelPeer(TPanel& panel, HWND parent) {
  return std::make_unique<TPanelPeer>(panel, CreateChildWindow(kContainerClass, panel.Caption(), WS_CLIPCHILDREN, 0, panel, parent));
}

}  // namespace sleevo::win32
