/*
 * Turns the platform's colours and fonts into GDI values: system-colour entries are resolved
 * through GetSysColor, and a font is built at a pixel height derived from its point size when no
 * height is set.
 */
#include "platform/win32/Gdi_win32.h"

namespace sleevo::win32 {

COLORREF ToColorRef(TColor color) {
  // The high bit marks a system colour, and its low byte is the GetSysColor index.
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
  if (color == clNone || color == clDefault) return GetSysColor(COLOR_BTNFACE);
  return static_cast<COLORREF>(color & 0xFFFFFF);
}

HFONT CreateFontFor(const TFont& font) {
  int height = -font.Height;
  if (font.Height == 0) {
    TWindowDC screen(nullptr);
    // Example: Size 9 at 96 dpi gives -MulDiv(9, 96, 72) = -12. A negative height asks GDI for the
    // character height rather than the cell height.
    height = -MulDiv(font.Size, GetDeviceCaps(screen, LOGPIXELSY), 72);
  }
  return CreateFontA(height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, font.Underline, FALSE, font.Charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, font.Name.c_str());
}

}  // namespace sleevo::win32
