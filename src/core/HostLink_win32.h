// The host link over the real Win32 host window.
#pragma once

#include "core/HostLink.h"

namespace sleevo {

// The Win32 link keeps the host window found and the window it subclassed. Until FindHostWindow
// succeeds, every send answers 0 and every post is dropped.
class TWin32HostLink : public THostLink {
public:
  bool FindHostWindow() override;
  intptr_t SendToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void* HostWindow() override { return FHost; }
  void PostToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  std::string HostDir() override;
  void* CallEmbed(intptr_t embedFunction, uint8_t* embedState) override;
  void SetParent(TForm& child, void* frame) override;
  void SetFrameText(void* frame, const std::string& text) override;
  void ShowFrame(void* frame, bool show) override;
  void Subclass(void* window, THostWndProc proc) override;
  void RestoreWndProc(void* window) override;
  intptr_t CallOldWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
  // Set only by FindHostWindow; while it is null, HostWindow is null too.
  void* FHost = nullptr;
  // The window Subclass last took. RestoreWndProc acts only on this same window and clears it
  // before putting the old procedure back.
  void* FSubclassed = nullptr;
};

}  // namespace sleevo
