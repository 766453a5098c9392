// The covers that no site had, so that they are not searched for again: one entry per artist,
// album and side, in the order loaded or added, kept in blacklist.txt between sessions.
#pragma once

#include <string>
#include <vector>

namespace sleevo {

class TBlacklist {
public:
  // Replaces the entries with the file's lines: CR, LF or CR LF end a line, a break at the very
  // end adds nothing, an empty line inside is an empty entry. 0 loaded, -1 no such file, -2 the
  // file exists but cannot be read (the list is then empty).
  int LoadFromFile(const std::string& path);
  // Writes every entry followed by CR LF, replacing the file in one step. Throws EInOutError.
  void SaveToFile(const std::string& path) const;

  // Position of the first entry equal to key regardless of letter case, or -1.
  int IndexOf(const std::string& key) const;
  // Appends without looking for an equal entry.
  void Add(const std::string& key) { FEntries.push_back(key); }
  void Clear() { FEntries.clear(); }
  int Count() const { return static_cast<int>(FEntries.size()); }
  const std::vector<std::string>& Entries() const { return FEntries; }

private:
  std::vector<std::string> FEntries;
};

// The entry for a cover: artist + " - " + album + "-" + side name, with ASCII letters upper-cased
// and ASCII control characters (line breaks among them) turned into spaces.
std::string BlacklistKey(const std::string& artist, const std::string& album, const std::string& sideName);

}  // namespace sleevo
