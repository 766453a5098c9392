// PNG pictures through libpng's simplified interface, and the choice between PNG and JPEG.
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/Picture.h"

namespace sleevo {

bool IsPngData(const std::string& bytes) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

TBitmap DecodePng(const std::string& bytes, TJpegInfo* info) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw EInvalidGraphic(std::string("PNG error: ") + image.message);
  const uint64_t pixels = uint64_t(image.width) * image.height;
  if (image.width == 0 || image.height == 0 || pixels > MaxPngPixels || image.width > 0x7FFFFFFF ||
      image.height > 0x7FFFFFFF) {
    png_image_free(&image);
    throw EInvalidGraphic("PNG error: a picture of " + std::to_string(image.width) + " x " +
                          std::to_string(image.height) + " is too large");
  }
  // B, G, R, A in memory: with the alpha byte cleared after blending, the bitmap's own layout.
  image.format = PNG_FORMAT_BGRA;
  TBitmap out;
  out.Width = int(image.width);
  out.Height = int(image.height);
  out.Pixels.resize(size_t(pixels));
  if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr))
    throw EInvalidGraphic(std::string("PNG error: ") + image.message);
  for (uint32_t& p : out.Pixels) {
    const uint32_t a = p >> 24;
    if (a == 255) {
      p &= 0xFFFFFF;
      continue;
    }
    // Over the cover window's black.
    const uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    p = (r << 16) | (g << 8) | b;
  }
  if (info) {
    info->Width = out.Width;
    info->Height = out.Height;
  }
  return out;
}

std::string EncodePng(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw EInvalidGraphic("PNG error: empty picture");
  // R, G, B bytes: the bitmap's fourth byte is no alpha, so the file gets none.
  std::vector<uint8_t> rgb(bitmap.Pixels.size() * 3);
  for (size_t i = 0; i < bitmap.Pixels.size(); ++i) {
    const uint32_t p = bitmap.Pixels[i];
    rgb[i * 3] = uint8_t(p >> 16);
    rgb[i * 3 + 1] = uint8_t(p >> 8);
    rgb[i * 3 + 2] = uint8_t(p);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(bitmap.Width);
  image.height = png_uint_32(bitmap.Height);
  image.format = PNG_FORMAT_RGB;
  // Asked twice: first for the size, then into a buffer of that size.
  png_alloc_size_t size = 0;
  std::string out;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) out.clear();
  }
  if (out.empty()) throw EInvalidGraphic(std::string("PNG error: ") + image.message);
  out.resize(size);
  return out;
}

TBitmap DecodePicture(const std::string& bytes, int boxWidth, int boxHeight, TJpegInfo* info) {
  if (IsPngData(bytes)) return DecodePng(bytes, info);
  return DecodeJpeg(bytes, boxWidth, boxHeight, info);
}

}  // namespace sleevo
