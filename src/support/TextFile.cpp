#include "support/TextFile.h"

#include "support/sysutils.h"

namespace sleevo {

std::vector<std::string> SplitTextLines(std::string_view data) {
  if (const auto eof = data.find('\x1a'); eof != std::string_view::npos) data = data.substr(0, eof);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    const std::string_view raw = data.substr(pos, end - pos);
    if (raw.find('\r') == std::string_view::npos) {
      lines.emplace_back(raw);
    } else {
      std::string line;
      line.reserve(raw.size());
      for (const char c : raw)
        if (c != '\r') line.push_back(c);
      lines.push_back(std::move(line));
    }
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
