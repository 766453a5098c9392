// The covers that no site had, so that they are not searched for again: one entry per artist,
// album and side, in the order loaded or added, kept in blacklist.txt between sessions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sleevo {

// An entry is some 40 bytes, so a library of a hundred thousand albums with neither side found
// makes a blacklist of 8 MB. A larger file is not one the plug-in wrote and is not loaded.
inline constexpr uint64_t kMaxBlacklistFileSize = 16 << 20;

class TBlacklist {
public:
  // Replaces the entries with the file's lines: CR, LF or CR LF end a line, a break at the very
  // end adds nothing, an empty line inside is an empty entry. 0 loaded, -1 no such file, -2 the
  // file exists but cannot be read, -3 it is larger than kMaxBlacklistFileSize and was not read
  // (the list is then empty).
  int LoadFromFile(const std::string& path);
  // Writes every entry followed by CR LF, replacing the file in one step. Throws EInOutError.
  void SaveToFile(const std::string& path) const;

  // Position of the first entry equal to key regardless of letter case, or -1.
  int IndexOf(const std::string& key) const;
  // Appends without looking for an equal entry.
  void Add(const std::string& key);
  void Clear();
  int Count() const { return static_cast<int>(FEnds.size()); }
  std::string_view Entry(int index) const;
  std::vector<std::string> Entries() const;

private:
  // The entries' text one after another and where each ends: a few bytes an entry, however many
  // of them are empty.
  std::string FText;
  std::vector<uint32_t> FEnds;
};

// The entry for a cover: artist + " - " + album + "-" + side name, with ASCII letters upper-cased
// and ASCII control characters (line breaks among them) turned into spaces.
std::string BlacklistKey(const std::string& artist, const std::string& album, const std::string& sideName);

}  // namespace sleevo
