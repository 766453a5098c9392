// The host link over the real host window's messages, embed function and window procedure.
#include <windows.h>

#include "core/HostLink_win32.h"
#include "platform/Application.h"
#include "platform/Form.h"

namespace sleevo {

namespace {

THostWndProc portableProc = nullptr;
WNDPROC oldProc = nullptr;

LRESULT CALLBACK HostWndProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!portableProc) return oldProc ? CallWindowProcA(oldProc, hwnd, msg, wParam, lParam) : 0;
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
  portableProc = proc;
  oldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(static_cast<HWND>(window), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostWndProcThunk)));
  FSubclassed = window;
}

void TWin32HostLink::RestoreWndProc(void* window) {
  if (!window || window != FSubclassed || !oldProc) return;
  SetWindowLongPtrA(static_cast<HWND>(window), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
  FSubclassed = nullptr;
}

intptr_t TWin32HostLink::CallOldWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return oldProc ? CallWindowProcA(oldProc, static_cast<HWND>(window), message, wParam, lParam) : 0;
}

}  // namespace sleevo
