/*
 * Puts a libjpeg decompression under three limits: pixels per frame, scans and processor time.
 * ArmJpegLimits installs Monitor as the progress callback and adds this file's messages to the
 * error manager. ReadJpegHeaderWithinLimits then reads the header, refuses an oversized frame and
 * widens the time budget by the pixel count. Every broken limit ends in Fail, which passes a code
 * and its numbers to error_exit.
 */
#include "support/PictureLimits.h"

#include <cstdlib>

#include "support/CpuClock.h"

namespace sleevo {

namespace {

// For example, a 2 MB file of 4000 x 3000 pixels gets 0.25 + 2 + 0.48 = 2.73 seconds.
constexpr double kBaseSeconds = 0.25;
constexpr double kSecondsPerByte = 1.0 / (1 << 20);
constexpr double kSecondsPerPixel = 0.04 / 1e6;

// Messages of our own in libjpeg's table, so that the error manager formats them as its own.
enum { kTooLarge = 1000, kTooManyScans, kTooSlow };
const char* const kMessages[] = {
    "a picture of %d x %d is too large",
    "more than %d scans",
    "the picture takes too long to decode",
};

[[noreturn]] void Fail(j_common_ptr cinfo, int code, int a = 0, int b = 0) {
  cinfo->err->msg_code = code;
  cinfo->err->msg_parm.i[0] = a;
  cinfo->err->msg_parm.i[1] = b;
  (*cinfo->err->error_exit)(cinfo);
  std::abort();  // error_exit never returns
}

void Monitor(j_common_ptr cinfo) {
  // The cast holds because progress is the first member of TJpegLimits.
  auto* limits = reinterpret_cast<TJpegLimits*>(cinfo->progress);
  if (cinfo->is_decompressor) {
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan > kMaxJpegScans) Fail(cinfo, kTooManyScans, kMaxJpegScans);
  }
  // Called once per row of blocks; the clock is a system call.
  if (++limits->calls % 16 == 0 && limits->budget.Spent()) Fail(cinfo, kTooSlow);
}

}  // namespace

TDecodeBudget::TDecodeBudget(size_t fileBytes, uint64_t pixels)
    : start_(ThreadCpuSeconds()), fileSeconds_(kBaseSeconds + double(fileBytes) * kSecondsPerByte) {
  SetPixels(pixels);
}

void TDecodeBudget::SetPixels(uint64_t pixels) { limit_ = fileSeconds_ + double(pixels) * kSecondsPerPixel; }

bool TDecodeBudget::Spent() const { return ThreadCpuSeconds() - start_ > limit_; }

void ArmJpegLimits(jpeg_decompress_struct& cinfo, TJpegLimits& limits, size_t fileBytes) {
  limits.progress = jpeg_progress_mgr{};
  limits.progress.progress_monitor = Monitor;
  limits.budget = TDecodeBudget(fileBytes);
  limits.calls = 0;
  cinfo.progress = &limits.progress;
  cinfo.err->addon_message_table = kMessages;
  cinfo.err->first_addon_message = kTooLarge;
  cinfo.err->last_addon_message = kTooSlow;
}

void ReadJpegHeaderWithinLimits(jpeg_decompress_struct& cinfo) {
  jpeg_read_header(&cinfo, TRUE);
  // Multiplied in 64 bits, so 65535 x 65535 cannot wrap.
  const uint64_t pixels = uint64_t(cinfo.image_width) * cinfo.image_height;
  if (pixels > kMaxPicturePixels)
    Fail(reinterpret_cast<j_common_ptr>(&cinfo), kTooLarge, int(cinfo.image_width), int(cinfo.image_height));
  if (cinfo.progress) reinterpret_cast<TJpegLimits*>(cinfo.progress)->budget.SetPixels(pixels);
}

}  // namespace sleevo
