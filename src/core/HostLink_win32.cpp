// The host link over the real host window's messages, embed function and window procedure.
#include <windows.h>

#include "core/HostLink_win32.h"
#include "platform/Application.h"
#include "platform/Form.h"

namespace sleevo {

namespace {

THostWndProc portableProc = nullptr;
WNDPROC oldProc = nullptr;
// A Unicode host window gets a Unicode procedure, so text messages to the player are not
// squeezed through the ANSI code page on their way.
bool unicodeHost = false;

LRESULT CallOld(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!oldProc) return unicodeHost ? DefWindowProcW(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
  return unicodeHost ? CallWindowProcW(oldProc, hwnd, msg, wParam, lParam)
                     : CallWindowProcA(oldProc, hwnd, msg, wParam, lParam);
}

// Asked in the character set the procedure was installed with: the other one may answer with a
// conversion handle instead of the procedure itself.
LONG_PTR CurrentProc(HWND h) {
  return unicodeHost ? GetWindowLongPtrW(h, GWLP_WNDPROC) : GetWindowLongPtrA(h, GWLP_WNDPROC);
}

// Stays installed for as long as the window lives when someone subclassed it after us: then it
// passes everything on, also after quit.
LRESULT CALLBACK HostWndProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!portableProc) return CallOld(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  Application::Guarded(false, [&] { result = portableProc(hwnd, msg, wParam, lParam); });
  return result;
}

}  // namespace

bool TWin32HostLink::FindHostWindow() {
  FHost = FindWindowA("Winamp v1.x", nullptr);
  return FHost != nullptr;
}

intptr_t TWin32HostLink::SendToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return FHost ? SendMessageA(static_cast<HWND>(FHost), message, wParam, lParam) : 0;
}

void TWin32HostLink::PostToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (FHost) PostMessageA(static_cast<HWND>(FHost), message, wParam, lParam);
}

std::string TWin32HostLink::HostDir() {
  char path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  const size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

void* TWin32HostLink::CallEmbed(intptr_t embedFunction, uint8_t* embedState) {
  using EmbedFn = HWND(__cdecl*)(void*);
  auto fn = reinterpret_cast<EmbedFn>(embedFunction);
  return fn ? fn(embedState) : nullptr;
}

void TWin32HostLink::SetParent(TForm& child, void* frame) {
  HWND h = static_cast<HWND>(child.Handle());
  if (!h || !frame) return;
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  style = (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD;
  SetWindowLongPtrA(h, GWL_STYLE, style);
  ::SetParent(h, static_cast<HWND>(frame));
  const TRect& b = child.Bounds();
  SetWindowPos(h, nullptr, b.Left, b.Top, b.Width, b.Height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TWin32HostLink::SetFrameText(void* frame, const std::string& text) {
  if (frame) SendMessageA(static_cast<HWND>(frame), WM_SETTEXT, 5, reinterpret_cast<LPARAM>(text.c_str()));
}

void TWin32HostLink::ShowFrame(void* frame, bool show) {
  if (frame) ShowWindow(static_cast<HWND>(frame), show ? SW_SHOW : SW_HIDE);
}

void TWin32HostLink::Subclass(void* window, THostWndProc proc) {
  if (!window) return;
  HWND h = static_cast<HWND>(window);
  if (oldProc && CurrentProc(h) == reinterpret_cast<LONG_PTR>(HostWndProcThunk)) {
    // Still ours from an earlier run that could not take it back: no second link in the chain.
    portableProc = proc;
    FSubclassed = window;
    return;
  }
  unicodeHost = IsWindowUnicode(h) != FALSE;
  portableProc = proc;
  const LONG_PTR thunk = reinterpret_cast<LONG_PTR>(HostWndProcThunk);
  oldProc = reinterpret_cast<WNDPROC>(unicodeHost ? SetWindowLongPtrW(h, GWLP_WNDPROC, thunk)
                                                  : SetWindowLongPtrA(h, GWLP_WNDPROC, thunk));
  FSubclassed = window;
}

void TWin32HostLink::RestoreWndProc(void* window) {
  // From now on the thunk only passes messages on, whatever happens below.
  portableProc = nullptr;
  if (!window || window != FSubclassed || !oldProc) return;
  HWND h = static_cast<HWND>(window);
  FSubclassed = nullptr;
  // Only while ours is the current procedure: taking the window back from under a later
  // subclass would cut that one out of the chain.
  if (CurrentProc(h) != reinterpret_cast<LONG_PTR>(HostWndProcThunk)) {
    // The later subclass still calls our thunk, so this DLL must outlive an unload by the host.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&HostWndProcThunk), &self);
    return;
  }
  const LONG_PTR old = reinterpret_cast<LONG_PTR>(oldProc);
  if (unicodeHost) SetWindowLongPtrW(h, GWLP_WNDPROC, old);
  else SetWindowLongPtrA(h, GWLP_WNDPROC, old);
  oldProc = nullptr;
}

intptr_t TWin32HostLink::CallOldWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return CallOld(static_cast<HWND>(window), message, wParam, lParam);
}

}  // namespace sleevo
