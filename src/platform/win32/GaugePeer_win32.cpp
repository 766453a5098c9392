// The gauge: the done part of the bar in the highlight colour, its text centred over the bar.
#include <algorithm>

#include "platform/Controls.h"
#include "platform/win32/Peers.h"
#include "platform/win32/TextPeer.h"

namespace sleevo::win32 {

namespace {

// Other changes go to the text peer; only a position change is handled here.
class TGaugePeer : public TTextPeer {
public:
  TGaugePeer(TTextProgressBar& bar, HWND window) : TTextPeer(bar, window), FBar(bar) {}
  void Changed(TChange what) override {
    if (what == TChange::Position) {
      // Passing FALSE skips erasing the background, since Paint covers the whole client area
      // anyway.
      InvalidateRect(Window, nullptr, FALSE);
      return;
    }
    TTextPeer::Changed(what);
  }

protected:
  void Paint(HDC dc) override {
    RECT r;
    GetClientRect(Window, &r);
    // The whole bar is filled in the control's colour first, and the done part is painted over it;
    // the text is drawn with a transparent background so both colours show behind it.
    FillSolid(dc, r, FBar.Color());
    RECT done = r;
    // Clamping the range to at least 1 avoids a division by zero when Min equals Max. Example: Min
    // 0, Max 200, Position 50 and a bar 100 wide give 100 * 50 / 200 = 25 pixels done. Multiplying
    // before dividing keeps integer precision.
    const int range = std::max(1, FBar.Max() - FBar.Min());
    done.right = r.left + (r.right - r.left) * (FBar.Position() - FBar.Min()) / range;
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(FBar.Font().Color));
    TSelection font(dc, FontOrDefault());
    DrawTextA(dc, FBar.Text().c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

private:
  TTextProgressBar& FBar;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateGaugePeer(TTextProgressBar& bar, HWND parent) {
  return std::make_unique<TGaugePeer>(bar, CreateChildWindow(kGaugeClass, "", 0, 0, bar, parent));
}

}  // namespace sleevo::win32
