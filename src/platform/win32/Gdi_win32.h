// Small GDI pieces the peers share: objects that free themselves, a selection that undoes
// itself, device contexts that are given back, and the one way our pictures reach the screen.
#pragma once

#include <windows.h>

#include <utility>

#include "platform/Control.h"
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
using TGdiFont = TGdiObject<HFONT>;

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

// The device context of a window's WM_PAINT, ended with this object.
class TPaintDC {
public:
  explicit TPaintDC(HWND window) : FWindow(window), FDc(BeginPaint(window, &FPaint)) {}
  ~TPaintDC() { EndPaint(FWindow, &FPaint); }
  TPaintDC(const TPaintDC&) = delete;
  TPaintDC& operator=(const TPaintDC&) = delete;
  operator HDC() const { return FDc; }

private:
  HWND FWindow;
  PAINTSTRUCT FPaint;
  HDC FDc;
};

// A window's device context outside painting (to measure text), given back with this object.
class TWindowDC {
public:
  explicit TWindowDC(HWND window) : FWindow(window), FDc(GetDC(window)) {}
  ~TWindowDC() { ReleaseDC(FWindow, FDc); }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  operator HDC() const { return FDc; }

private:
  HWND FWindow;
  HDC FDc;
};

COLORREF ToColorRef(TColor color);
HFONT CreateFontFor(const TFont& font);

inline void FillSolid(HDC dc, const RECT& r, TColor color) {
  TBrush brush(CreateSolidBrush(ToColorRef(color)));
  FillRect(dc, &r, brush);
}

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

// The picture at (x, y) over area, the background filled only around it so that the picture
// does not flicker.
inline void PaintPicture(HDC dc, const RECT& area, int x, int y, const TBitmap& picture, TColor background) {
  TRegion around(CreateRectRgn(area.left, area.top, area.right, area.bottom));
  if (!picture.Empty()) {
    TRegion inside(CreateRectRgn(x, y, x + picture.Width, y + picture.Height));
    CombineRgn(around, around, inside, RGN_DIFF);
  }
  TBrush brush(CreateSolidBrush(ToColorRef(background)));
  FillRgn(dc, around, brush);
  Blit(dc, x, y, picture);
}

}  // namespace sleevo::win32
