/*
 * Keeps an INI file in memory as ordered sections, each an ordered list of entries (key-value
 * pairs, comment lines and at most one blank), and writes it back in that order. Two hash indexes
 * speed up lookups: FSectionIndex maps names to positions in FSections, and FEntryIndexes, kept
 * parallel to FSections, maps keys to entry positions within each section. Every change goes
 * through FindOrAddSection and AddEntry so that the indexes stay in step. LoadFromFile parses by
 * the rules Render writes by, so a saved file loads back the same, and the destructor saves when
 * AutoFlush is set.
 */
#include "support/JIniFile.h"

#include <charconv>
#include <functional>

#include "support/TextFile.h"
#include "support/sysutils.h"

namespace {

constexpr size_t npos = sleevo::TPositionIndex::npos;

// The same hash is used to add and to find, and the callers' predicates confirm each candidate
// because hashes can collide.
size_t HashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

// Without the characters of code 0 to 32 at either end.
std::string_view TrimControls(std::string_view s) {
  // Tab, CR, LF, space and all other bytes up to 32 are trimmed, while bytes above 127 are kept: "
  // \tKey=1\r" gives "Key=1".
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool TryParseInt32(const std::string& text, int32_t& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  // from_chars rejects a leading '+', so one is skipped here. A sign after it, as in "+-5", is
  // refused.
  if (b < e && *b == '+') {
    ++b;
    if (b == e || *b == '-') return false;
  }
  int32_t v = 0;
  const auto r = std::from_chars(b, e, v, 10);
  // The whole text must be read: "", "12abc" and the out-of-range "2147483648" all fail, and value
  // is left untouched.
  if (r.ec != std::errc() || r.ptr != e) return false;
  value = v;
  return true;
}

TJIniFile::~TJIniFile() {
  if (!AutoFlush) return;
  // No exception may leave a destructor, so a failed save only reaches OnFlushError, and with no
  // handler it is lost.
  try {
    Flush();
  } catch (const std::exception& e) {
    if (OnFlushError) OnFlushError(e.what());
  }
}

size_t TJIniFile::SectionPosition(std::string_view name) const {
  return FSectionIndex.Find(HashOf(name), [&](size_t at) { return FSections[at].Name == name; });
}

const TSectionEntry* TJIniFile::FindKey(std::string_view section, std::string_view ident) const {
  const size_t s = SectionPosition(section);
  if (s == npos) return nullptr;
  const TSectionEntries& entries = FSections[s].Entries;
  // Only KeyValue entries match, so a comment stored with the same text as the key is never found.
  const size_t at = FEntryIndexes[s].Keys.Find(HashOf(ident), [&](size_t i) {
    return entries[i].EntryKind == TSectionEntry::KeyValue && entries[i].Key == ident;
  });
  return at == npos ? nullptr : &entries[at];
}

size_t TJIniFile::FindOrAddSection(std::string_view name) {
  const size_t hash = HashOf(name);
  const size_t at = FSectionIndex.Find(hash, [&](size_t i) { return FSections[i].Name == name; });
  if (at != npos) return at;
  FSections.push_back(TSection{std::string(name), {}});
  // The new section gets an empty entry index as well, keeping FEntryIndexes parallel to
  // FSections.
  FEntryIndexes.emplace_back();
  FSectionIndex.Add(hash, FSections.size() - 1);
  return FSections.size() - 1;
}

void TJIniFile::AddEntry(size_t section, uint8_t kind, std::string_view key, std::string_view value) {
  TSectionEntries& entries = FSections[section].Entries;
  TEntryIndex& index = FEntryIndexes[section];
  if (kind == TSectionEntry::Blank) {
    if (index.Blank != npos) return;  // replacing a blank entry by a blank entry changes nothing
    index.Blank = entries.size();
    entries.emplace_back();
    return;
  }
  const size_t hash = HashOf(key);
  // A key already there of the same kind keeps its place and takes the new value. A file with
  // "a=1" and later "a=2" keeps one entry "a=2" at the first position, and repeated comment lines
  // collapse into one.
  const size_t at = index.Keys.Find(hash, [&](size_t i) { return entries[i].EntryKind == kind && entries[i].Key == key; });
  if (at != npos) {
    entries[at].Value.assign(value);
    return;
  }
  index.Keys.Add(hash, entries.size());
  entries.push_back(TSectionEntry{kind, std::string(key), std::string(value)});
}

void TJIniFile::DropTrailingBlanks(size_t section) {
  TSectionEntries& entries = FSections[section].Entries;
  while (!entries.empty() && entries.back().EntryKind == TSectionEntry::Blank) entries.pop_back();
  // If the one recorded blank was among those removed, it is forgotten so that a later blank can
  // be added.
  if (FEntryIndexes[section].Blank >= entries.size()) FEntryIndexes[section].Blank = npos;
}

void TJIniFile::Clear() {
  FSections.clear();
  FEntryIndexes.clear();
  FSectionIndex.Clear();
}

int TJIniFile::LoadFromFile(const std::string& path) {
  Clear();
  FFileName = sleevo::ExpandFileName(path);
  if (!sleevo::FileExists(FFileName)) return -1;
  std::string data;
  // Results: -1 for a missing file, -3 when the file is too large or has too many lines (leaving
  // it empty), -2 when it was not read whole, 0 otherwise.
  const sleevo::TFileRead read = sleevo::ReadFileUpTo(FFileName, kMaxIniFileSize, data);
  if (read == sleevo::TFileRead::TooLarge) return -3;
  size_t current = npos;
  size_t kept = 0;  // sections and entries made so far
  // Counts only sections and entries that are new: a line that replaces an existing key adds 0.
  // Its false answer is returned from the line callback once the total passes kMaxIniLines.
  const auto keep = [&](size_t made) {
    kept += made;
    return kept <= kMaxIniLines;
  };
  const bool loaded = sleevo::ForEachTextLine(data, [&](std::string_view line) {
    const std::string_view t = TrimControls(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      // The blank line that Render writes between sections would otherwise become a trailing blank
      // entry of the section before.
      if (current != npos) DropTrailingBlanks(current);
      const size_t before = FSections.size();
      // The name is what lies between the brackets, untrimmed. A repeated header reopens its
      // section, so its lines merge into it and nothing new is counted.
      current = FindOrAddSection(t.substr(1, t.size() - 2));
      return keep(FSections.size() - before);
    }
    // Lines before the first header, and in a section without a name, are dropped.
    if (current == npos || FSections[current].Name.empty()) return true;
    const size_t before = FSections[current].Entries.size();
    if (t.empty()) {
      AddEntry(current, TSectionEntry::Blank, {}, {});
    } else if (t[0] == '#') {
      AddEntry(current, TSectionEntry::Comment, t, {});
    } else {
      const size_t eq = t.find('=');
      // Key and value are not trimmed around '=': "a = b" gives key "a " and value " b". A line
      // without '=' becomes a key with an empty value.
      AddEntry(current, TSectionEntry::KeyValue, t.substr(0, eq), eq == t.npos ? std::string_view() : t.substr(eq + 1));
    }
    return keep(FSections[current].Entries.size() - before);
  });
  if (!loaded) {
    Clear();
    return -3;
  }
  // Blanks that end a section which is not the file's last would come back as the empty line
  // between sections and be dropped by the next load: they go now, so a save loads as it was.
  if (current != npos && current + 1 < FSections.size()) DropTrailingBlanks(current);
  // A load that was not whole still keeps what it read.
  return read == sleevo::TFileRead::Whole ? 0 : -2;
}

std::string TJIniFile::Render(bool skipEmpty) const {
  std::string out;
  for (size_t i = 0; i < FSections.size(); ++i) {
    const TSection& s = FSections[i];
    // A comment's Key holds its whole line and a blank's Key is empty, so both come out as
    // written. A blank line separates sections, but none follows the last one.
    if (s.Entries.empty() && skipEmpty) continue;
    out += "[";
    out += s.Name;
    out += "]\r\n";
    for (const auto& e : s.Entries) {
      out += e.Key;
      if (e.EntryKind == TSectionEntry::KeyValue) {
        out += '=';
        out += e.Value;
      }
      out += "\r\n";
    }
    if (i + 1 < FSections.size()) out += "\r\n";
  }
  return out;
}

void TJIniFile::SaveToFile(const std::string& path, bool skipEmpty) const {
  sleevo::WriteFileAtomic(path, Render(skipEmpty));
}

// Flush keeps empty sections.
void TJIniFile::Flush() const { SaveToFile(FFileName, false); }

std::string TJIniFile::ReadString(const std::string& section, const std::string& ident,
                                  const std::string& def) const {
  const TSectionEntry* e = FindKey(section, ident);
  return e ? e->Value : def;
}

int32_t TJIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
  int32_t v;
  // The default goes in as text so that a missing key gives def. A value that does not parse, such
  // as "0x10", gives def as well.
  return TryParseInt32(ReadString(section, ident, std::to_string(def)), v) ? v : def;
}

bool TJIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  std::string v = ReadString(section, ident, def ? "TRUE" : "FALSE");
  // Case is folded for ASCII only, so "true", "True" and "1" read as true, and anything else,
  // "yes" included, reads as false.
  for (char& c : v)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return v == "1" || v == "TRUE";
}

void TJIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  AddEntry(FindOrAddSection(section), TSectionEntry::KeyValue, ident, value);
}

void TJIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void TJIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  // Writes "1" or "0", which ReadBool reads back.
  WriteString(section, ident, value ? "1" : "0");
}

void TJIniFile::EraseSection(const std::string& section) {
  const size_t at = SectionPosition(section);
  if (at == npos) return;
  FSections.erase(FSections.begin() + ptrdiff_t(at));
  // Entry indexes move together with their sections and stay valid, since positions inside a
  // section do not change.
  FEntryIndexes.erase(FEntryIndexes.begin() + ptrdiff_t(at));
  // Every later section moved down one place.
  FSectionIndex.Clear();
  for (size_t i = 0; i < FSections.size(); ++i) FSectionIndex.Add(HashOf(FSections[i].Name), i);
}
