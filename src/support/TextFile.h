// Reading text files the way the product reads them: a line ends at LF or CR LF, a CR that is
// not followed by LF is dropped from the line, and a byte 26 (Ctrl-Z) ends the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sleevo {

// Calls onLine(std::string_view) for each line of data until it returns false; true when every
// line was taken. A view is valid during its call only.
template <class OnLine>
bool ForEachTextLine(std::string_view data, OnLine&& onLine) {
  if (const auto eof = data.find('\x1a'); eof != std::string_view::npos) data = data.substr(0, eof);
  std::string joined;  // a line that had a CR inside, without it; reused
  size_t pos = 0;
  while (pos < data.size()) {
    const char* nl = static_cast<const char*>(std::memchr(data.data() + pos, '\n', data.size() - pos));
    const size_t end = nl ? size_t(nl - data.data()) : data.size();
    std::string_view line = data.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
      joined.assign(line);
      joined.erase(std::remove(joined.begin(), joined.end(), '\r'), joined.end());
      line = joined;
    }
    if (!onLine(line)) return false;
    pos = end + 1;
  }
  return true;
}

std::vector<std::string> SplitTextLines(std::string_view data);

enum class TFileRead {
  Whole,     // data holds the file
  Failed,    // it cannot be opened or read; data holds what was read before the failure
  TooLarge,  // it holds more than the limit and was not read; data is empty
};
// Reads a settings file whole unless it is larger than maxSize bytes, so that a file no program
// of ours wrote cannot take the memory of the process that reads it.
TFileRead ReadFileUpTo(const std::string& path, uint64_t maxSize, std::string& data);

}  // namespace sleevo
