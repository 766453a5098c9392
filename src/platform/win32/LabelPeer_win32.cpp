// Labels, which may size themselves to their text, and shadow labels, drawn twice: the shadow one
// pixel down and right, then the text.
#include <algorithm>

#include "platform/Controls.h"
#include "platform/win32/Peers.h"
#include "platform/win32/TextPeer.h"

namespace sleevo::win32 {

namespace {

class TLabelPeer : public TTextPeer {
public:
  // Fitting in the constructor gives an auto-sized label its text width before it is first shown.
  TLabelPeer(TLabel& label, HWND window) : TTextPeer(label, window), FLabel(label) { FitText(); }
  void Changed(TChange what) override {
    TTextPeer::Changed(what);
    // The base peer handles the change first. Bounds is included, so a label that is moved or
    // resized is fitted to its text again.
    if (what == TChange::Text || what == TChange::Font || what == TChange::Bounds) FitText();
  }

private:
  void FitText() {
    if (!FLabel.AutoSize) return;
    SIZE size{0, 0};
    {
      TWindowDC dc(Window);
      TSelection font(dc, FontOrDefault());
      GetTextExtentPoint32A(dc, FLabel.Caption().c_str(), static_cast<int>(FLabel.Caption().size()), &size);
    }
    const TRect& b = FLabel.Bounds();
    // The width becomes the text width plus 2, and the height never shrinks below the current
    // bounds. Example: text 57 by 13 in bounds 17 high gives 59 by 17, kept at the control's left
    // and top.
    SetWindowPos(Window, nullptr, b.Left, b.Top, size.cx + 2, std::max<int>(b.Height, size.cy), SWP_NOZORDER | SWP_NOACTIVATE);
  }

  TLabel& FLabel;
};

class TShadowLabelPeer : public TLabelPeer {
public:
  // The label is held again as its own type to reach ShadowColor.
  TShadowLabelPeer(TShadowLabel& label, HWND window) : TLabelPeer(label, window), FLabel(label) {}

protected:
  // The shadow goes first in ShadowColor, and the base draws the text over it, so the text wins
  // where the two overlap.
  void DrawCaption(HDC dc, const RECT& r, UINT format) override {
    RECT shadow = r;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, ToColorRef(FLabel.ShadowColor));
    DrawTextA(dc, FLabel.Caption().c_str(), -1, &shadow, format);
    TLabelPeer::DrawCaption(dc, r, format);
  }

private:
  TShadowLabel& FLabel;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateLabelPeer(TLabel& label, HWND parent) {
  return std::make_unique<TLabelPeer>(label, CreateChildWindow(kTextClass, label.Caption(), 0, 0, label, parent));
}

std::unique_ptr<TWinPeer> CreateShadowLabelPeer(TShadowLabel& label, HWND parent) {
  // Both kinds of label use the same window class; only the peer differs.
  return std::make_unique<TShadowLabelPeer>(label, CreateChildWindow(kTextClass, label.Caption(), 0, 0, label, parent));
}

}  // namespace sleevo::win32
