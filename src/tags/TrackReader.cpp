#include "tags/TrackReader.h"

#include <algorithm>

#include "support/sysutils.h"
#include "tags/OtherFormats.h"

namespace sleevo {

namespace {
// What a refill reads: a walk stepping through adjacent items gets them a buffer at a time, one
// hopping between far-apart headers (atoms, blocks it skips) little more than each header.
constexpr size_t kFill = 16384;
constexpr size_t kHopFill = 512;
}  // namespace

TTrackReader::TTrackReader(std::FILE* file) : file_(file) {
  const int64_t size = FileSizeOf(file);
  size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool TTrackReader::Fetch(uint64_t at, uint64_t n, char* into) {
  if (n > kMaxTagReadBytes - std::min(read_, kMaxTagReadBytes)) {
    overBudget_ = true;
    return false;
  }
  if (!SeekFile(file_, static_cast<int64_t>(at))) return false;
  const size_t got = std::fread(into, 1, static_cast<size_t>(n), file_);
  read_ += got;
  return got == n;
}

std::string_view TTrackReader::Peek(uint64_t at, size_t n) {
  if (n > kMaxPeek || at > size_ || n > size_ - at) return {};
  if (at >= bufferAt_ && at - bufferAt_ <= buffer_.size() && n <= buffer_.size() - (at - bufferAt_))
    return std::string_view(buffer_).substr(static_cast<size_t>(at - bufferAt_), n);
  const bool adjacent = at == bufferAt_ + buffer_.size();
  const size_t fill = static_cast<size_t>(std::min<uint64_t>(std::max(n, adjacent ? kFill : kHopFill), size_ - at));
  buffer_.resize(fill);
  bufferAt_ = at;
  if (!Fetch(at, fill, buffer_.data())) {
    buffer_.clear();
    return {};
  }
  return std::string_view(buffer_).substr(0, n);
}

bool TTrackReader::ReadInto(uint64_t at, uint64_t n, std::string& out) {
  out.clear();
  if (at > size_ || n > size_ - at || n > kMaxTagReadBytes) return false;
  out.resize(static_cast<size_t>(n));
  if (!Fetch(at, n, out.data())) {
    out = std::string();
    return false;
  }
  return true;
}

}  // namespace sleevo
