// The peer base classes of the Win32 backend and what every peer file needs: the window classes
// of our own, the one window procedure, and child windows made at a control's place.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Control.h"
#include "platform/Image.h"
#include "platform/win32/Gdi_win32.h"

namespace sleevo::win32 {

HINSTANCE ModuleInstance();
void RegisterClasses();
void UnregisterClasses();

inline constexpr const char* kFormClass = "SleevoForm";
inline constexpr const char* kContainerClass = "SleevoContainer";
inline constexpr const char* kTextClass = "SleevoText";
inline constexpr const char* kImageClass = "SleevoImage";
inline constexpr const char* kGaugeClass = "SleevoGauge";

// A child window at the control's bounds, visible and enabled as the control is.
HWND CreateChildWindow(const char* windowClass, const std::string& text, DWORD style, DWORD exStyle,
                       const TControl& control, HWND parent);

// The colour a control shows: its own, or its parent's when it is transparent.
TColor EffectiveColor(const TControl& control);
// The modifier keys held now, as the controls' mouse events take them.
uint8_t ShiftKeys();
// The button of a WM_?BUTTONDOWN or WM_?BUTTONUP message.
TMouseButton ButtonOf(UINT msg);

// A control's real window. The base handles what every window has; subclasses add the rest.
class TWinPeer : public TPeer {
public:
  TWinPeer(TControl& control, HWND window);
  ~TWinPeer() override;
  void Changed(TChange what) override;
  void* Handle() const override { return Window; }
  // Notifications from the window (WM_COMMAND codes) and owner drawing.
  virtual void Command(int code) { (void)code; }
  virtual bool DrawItem(DRAWITEMSTRUCT&) { return false; }
  // What a transparent sibling in front shows of this window, drawn into the sibling's dc whose
  // origin lies at `viewer` in the parent.
  virtual void PaintBehind(HDC dc, const TRect& viewer) { (void)dc, (void)viewer; }
  virtual LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  static TWinPeer* From(HWND window);

  TControl& Control;
  HWND Window;
  TGdiFont Font;
  WNDPROC OldProc = nullptr;  // of a standard control that we subclassed

protected:
  void ApplyFont();
  void Subclass();
  // The control's font, or the system's while it has none.
  HGDIOBJ FontOrDefault() const;
};

// The second window of a control made of two (a spin edit's arrows, a directory edit's browse
// button): the peer of the first window moves and shows it, so state changes pass it by.
class TPartPeer : public TWinPeer {
public:
  using TWinPeer::TWinPeer;
  void Changed(TChange) override {}
};

// A window of one of our own classes, which Paint covers whole: the background is not erased
// first, so that it does not flicker.
class TPaintedPeer : public TWinPeer {
public:
  using TWinPeer::TWinPeer;
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
  virtual void Paint(HDC dc) = 0;
};

}  // namespace sleevo::win32
