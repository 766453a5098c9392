// Shared pieces of the Win32 backend: the peer base class and the conversions of colours and
// fonts into GDI objects.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Control.h"

namespace sleevo::win32 {

COLORREF ToColorRef(TColor color);
HFONT CreateFontFor(const TFont& font);
HINSTANCE ModuleInstance();
void RegisterClasses();
void UnregisterClasses();

inline constexpr const char* kFormClass = "SleevoForm";
inline constexpr const char* kContainerClass = "SleevoContainer";
inline constexpr const char* kTextClass = "SleevoText";
inline constexpr const char* kImageClass = "SleevoImage";
inline constexpr const char* kGaugeClass = "SleevoGauge";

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
  virtual LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  static TWinPeer* From(HWND window);

  TControl& Control;
  HWND Window;
  HFONT Font = nullptr;
  WNDPROC OldProc = nullptr;  // of a standard control that we subclassed

protected:
  void ApplyFont();
  void Subclass();
};

HWND ParentHandle(TControl& control);

}  // namespace sleevo::win32
