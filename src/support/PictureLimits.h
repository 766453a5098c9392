// The limits every decode of a picture from outside runs behind (a cover file, a tag's picture, a
// download), whichever part of the program decodes it: a file of a few bytes must not take the
// player's memory, nor its thread for long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace sleevo {

// 5000 x 5000. The editor holds a picture up to three times at 4 bytes a pixel, and a progressive
// JPEG needs 2 bytes a pixel per colour component before the first row comes out.
inline constexpr uint64_t kMaxPicturePixels = 25'000'000;
// libjpeg's own progressions write at most 18 scans (ten for a colour picture), other encoders
// fewer; each scan may make the decoder visit every block of the picture again.
inline constexpr int kMaxJpegScans = 32;

// The processor time one decode may take: a base, one second per megabyte of file (entropy
// decoding grows with the bytes) and 40 ms per million pixels (transforms grow with the pixels).
// A decode honestly needs well under half of it; a scan or inflate bomb would need far more.
class TDecodeBudget {
public:
  TDecodeBudget() : TDecodeBudget(0) {}
  explicit TDecodeBudget(size_t fileBytes, uint64_t pixels = 0);
  // Counts the pixels once the header told them; the clock keeps running from construction.
  void SetPixels(uint64_t pixels);
  bool Spent() const;

private:
  double start_;
  double fileSeconds_;
  double limit_;
};

// libjpeg's progress monitor, counting scans and time. Lives as long as the decompressor and
// outside the frame that libjpeg's error exit may jump over.
struct TJpegLimits {
  jpeg_progress_mgr progress;  // first: libjpeg hands this pointer back
  TDecodeBudget budget;
  unsigned calls;
};

// Puts a decompressor under the limits; call after its error manager is set and before its
// header is read. Breaking a limit goes through the error manager's error_exit with a message
// of its own.
void ArmJpegLimits(jpeg_decompress_struct& cinfo, TJpegLimits& limits, size_t fileBytes);
// jpeg_read_header, then a frame above kMaxPicturePixels is an error before anything is
// allocated for it.
void ReadJpegHeaderWithinLimits(jpeg_decompress_struct& cinfo);

}  // namespace sleevo
