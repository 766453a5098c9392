/*
 * JPEG decoding and encoding through libjpeg, plus size fitting and resampling for the pictures
 * that result. libjpeg's fatal errors jump back through ErrorExit to the setjmp in DecodeInto or
 * EncodeInto, whose callers turn the stored message into EInvalidGraphic. The state that such a
 * jump crosses lives in a struct in the caller's frame. Decoding takes a DCT scale from the box,
 * so that a large picture is decoded near the size it is shown at, and converts each scanline to
 * 0x00RRGGBB pixels. LoadWith reads a file and prefixes decode errors with its path.
 */
#include "platform/Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "support/PictureLimits.h"
#include "support/sysutils.h"

namespace sleevo {

namespace {

// pub comes first, so the pointer libjpeg keeps in cinfo->err can be cast back to the whole
// ErrorManager.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Never returns: the message is formatted into the buffer first, then control jumps back to
// setjmp, which returns 1.
void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Keeps libjpeg from printing its messages.
void SilentOutput(j_common_ptr) {}

// Data that ends inside the picture is only a warning to libjpeg, which fills the rest with grey;
// such a picture is not shown.
void FailOnEarlyEnd(j_common_ptr cinfo, int level) {
  // Level -1 is a warning. Other warnings and all trace messages (level 0 and up) are ignored.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) ErrorExit(cinfo);
}

// Chooses n/8 so that the scaled picture is still at least as large as its fit into the box.
unsigned ChooseScale(int width, int height, int boxWidth, int boxHeight) {
  // Without a usable box or picture size, the picture is decoded at full size (8/8).
  if (boxWidth <= 0 || boxHeight <= 0 || width <= 0 || height <= 0) return 8;
  int fitW = 0, fitH = 0;
  FitSize(width, height, boxWidth, boxHeight, true, fitW, fitH);
  // Sizes are rounded up. Example: 4000x3000 in a 500x500 box fits as 500x375, and n = 1 gives
  // (4000+7)/8 = 500 by (3000+7)/8 = 375, so 1/8 is chosen.
  for (unsigned n = 1; n < 8; ++n) {
    const long w = (static_cast<long>(width) * n + 7) / 8;
    const long h = (static_cast<long>(height) * n + 7) / 8;
    if (w >= fitW && h >= fitH) return n;
  }
  return 8;
}

// Everything that libjpeg's longjmp may cross lives outside this function's frame. Whatever way
// the decode ends (a C++ exception included), the decompressor's memory goes with the state.
struct DecodeState {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  TJpegLimits limits{};
  std::vector<uint8_t> row;
  ~DecodeState() { jpeg_destroy_decompress(&cinfo); }
};

bool DecodeInto(DecodeState& s, const std::string& bytes, int boxWidth, int boxHeight, TJpegInfo* info,
                TBitmap& out) {
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = ErrorExit;
  s.err.pub.emit_message = FailOnEarlyEnd;
  s.err.pub.output_message = SilentOutput;
  // setjmp returns nonzero when ErrorExit jumps back; err.message then holds the reason.
  if (setjmp(s.err.jump)) {
    jpeg_destroy_decompress(&s.cinfo);
    return false;
  }
  jpeg_create_decompress(&s.cinfo);
  ArmJpegLimits(s.cinfo, s.limits, bytes.size());
  jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  ReadJpegHeaderWithinLimits(s.cinfo);
  // The file's dimensions, before scaling, so that the caller learns the full size even though the
  // bitmap may be smaller.
  if (info) {
    info->Width = static_cast<int>(s.cinfo.image_width);
    info->Height = static_cast<int>(s.cinfo.image_height);
  }
  s.cinfo.scale_num = ChooseScale(static_cast<int>(s.cinfo.image_width), static_cast<int>(s.cinfo.image_height),
                                  boxWidth, boxHeight);
  s.cinfo.scale_denom = 8;
  // libjpeg-turbo can write our pixel layout (B, G, R, pad) directly.
#ifdef JCS_EXTENSIONS
  s.cinfo.out_color_space = JCS_EXT_BGRX;
#else
  s.cinfo.out_color_space = JCS_RGB;
#endif
  // Grey and CMYK/YCCK sources override the choice above; they always take the converting path
  // below.
  if (s.cinfo.jpeg_color_space == JCS_GRAYSCALE) s.cinfo.out_color_space = JCS_GRAYSCALE;
  if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK)
    s.cinfo.out_color_space = JCS_CMYK;
  // The accurate integer DCT.
  s.cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&s.cinfo);
  const int w = static_cast<int>(s.cinfo.output_width);
  const int h = static_cast<int>(s.cinfo.output_height);
  const int comps = s.cinfo.output_components;
  out.Width = w;
  out.Height = h;
  // One zeroed 32-bit pixel per position.
  out.Pixels.assign(static_cast<size_t>(w) * h, 0);
  s.row.resize(static_cast<size_t>(w) * comps);
  // Direct only when libjpeg writes four-byte B, G, R, pad pixels straight into the bitmap: an
  // extension layout, not RGB and not CMYK.
  const bool direct = s.cinfo.out_color_space != JCS_RGB && comps == 4 && s.cinfo.out_color_space != JCS_CMYK;
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const int y = static_cast<int>(s.cinfo.output_scanline);
    uint32_t* dst = out.Pixels.data() + static_cast<size_t>(y) * w;
    if (direct) {
      JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(dst)};
      jpeg_read_scanlines(&s.cinfo, rows, 1);
      // Clears the pad byte, so that every pixel reads 0x00RRGGBB whatever libjpeg left there.
      for (int x = 0; x < w; ++x) dst[x] &= 0xFFFFFF;
      continue;
    }
    JSAMPROW rows[1] = {s.row.data()};
    jpeg_read_scanlines(&s.cinfo, rows, 1);
    const uint8_t* p = s.row.data();
    if (comps == 3) {
      // R, G, B bytes packed into one pixel.
      for (int x = 0; x < w; ++x, p += 3) dst[x] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    } else if (comps == 4) {
      // Adobe writes CMYK inverted, which is what libjpeg hands back.
      for (int x = 0; x < w; ++x, p += 4) {
        const uint32_t k = p[3];
        // Each inverted channel is scaled by inverted K. Example: 200 with K 128 gives 200*128/255
        // = 100.
        dst[x] = ((p[0] * k / 255) << 16) | ((p[1] * k / 255) << 8) | (p[2] * k / 255);
      }
    } else {
      // One grey sample copied into all three channels.
      for (int x = 0; x < w; ++x, ++p) dst[x] = (uint32_t(*p) << 16) | (uint32_t(*p) << 8) | *p;
    }
  }
  jpeg_finish_decompress(&s.cinfo);
  jpeg_destroy_decompress(&s.cinfo);
  return true;
}

struct EncodeState {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  std::vector<uint8_t> row;
  // Allocated and grown by libjpeg through jpeg_mem_dest; EncodeJpeg releases it with free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool EncodeInto(EncodeState& s, const TBitmap& bitmap, int quality) {
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = ErrorExit;
  s.err.pub.output_message = SilentOutput;
  if (setjmp(s.err.jump)) {
    jpeg_destroy_compress(&s.cinfo);
    return false;
  }
  jpeg_create_compress(&s.cinfo);
  jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
  s.cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width);
  s.cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height);
  // Three colour components whatever the input layout: libjpeg-turbo reads our pixels (B, G,
  // R, pad) as they lie, which spares a converted copy of every row.
#ifdef JCS_EXTENSIONS
  s.cinfo.input_components = 4;
  s.cinfo.in_color_space = JCS_EXT_BGRX;
#else
  s.cinfo.input_components = 3;
  s.cinfo.in_color_space = JCS_RGB;
#endif
  jpeg_set_defaults(&s.cinfo);
  // Baseline tables (force_baseline), sequential and in colour, as the defaults leave them.
  jpeg_set_quality(&s.cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&s.cinfo, TRUE);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    const uint32_t* src = bitmap.Pixels.data() + static_cast<size_t>(s.cinfo.next_scanline) * bitmap.Width;
#ifdef JCS_EXTENSIONS
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(src))};
#else
    // Each 0x00RRGGBB pixel is converted into R, G, B bytes.
    s.row.resize(static_cast<size_t>(bitmap.Width) * 3);
    for (int x = 0; x < bitmap.Width; ++x) {
      s.row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
      s.row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      s.row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW rows[1] = {s.row.data()};
#endif
    jpeg_write_scanlines(&s.cinfo, rows, 1);
  }
  jpeg_finish_compress(&s.cinfo);
  jpeg_destroy_compress(&s.cinfo);
  return true;
}

}  // namespace

TBitmap DecodeJpeg(const std::string& bytes, int boxWidth, int boxHeight, TJpegInfo* info) {
  // Held here so that its destructor runs however DecodeInto ends, and so that its message
  // survives for the exception.
  DecodeState state;
  TBitmap out;
  bool ok = false;
  try {
    ok = DecodeInto(state, bytes, boxWidth, boxHeight, info, out);
  } catch (const std::bad_alloc&) {
    // An allocation failing in DecodeInto (the pixels or the row buffer) is reported like any
    // other bad picture.
    throw EInvalidGraphic("JPEG error: not enough memory for the picture");
  }
  if (!ok) throw EInvalidGraphic(std::string("JPEG error: ") + state.err.message);
  return out;
}

namespace {

// The file's bytes through decode; every failure names the file.
template <typename Decode>
TBitmap LoadWith(const std::string& path, Decode decode) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const std::exception& e) {
    throw EInvalidGraphic(e.what());
  }
  try {
    return decode(bytes);
  } catch (const EInvalidGraphic& e) {
    // Only decode errors get the path prefix; a read error keeps ReadWholeFile's own message.
    throw EInvalidGraphic(path + ": " + e.what());
  }
}

}  // namespace

TBitmap LoadJpegFile(const std::string& path, int boxWidth, int boxHeight, TJpegInfo* info) {
  return LoadWith(path, [&](const std::string& b) { return DecodeJpeg(b, boxWidth, boxHeight, info); });
}

TBitmap LoadPictureFile(const std::string& path, int boxWidth, int boxHeight, TJpegInfo* info) {
  return LoadWith(path, [&](const std::string& b) { return DecodePicture(b, boxWidth, boxHeight, info); });
}

std::string EncodeJpeg(const TBitmap& bitmap, int quality) {
  if (bitmap.Empty()) throw EInvalidGraphic("JPEG error: empty picture");
  EncodeState state;
  const bool ok = EncodeInto(state, bitmap, quality);
  std::string out;
  // The buffer may be null when nothing was written.
  if (ok && state.buffer) out.assign(reinterpret_cast<const char*>(state.buffer), state.size);
  // Freed before any throw, on success and on failure alike.
  std::free(state.buffer);
  if (!ok) throw EInvalidGraphic(std::string("JPEG error: ") + state.err.message);
  return out;
}

void SaveJpegFile(const TBitmap& bitmap, const std::string& path, int quality) {
  const std::string data = EncodeJpeg(bitmap, quality);
  try {
    WriteFileAtomic(path, data);
  } catch (const std::exception& e) {
    throw EInvalidGraphic(e.what());
  }
}

void FitSize(int width, int height, int boxWidth, int boxHeight, bool enlarge, int& outWidth, int& outHeight) {
  outWidth = width;
  outHeight = height;
  // A non-positive size or box leaves the source size unchanged.
  if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return;
  if (!enlarge && width <= boxWidth && height <= boxHeight) return;
  // Compare the ratios in integers: width/height against boxWidth/boxHeight.
  if (static_cast<long long>(width) * boxHeight >= static_cast<long long>(height) * boxWidth) {
    outWidth = boxWidth;
    outHeight = std::max(1, static_cast<int>((static_cast<long long>(height) * boxWidth + width / 2) / width));
  } else {
    outHeight = boxHeight;
    outWidth = std::max(1, static_cast<int>((static_cast<long long>(width) * boxHeight + height / 2) / height));
  }
}

TBitmap ScaleBitmap(const TBitmap& src, int width, int height) {
  TBitmap out;
  if (src.Empty() || width <= 0 || height <= 0) return out;
  out.Width = width;
  out.Height = height;
  out.Pixels.resize(static_cast<size_t>(width) * height);
  // Same size is a plain copy.
  if (width == src.Width && height == src.Height) {
    out.Pixels = src.Pixels;
    return out;
  }
  if (width <= src.Width && height <= src.Height) {
    // Area average: every source pixel falls into exactly one target pixel.
    std::vector<int> x0(width + 1);
    for (int x = 0; x <= width; ++x) x0[x] = static_cast<int>(static_cast<long long>(x) * src.Width / width);
    // Per-channel sums for one target row, added up over its source rows ya to yb-1.
    std::vector<uint32_t> sum(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      const int ya = static_cast<int>(static_cast<long long>(y) * src.Height / height);
      const int yb = static_cast<int>(static_cast<long long>(y + 1) * src.Height / height);
      std::fill(sum.begin(), sum.end(), 0);
      for (int sy = ya; sy < yb; ++sy) {
        const uint32_t* row = src.Pixels.data() + static_cast<size_t>(sy) * src.Width;
        for (int x = 0; x < width; ++x) {
          uint32_t r = 0, g = 0, b = 0;
          for (int sx = x0[x]; sx < x0[x + 1]; ++sx) {
            const uint32_t p = row[sx];
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
          }
          sum[x * 3] += r;
          sum[x * 3 + 1] += g;
          sum[x * 3 + 2] += b;
        }
      }
      uint32_t* dst = out.Pixels.data() + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const uint32_t n = static_cast<uint32_t>((yb - ya) * (x0[x + 1] - x0[x]));
        dst[x] = ((sum[x * 3] / n) << 16) | ((sum[x * 3 + 1] / n) << 8) | (sum[x * 3 + 2] / n);
      }
    }
    return out;
  }
  // Bilinear, sampling at pixel centres.
  for (int y = 0; y < height; ++y) {
    // The target pixel's centre mapped into the source and clamped at the edges. Example: width 2
    // to 4 at x = 1 gives 0.25, weighting columns 0 and 1 by 0.75 and 0.25.
    const double fy = std::clamp((y + 0.5) * src.Height / height - 0.5, 0.0, double(src.Height - 1));
    const int y1 = static_cast<int>(fy);
    const int y2 = std::min(y1 + 1, src.Height - 1);
    const double wy = fy - y1;
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * src.Width / width - 0.5, 0.0, double(src.Width - 1));
      const int x1 = static_cast<int>(fx);
      const int x2 = std::min(x1 + 1, src.Width - 1);
      const double wx = fx - x1;
      uint32_t px = 0;
      // Shifts 0, 8 and 16 take blue, green and red; the pad byte stays zero.
      for (int shift = 0; shift <= 16; shift += 8) {
        auto c = [&](int xx, int yy) { return double((src.At(xx, yy) >> shift) & 0xFF); };
        const double v = (c(x1, y1) * (1 - wx) + c(x2, y1) * wx) * (1 - wy) + (c(x1, y2) * (1 - wx) + c(x2, y2) * wx) * wy;
        px |= static_cast<uint32_t>(v + 0.5) << shift;
      }
      out.Pixels[static_cast<size_t>(y) * width + x] = px;
    }
  }
  return out;
}

}  // namespace sleevo
