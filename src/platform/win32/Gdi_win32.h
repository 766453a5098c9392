// Small GDI pieces the peers share: objects that free themselves, a selection that undoes
// itself, and the one way our pictures reach a device context.
#pragma once

#include <windows.h>

#include <utility>

#include "platform/Picture.h"

namespace sleevo::win32 {

template <typename THandle>
class TGdiObject {
public:
  explicit TGdiObject(THandle handle = nullptr) : FHandle(handle) {}
  ~TGdiObject() {
    if (FHandle) DeleteObject(FHandle);
  }
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  TGdiObject(TGdiObject&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
  TGdiObject& operator=(TGdiObject&& other) noexcept {
    std::swap(FHandle, other.FHandle);
    return *this;
  }
  THandle Get() const { return FHandle; }
  operator THandle() const { return FHandle; }

private:
  THandle FHandle;
};

using TBrush = TGdiObject<HBRUSH>;
using TPen = TGdiObject<HPEN>;
using TRegion = TGdiObject<HRGN>;

// Selects an object into a device context for the life of this object.
class TSelection {
public:
  TSelection(HDC dc, HGDIOBJ object) : FDc(dc), FOld(SelectObject(dc, object)) {}
  ~TSelection() { SelectObject(FDc, FOld); }
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;

private:
  HDC FDc;
  HGDIOBJ FOld;
};

// Copies a 32-bit picture to (x, y) at its own size.
inline void Blit(HDC dc, int x, int y, const TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bitmap.Width;
  bi.bmiHeader.biHeight = -bitmap.Height;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(bitmap.Width), static_cast<DWORD>(bitmap.Height), 0, 0, 0,
                    static_cast<UINT>(bitmap.Height), bitmap.Pixels.data(), &bi, DIB_RGB_COLORS);
}

}  // namespace sleevo::win32
