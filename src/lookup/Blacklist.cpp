#include "lookup/Blacklist.h"

#include "support/TextFile.h"
#include "support/sysutils.h"

namespace sleevo {

int TBlacklist::LoadFromFile(const std::string& path) {
  Clear();
  if (!FileExists(path)) return -1;
  std::string data;
  switch (ReadFileUpTo(path, kMaxBlacklistFileSize, data)) {
    case TFileRead::Whole: break;
    case TFileRead::Failed: return -2;
    case TFileRead::TooLarge: return -3;
  }
  // Counted first so that the list takes its size once; the text then moves down over the line
  // breaks in place and becomes the entries' text.
  size_t count = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' || data[i] == '\n') {
      ++count;
      if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    }
  }
  const bool open = !data.empty() && data.back() != '\r' && data.back() != '\n';
  FEnds.reserve(count + (open ? 1 : 0));
  size_t to = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') {
      FEnds.push_back(uint32_t(to));
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      data[to++] = c;
    }
  }
  if (open) FEnds.push_back(uint32_t(to));
  data.resize(to);
  data.shrink_to_fit();
  FText = std::move(data);
  return 0;
}

void TBlacklist::SaveToFile(const std::string& path) const {
  std::string data;
  data.reserve(FText.size() + 2 * FEnds.size());
  for (int i = 0; i < Count(); ++i) {
    data += Entry(i);
    data += "\r\n";
  }
  WriteFileAtomic(path, data);
}

int TBlacklist::IndexOf(const std::string& key) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextIgnoringCase(Entry(i), key)) return i;
  return -1;
}

void TBlacklist::Add(const std::string& key) {
  // Positions are 32-bit: 4 GB of keys, one added per cover not found, cannot come about.
  if (key.size() > UINT32_MAX - FText.size()) return;
  FText += key;
  FEnds.push_back(uint32_t(FText.size()));
}

void TBlacklist::Clear() {
  FText = std::string();
  FEnds = std::vector<uint32_t>();
}

std::string_view TBlacklist::Entry(int index) const {
  const size_t i = size_t(index);
  const size_t begin = i == 0 ? 0 : FEnds[i - 1];
  return std::string_view(FText).substr(begin, FEnds[i] - begin);
}

std::vector<std::string> TBlacklist::Entries() const {
  std::vector<std::string> entries;
  entries.reserve(FEnds.size());
  for (int i = 0; i < Count(); ++i) entries.emplace_back(Entry(i));
  return entries;
}

std::string BlacklistKey(const std::string& artist, const std::string& album, const std::string& sideName) {
  std::string key = artist + " - " + album + "-" + sideName;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The file holds one key a line: a break inside a tag would split it into a forged entry
    // and a fragment, and the key tested would never equal the one read back.
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return key;
}

}  // namespace sleevo
