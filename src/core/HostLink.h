// What the plug-in needs of the host player: messages to its main window, its embed function
// and frame window, and the subclass of its window. A Win32 implementation talks to the real
// host; the fake one serves the native tests and the command-line tool.
#pragma once

#include <cstdint>
#include <string>

namespace sleevo {

class TForm;

using THostWndProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

class THostLink {
public:
  virtual ~THostLink() = default;

  // Finds the host's main window (class "Winamp v1.x"); false when there is none, after which
  // every message answers 0.
  virtual bool FindHostWindow() = 0;
  virtual intptr_t SendToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // The host's main window (the system's handle), or null.
  virtual void* HostWindow() = 0;
  virtual void PostToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Folder of the host's executable, with trailing delimiter.
  virtual std::string HostDir() = 0;

  // Calls the embed function found at the given address with the window-state record; returns
  // the frame window.
  virtual void* CallEmbed(intptr_t embedFunction, uint8_t* embedState) = 0;
  virtual void SetParent(TForm& child, void* frame) = 0;
  // WM_SETTEXT with wParam 5.
  virtual void SetFrameText(void* frame, const std::string& text) = 0;
  virtual void ShowFrame(void* frame, bool show) = 0;

  // Replaces the window procedure of window with proc, keeping the previous one.
  virtual void Subclass(void* window, THostWndProc proc) = 0;
  virtual void RestoreWndProc(void* window) = 0;
  virtual intptr_t CallOldWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

}  // namespace sleevo
