// Pictures in memory and the JPEG files they come from.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sleevo {

// A picture that cannot be read or decoded; what() says which file and why.
class EInvalidGraphic : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// 32-bit pixels, top row first, each 0x00RRGGBB (bytes B, G, R, 0 in memory), the layout that
// a Windows device-independent bitmap takes as it is.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

struct TJpegInfo {
  int Width = 0;
  int Height = 0;
};

// Decodes a JPEG file. With a box to fill (boxWidth, boxHeight > 0) a large picture is decoded
// at the smallest DCT scale (n/8) that still covers what a fit into the box needs, which is far
// cheaper than decoding at full size. info receives the file's own dimensions.
// Every decode runs behind the limits of support/PictureLimits.h (pixels, scans, processor time);
// breaking one, like any other failure, an allocation's included, raises EInvalidGraphic.
TBitmap LoadJpegFile(const std::string& path, int boxWidth = 0, int boxHeight = 0, TJpegInfo* info = nullptr);
TBitmap DecodeJpeg(const std::string& bytes, int boxWidth = 0, int boxHeight = 0, TJpegInfo* info = nullptr);
// A JPEG or a PNG picture, told apart by its content, not its name. A PNG is decoded at its own
// size, its transparency laid over black; its text and unknown chunks are skipped unread.
TBitmap DecodePicture(const std::string& bytes, int boxWidth = 0, int boxHeight = 0, TJpegInfo* info = nullptr);
TBitmap LoadPictureFile(const std::string& path, int boxWidth = 0, int boxHeight = 0, TJpegInfo* info = nullptr);
bool IsPngData(const std::string& bytes);
TBitmap DecodePng(const std::string& bytes, TJpegInfo* info = nullptr);
// Encodes as an opaque 24-bit PNG; throws EInvalidGraphic on failure.
std::string EncodePng(const TBitmap& bitmap);
// Encodes at the given quality (1..100); throws EInvalidGraphic when the file cannot be written.
std::string EncodeJpeg(const TBitmap& bitmap, int quality);
void SaveJpegFile(const TBitmap& bitmap, const std::string& path, int quality);

// Largest size with the picture's aspect ratio that fits the box. Without enlarge a picture
// smaller than the box keeps its size.
void FitSize(int width, int height, int boxWidth, int boxHeight, bool enlarge, int& outWidth, int& outHeight);
// Resamples to exactly width x height (area average when shrinking, bilinear when enlarging).
TBitmap ScaleBitmap(const TBitmap& source, int width, int height);

}  // namespace sleevo
