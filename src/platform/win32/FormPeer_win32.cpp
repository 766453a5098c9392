// A form's window: top-level, or docked as a child of the host's frame, which then decides its
// size. Its messages go to the form's handlers first.
#include "platform/Form.h"
#include "platform/win32/ContainerPeer.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

DWORD Style(const TForm& f) {
  switch (f.BorderStyle) {
    case TBorderStyle::bsNone: return WS_POPUP | WS_CLIPCHILDREN;
    case TBorderStyle::bsToolWindow:
    case TBorderStyle::bsDialog: return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    case TBorderStyle::bsSizeable: break;
  }
  return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}

DWORD ExStyle(const TForm& f) {
  DWORD ex = 0;
  if (f.BorderStyle == TBorderStyle::bsToolWindow || f.ToolWindow) ex |= WS_EX_TOOLWINDOW;
  if (f.BorderStyle == TBorderStyle::bsDialog) ex |= WS_EX_DLGMODALFRAME;
  if (f.StayOnTop) ex |= WS_EX_TOPMOST;
  return ex;
}

class TFormPeer : public TContainerPeer {
public:
  TFormPeer(TForm& form, HWND window) : TContainerPeer(form, window), FForm(form) {}
  void Changed(TChange what) override {
    if (what == TChange::Bounds) {
      if (!FFollowingNative) Place();
      return;
    }
    if (what == TChange::Style) {
      SetWindowLongPtrA(Window, GWL_EXSTYLE, ExStyle(FForm));
      SetWindowPos(Window, FForm.StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return;
    }
    if (what == TChange::Visible && FForm.Visible()) {
      ShowWindow(Window, (GetWindowLongPtrA(Window, GWL_STYLE) & WS_CHILD) ? SW_SHOW : SW_SHOWNORMAL);
      if (FForm.OnKeyPress) SetFocus(Window);
      return;
    }
    TContainerPeer::Changed(what);
  }
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CLOSE) {
      FForm.Close();
      return 0;
    }
    if (msg == WM_CHAR) {
      FForm.KeyPress(static_cast<char>(wParam));
      return 0;
    }
    if (msg == WM_WINDOWPOSCHANGED && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) {
      // A docked form is sized by the frame it lives in: take the new place as the form's own,
      // so that anchored controls follow.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOSIZE) || !(pos->flags & SWP_NOMOVE)) {
        RECT client;
        GetClientRect(hwnd, &client);
        FFollowingNative = true;
        FForm.SetBounds(pos->x, pos->y, client.right, client.bottom);
        FFollowingNative = false;
      }
    }
    if (FForm.HasMessageHandler(msg)) return FForm.Dispatch(msg, wParam, lParam);
    return TContainerPeer::Proc(hwnd, msg, wParam, lParam);
  }

private:
  // The window around the client size the form asks for, centred on the screen if it wants.
  void Place() {
    const TRect& b = FForm.Bounds();
    RECT r{0, 0, b.Width, b.Height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(Window, GWL_STYLE));
    AdjustWindowRectEx(&r, style, FALSE, static_cast<DWORD>(GetWindowLongPtrA(Window, GWL_EXSTYLE)));
    int x = b.Left, y = b.Top;
    if (FForm.CenterOnScreen && !(style & WS_CHILD)) {
      x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    } else if (!(style & WS_CHILD)) {
      x += r.left;
      y += r.top;
    }
    SetWindowPos(Window, nullptr, x, y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  TForm& FForm;
  bool FFollowingNative = false;
};

}  // namespace

std::unique_ptr<TWinPeer> CreateFormPeer(TForm& form) {
  HWND window = CreateWindowExA(ExStyle(form), kFormClass, form.Caption().c_str(), Style(form), CW_USEDEFAULT,
                                CW_USEDEFAULT, form.ClientWidth(), form.ClientHeight(), nullptr, nullptr,
                                ModuleInstance(), nullptr);
  return std::make_unique<TFormPeer>(form, window);
}

}  // namespace sleevo::win32
