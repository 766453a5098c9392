// Peers that live in files of their own, one Create per kind of control. The backend asks
// CreateOwnFilePeer first and makes the older peers itself when it answers null.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/Win32Peer.h"

namespace sleevo {
class TRotateImage;
class TSpeedButton;
class TSpinEdit;
}  // namespace sleevo

namespace sleevo::win32 {

std::unique_ptr<TWinPeer> CreateOwnFilePeer(TControl& control, HWND parent);

std::unique_ptr<TWinPeer> CreateSpinEditPeer(TSpinEdit& spin, HWND parent);
std::unique_ptr<TWinPeer> CreateRotateImagePeer(TRotateImage& image, HWND parent);
std::unique_ptr<TWinPeer> CreatePicturedButtonPeer(TSpeedButton& button, HWND parent);

// A child window at the control's bounds, visible and enabled as the control is.
inline HWND CreateChildWindow(const char* windowClass, const std::string& text, DWORD style, DWORD exStyle,
                              const TControl& control, HWND parent) {
  const TRect& b = control.Bounds();
  if (control.Visible()) style |= WS_VISIBLE;
  if (!control.Enabled()) style |= WS_DISABLED;
  return CreateWindowExA(exStyle, windowClass, text.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, b.Left, b.Top,
                         b.Width, b.Height, parent, nullptr, ModuleInstance(), nullptr);
}

}  // namespace sleevo::win32
