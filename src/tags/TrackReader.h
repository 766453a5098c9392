// The track as the container walks read it: positioned reads through one small buffer, never
// past the end of the file, and no more bytes in all than a tag may take (kMaxTagReadBytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sleevo {

inline uint32_t Be16(std::string_view b, size_t at = 0) {
  return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}
inline uint32_t Be24(std::string_view b, size_t at = 0) {
  return uint32_t(uint8_t(b[at])) << 16 | Be16(b, at + 1);
}
inline uint32_t Be32(std::string_view b, size_t at = 0) {
  return uint32_t(uint8_t(b[at])) << 24 | Be24(b, at + 1);
}
inline uint64_t Be64(std::string_view b, size_t at = 0) { return uint64_t(Be32(b, at)) << 32 | Be32(b, at + 4); }
inline uint32_t Le32(std::string_view b, size_t at = 0) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

class TTrackReader {
public:
  // The file stays the caller's.
  explicit TTrackReader(std::FILE* file);

  std::FILE* File() const { return file_; }
  uint64_t Size() const { return size_; }
  // Bytes taken from the file so far.
  uint64_t BytesRead() const { return read_; }
  // Set once a read was refused because the budget was spent.
  bool OverBudget() const { return overBudget_; }

  // n bytes at `at` (n at most kMaxPeek, above the longest text a tag keeps): empty when the file ends first or the budget is spent.
  std::string_view Peek(uint64_t at, size_t n);
  // n bytes at `at` into out, for reads larger than a peek; the caller bounds n.
  bool ReadInto(uint64_t at, uint64_t n, std::string& out);

  static constexpr size_t kMaxPeek = size_t(1) << 17;

private:
  bool Fetch(uint64_t at, uint64_t n, char* into);

  std::FILE* file_;
  uint64_t size_ = 0;
  std::string buffer_;
  uint64_t bufferAt_ = 0;
  uint64_t read_ = 0;
  bool overBudget_ = false;
};

}  // namespace sleevo
