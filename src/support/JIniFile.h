// The plug-in's INI store: the whole file in memory, comments and order kept, names compared
// byte by byte, booleans written as "1"/"0", the file rewritten by Flush.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/PositionIndex.h"

struct TSectionEntry {
  enum Kind : uint8_t { Blank = 0, KeyValue = 1, Comment = 3 };
  uint8_t EntryKind = Blank;
  std::string Key;
  std::string Value;
};

using TSectionEntries = std::vector<TSectionEntry>;

struct TSection {
  std::string Name;
  TSectionEntries Entries;
};

using TFileOfSections = std::vector<TSection>;

// The plug-in writes cover.ini at about 1 KB: a dozen general keys and two per site. A file
// beyond either limit is not one it wrote and is not loaded: the size bounds the text kept, the
// count of sections and distinct lines the rest, which is some 100 bytes each however short the
// line.
inline constexpr uint64_t kMaxIniFileSize = 16 << 20;
inline constexpr size_t kMaxIniLines = 1 << 18;

class TJIniFile {
public:
  TJIniFile() = default;
  TJIniFile(const TJIniFile&) = delete;
  TJIniFile& operator=(const TJIniFile&) = delete;
  // Flushes first when AutoFlush is set. A failure there goes to OnFlushError (a destructor
  // cannot raise it).
  ~TJIniFile();

  bool AutoFlush = false;
  std::string Info;
  std::function<void(const std::string&)> OnFlushError;

  // 0 loaded, -1 no such file, -2 read error (the sections read so far stay), -3 the file is
  // beyond kMaxIniFileSize or kMaxIniLines and is not loaded (the store stays empty).
  int LoadFromFile(const std::string& path);
  // Raises sleevo::EInOutError naming the path and the system's reason; the old file then stays.
  void SaveToFile(const std::string& path, bool skipEmpty) const;
  void Flush() const;

  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
  // A value that is not a decimal 32-bit integer gives the default.
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  void EraseSection(const std::string& section);

  const std::string& FileName() const { return FFileName; }
  const TFileOfSections& Sections() const { return FSections; }
  // The file's text as SaveToFile writes it.
  std::string Render(bool skipEmpty) const;

private:
  // Where each section's entries stand by kind and key; the one blank entry a section can have
  // (blank lines merge) by a field of its own.
  struct TEntryIndex {
    sleevo::TPositionIndex Keys;
    size_t Blank = sleevo::TPositionIndex::npos;
  };

  size_t SectionPosition(std::string_view name) const;
  const TSectionEntry* FindKey(std::string_view section, std::string_view ident) const;
  size_t FindOrAddSection(std::string_view name);
  void AddEntry(size_t section, uint8_t kind, std::string_view key, std::string_view value);
  void DropTrailingBlanks(size_t section);
  void Clear();

  // The sections in file order, which Render follows, and beside them where each name stands.
  TFileOfSections FSections;
  std::vector<TEntryIndex> FEntryIndexes;  // one per section, in the same order
  sleevo::TPositionIndex FSectionIndex;
  std::string FFileName;
};

// Parses one decimal integer (optional sign, digits only, within 32 bits).
bool TryParseInt32(const std::string& text, int32_t& value);
