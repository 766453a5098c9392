// What every peer shares: the window procedure that finds a window's peer, the window classes of
// our own, and the base peers' handling of state changes and painting.
#include "platform/win32/Win32Peer.h"

#include <commctrl.h>

#include "platform/Application.h"

namespace sleevo::win32 {

namespace {

// The window property that holds a window's peer: the constructor sets it, the destructor removes
// it, and From reads it.
const char* const kPeerProp = "SleevoPeer";
// Makes RegisterClasses and UnregisterClasses run only once each, and Unregister a no-op before
// Register.
bool classesRegistered = false;

// Input and commands are the user's own actions: their errors are shown as well as logged.
bool UserMessage(UINT msg) {
  // The flag handed to Application::Guarded: keyboard, mouse, command and scroll messages count as
  // the user's own.
  return msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_VSCROLL || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
         (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

// The procedure of our own classes and of the standard controls we subclass. The system calls
// in here: nothing may unwind through it.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // `handled` stays false when the window has no peer yet or when the peer's Proc threw inside
  // Guarded.
  LRESULT result = 0;
  bool handled = false;
  Application::Guarded(UserMessage(msg), [&] {
    if (TWinPeer* peer = TWinPeer::From(hwnd)) {
      result = peer->Proc(hwnd, msg, wParam, lParam);
      handled = true;
    }
  });
  // Only a window with no peer goes to DefWindowProcA, as do messages that arrive before the
  // constructor sets the property. A peer whose Proc threw gets 0 with no default handling.
  if (!handled && !TWinPeer::From(hwnd)) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return result;
}

// All five classes share WindowProc and differ only in name.
const char* const kClasses[] = {kFormClass, kContainerClass, kTextClass, kImageClass, kGaugeClass};

}  // namespace

// The module that holds this code, which need not be the executable. With the unchanged refcount
// flag there is no handle to free.
HINSTANCE ModuleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ModuleInstance), &module);
  return module;
}

void UnregisterClasses() {
  if (!classesRegistered) return;
  for (const char* name : kClasses) UnregisterClassA(name, ModuleInstance());
  classesRegistered = false;
}

void RegisterClasses() {
  if (classesRegistered) return;
  classesRegistered = true;
  // Loads the common control classes the peers create (bars and standard controls) before any
  // window of ours is made.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  for (const char* name : kClasses) {
    WNDCLASSA wc{};
    // Without CS_DBLCLKS these windows would get no double-click messages.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
}

// WS_CLIPSIBLINGS keeps overlapping siblings from painting over each other; transparent text gets
// the pictures behind it through PaintBehind instead.
HWND CreateChildWindow(const char* windowClass, const std::string& text, DWORD style, DWORD exStyle,
                       const TControl& control, HWND parent) {
  const TRect& b = control.Bounds();
  if (control.Visible()) style |= WS_VISIBLE;
  if (!control.Enabled()) style |= WS_DISABLED;
  return CreateWindowExA(exStyle, windowClass, text.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, b.Left, b.Top,
                         b.Width, b.Height, parent, nullptr, ModuleInstance(), nullptr);
}

// Walks up while the control is transparent or has no colour of its own, and stops at the topmost
// control, whose colour is used even if it is clNone; for example, a transparent label on a panel
// shows the panel's colour.
TColor EffectiveColor(const TControl& c) {
  const TControl* p = &c;
  while (p && (p->Transparent() || p->Color() == clNone) && p->Parent()) p = p->Parent();
  return p ? p->Color() : clBtnFace;
}

uint8_t ShiftKeys() {
  uint8_t s = 0;
  // GetKeyState sets the high bit, which makes the value negative, while the key is down.
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// Any message that is neither a left nor a right button message counts as the middle button.
TMouseButton ButtonOf(UINT msg) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) return TMouseButton::mbLeft;
  if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) return TMouseButton::mbRight;
  return TMouseButton::mbMiddle;
}

// The property is set first, so that From finds the peer for the messages that WM_SETFONT and
// later calls cause.
TWinPeer::TWinPeer(TControl& control, HWND window) : Control(control), Window(window) {
  SetPropA(Window, kPeerProp, this);
  ApplyFont();
}

// A peer with no window has nothing to undo.
TWinPeer::~TWinPeer() {
  if (!Window) return;
  // The property goes before DestroyWindow, so the destroy messages no longer reach this
  // half-destroyed peer: our classes get DefWindowProcA, and subclassed controls get their own
  // procedure back on the next line.
  RemovePropA(Window, kPeerProp);
  if (OldProc) SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldProc));
  DestroyWindow(Window);
}

// GetPropA returns null for a window that has no such property, so this gives null for windows
// that are not ours.
TWinPeer* TWinPeer::From(HWND window) { return window ? static_cast<TWinPeer*>(GetPropA(window, kPeerProp)) : nullptr; }

void TWinPeer::ApplyFont() {
  TGdiFont font(CreateFontFor(Control.Font()));
  SendMessageA(Window, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
  Font = std::move(font);  // the old one goes with `font`, now that the window no longer uses it
}

// `Font` is empty when CreateFontFor gave no font, and then the stock GUI font is used.
HGDIOBJ TWinPeer::FontOrDefault() const { return Font ? static_cast<HGDIOBJ>(Font) : GetStockObject(DEFAULT_GUI_FONT); }

// After this call every message goes through WindowProc to Proc, which hands whatever it does not
// handle to OldProc.
void TWinPeer::Subclass() {
  OldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc)));
}

// Any change not named here only repaints, with the background erased.
void TWinPeer::Changed(TChange what) {
  const TRect& b = Control.Bounds();
  switch (what) {
    case TChange::Bounds: MoveWindow(Window, b.Left, b.Top, b.Width, b.Height, TRUE); break;
    case TChange::Visible: ShowWindow(Window, Control.Visible() ? SW_SHOW : SW_HIDE); break;
    case TChange::Enabled: EnableWindow(Window, Control.Enabled()); break;
    case TChange::Text:
      SetWindowTextA(Window, Control.Caption().c_str());
      InvalidateRect(Window, nullptr, TRUE);
      break;
    case TChange::Font:
      ApplyFont();
      InvalidateRect(Window, nullptr, TRUE);
      break;
    default: InvalidateRect(Window, nullptr, TRUE); break;
  }
}

// The last stop for a message: the subclassed control's own procedure, or the default one for our
// own classes.
LRESULT TWinPeer::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (OldProc) return CallWindowProcA(OldProc, hwnd, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT TPaintedPeer::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returning 1 tells the system the background is erased, so only Paint ever draws.
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    TPaintDC dc(hwnd);
    Paint(dc);
    return 0;
  }
  return TWinPeer::Proc(hwnd, msg, wParam, lParam);
}

}  // namespace sleevo::win32
