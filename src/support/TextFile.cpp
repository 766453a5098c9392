#include "support/TextFile.h"

#include <algorithm>
#include <cstring>

#include "support/sysutils.h"

namespace sleevo {

std::vector<std::string> SplitTextLines(std::string_view data) {
  if (const auto eof = data.find('\x1a'); eof != std::string_view::npos) data = data.substr(0, eof);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    const char* nl = static_cast<const char*>(std::memchr(data.data() + pos, '\n', data.size() - pos));
    const size_t end = nl ? size_t(nl - data.data()) : data.size();
    std::string& line = lines.emplace_back(data.data() + pos, end - pos);
    if (line.find('\r') != std::string::npos) line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    pos = end + 1;
  }
  return lines;
}

bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines) {
  FILE* f = OpenFile(path, "rb");
  if (!f) return false;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  const bool ok = !ferror(f);
  fclose(f);
  auto read = SplitTextLines(data);
  for (auto& l : read) lines.push_back(std::move(l));
  return ok;
}

}  // namespace sleevo
