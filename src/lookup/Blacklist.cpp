#include "lookup/Blacklist.h"

#include "support/sysutils.h"

namespace sleevo {

int TBlacklist::LoadFromFile(const std::string& path) {
  FEntries.clear();
  if (!FileExists(path)) return -1;
  std::string data;
  try {
    data = ReadWholeFile(path);
  } catch (const EInOutError&) {
    return -2;
  }
  std::string line;
  bool open = false;  // a line has begun that no break has ended yet
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') {
      FEntries.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) FEntries.push_back(line);
  return 0;
}

void TBlacklist::SaveToFile(const std::string& path) const {
  std::string data;
  for (const std::string& entry : FEntries) {
    data += entry;
    data += "\r\n";
  }
  WriteFileAtomic(path, data);
}

int TBlacklist::IndexOf(const std::string& key) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (SameTextIgnoringCase(FEntries[i], key)) return static_cast<int>(i);
  return -1;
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
