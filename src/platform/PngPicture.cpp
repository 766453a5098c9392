// PNG pictures through libpng, and the choice between PNG and JPEG.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "support/PictureLimits.h"

namespace sleevo {

bool IsPngData(const std::string& bytes) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

namespace {

// Everything that libpng's longjmp may cross lives outside DecodeInto's frame.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TDecodeBudget budget;
  TBitmap out;
  bool done = false;
  char message[128] = "";
  ~PngState() { png_destroy_read_struct(&png, &info, nullptr); }
};

void PngError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Header and the chunks before the image data are read: the transforms that give B, G, R, A
// bytes, which the bitmap's rows take as they are.
void PngInfo(png_structp png, png_infop info) {
  auto* s = static_cast<PngState*>(png_get_progressive_ptr(png));
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const uint64_t pixels = uint64_t(w) * h;
  if (pixels > kMaxPicturePixels) {
    std::snprintf(s->message, sizeof s->message, "a picture of %u x %u is too large", unsigned(w), unsigned(h));
    png_longjmp(png, 1);
  }
  s->budget.SetPixels(pixels);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  // Without a word on gamma, 16-bit samples are taken as linear, 8-bit ones as sRGB.
  if (png_get_bit_depth(png, info) == 16 && !png_get_valid(png, info, PNG_INFO_gAMA) &&
      !png_get_valid(png, info, PNG_INFO_sRGB))
    png_set_gamma(png, PNG_DEFAULT_sRGB, PNG_GAMMA_LINEAR);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");
  bool allocated = true;
  try {
    s->out.Pixels.assign(size_t(pixels), 0);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "not enough memory for the picture");
  s->out.Width = int(w);
  s->out.Height = int(h);
}

// Rows arrive pass by pass; an interlaced picture's later passes fill in the earlier ones.
void PngRow(png_structp png, png_bytep row, png_uint_32 y, int) {
  auto* s = static_cast<PngState*>(png_get_progressive_ptr(png));
  if (y >= png_uint_32(s->out.Height)) return;
  png_progressive_combine_row(png, reinterpret_cast<png_bytep>(s->out.Pixels.data() + size_t(y) * s->out.Width), row);
  if (y % 64 == 0 && s->budget.Spent()) png_error(png, "the picture takes too long to decode");
}

void PngEnd(png_structp png, png_infop) { static_cast<PngState*>(png_get_progressive_ptr(png))->done = true; }

bool DecodeInto(PngState& s, const std::string& bytes) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngError, PngWarning);
  if (!s.png) return false;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return false;
  if (setjmp(png_jmpbuf(s.png))) return false;
  // Each dimension within what a JPEG may have, so that no row buffer is huge; the product is
  // checked once the header is read.
  png_set_user_limits(s.png, 65535, 65535);
  // Text, profiles and unknown chunks are never shown: skipped unread, never inflated.
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static const png_byte kUsed[] = "gAMA\0sRGB\0";
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kUsed, 2);
  png_set_chunk_cache_max(s.png, 16);
  png_set_chunk_malloc_max(s.png, 1 << 20);
  // libpng's reader driven by our bytes, rather than the one that pulls them: once the last row
  // is out, it inflates no more image data, however much more the stream holds.
  png_set_progressive_read_fn(s.png, &s, PngInfo, PngRow, PngEnd);
  png_process_data(s.png, s.info, reinterpret_cast<png_bytep>(const_cast<char*>(bytes.data())), bytes.size());
  if (!s.done) png_error(s.png, "the picture ends early");
  return true;
}

}  // namespace

TBitmap DecodePng(const std::string& bytes, TJpegInfo* info) {
  PngState state;
  state.budget = TDecodeBudget(bytes.size());
  if (!DecodeInto(state, bytes))
    throw EInvalidGraphic(std::string("PNG error: ") + (state.message[0] ? state.message : "cannot read the picture"));
  TBitmap out = std::move(state.out);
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
