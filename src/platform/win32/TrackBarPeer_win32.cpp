// A track bar: the system's, its range and position kept as the control's.
#include <windows.h>
#include <commctrl.h>

#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

class TTrackBarPeer : public TWinPeer {
public:
  TTrackBarPeer(TTrackBar& bar, HWND window) : TWinPeer(bar, window), FBar(bar) { Changed(TChange::Items); }
  void Changed(TChange what) override {
    if (what == TChange::Items || what == TChange::Position) {
      // One end at a time: TBM_SETRANGE packs both into 16-bit halves.
      SendMessageA(Window, TBM_SETRANGEMIN, FALSE, FBar.Min());
      SendMessageA(Window, TBM_SETRANGEMAX, TRUE, FBar.Max());
      SendMessageA(Window, TBM_SETPOS, TRUE, FBar.Position());
      return;
    }
    TWinPeer::Changed(what);
  }
  // The container hands on the bar's scroll notifications.
  void Command(int) override { FBar.SetPosition(static_cast<int>(SendMessageA(Window, TBM_GETPOS, 0, 0))); }

private:
  TTrackBar& FBar;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateTrackBarPeer(TTrackBar& bar, HWND parent) {
  const DWORD ticks = bar.TickMarks ? TBS_AUTOTICKS : TBS_NOTICKS;
  return std::make_unique<TTrackBarPeer>(bar, CreateChildWindow(TRACKBAR_CLASSA, "", TBS_HORZ | ticks, 0, bar, parent));
}

}  // namespace sleevo::win32
