#include "support/JIniFile.h"

#include <charconv>

#include "support/TextFile.h"
#include "support/jString.h"
#include "support/sysutils.h"

namespace {

TSectionEntry ParseLine(const std::string& t) {
  TSectionEntry entry;
  if (t.empty()) return entry;
  if (t[0] == '#') {
    entry.EntryKind = TSectionEntry::Comment;
    entry.Key = t;
    return entry;
  }
  entry.EntryKind = TSectionEntry::KeyValue;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) {
    entry.Key = t;
  } else {
    entry.Key = t.substr(0, eq);
    entry.Value = t.substr(eq + 1);
  }
  return entry;
}

}  // namespace

bool TryParseInt32(const std::string& text, int32_t& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b < e && *b == '+') {
    ++b;
    if (b == e || *b == '-') return false;
  }
  int32_t v = 0;
  const auto r = std::from_chars(b, e, v, 10);
  if (r.ec != std::errc() || r.ptr != e) return false;
  value = v;
  return true;
}

TJIniFile::~TJIniFile() {
  if (!AutoFlush) return;
  try {
    Flush();
  } catch (const std::exception& e) {
    if (OnFlushError) OnFlushError(e.what());
  }
}

TSection* TJIniFile::FindSection(const std::string& name) {
  for (auto& s : FSections)
    if (s.Name == name) return &s;
  return nullptr;
}

const TSection* TJIniFile::FindSection(const std::string& name) const {
  for (const auto& s : FSections)
    if (s.Name == name) return &s;
  return nullptr;
}

TSection& TJIniFile::FindOrAddSection(const std::string& name) {
  if (TSection* s = FindSection(name)) return *s;
  FSections.push_back(TSection{name, {}});
  return FSections.back();
}

void TJIniFile::AddEntry(TSection& section, TSectionEntry entry) {
  for (auto& e : section.Entries) {
    if (e.EntryKind == entry.EntryKind && e.Key == entry.Key) {
      e = std::move(entry);
      return;
    }
  }
  section.Entries.push_back(std::move(entry));
}

int TJIniFile::LoadFromFile(const std::string& path) {
  FSections.clear();
  FFileName = sleevo::ExpandFileName(path);
  if (!sleevo::FileExists(FFileName)) return -1;
  std::vector<std::string> lines;
  const bool ok = sleevo::ReadTextFileLines(FFileName, lines);
  // Sections are referred to by index: appending may move them.
  long current = -1;
  for (const auto& line : lines) {
    std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      if (current >= 0) {
        auto& entries = FSections[size_t(current)].Entries;
        while (!entries.empty() && entries.back().EntryKind == TSectionEntry::Blank) entries.pop_back();
      }
      const std::string name = t.substr(1, t.size() - 2);
      FindOrAddSection(name);
      for (size_t i = 0; i < FSections.size(); ++i)
        if (FSections[i].Name == name) current = long(i);
      continue;
    }
    if (current >= 0 && !FSections[size_t(current)].Name.empty())
      AddEntry(FSections[size_t(current)], ParseLine(t));
  }
  return ok ? 0 : -2;
}

std::string TJIniFile::Render(bool skipEmpty) const {
  std::string out;
  for (size_t i = 0; i < FSections.size(); ++i) {
    const TSection& s = FSections[i];
    if (s.Entries.empty() && skipEmpty) continue;
    out += "[" + s.Name + "]\r\n";
    for (const auto& e : s.Entries) {
      out += e.Key;
      if (e.EntryKind == TSectionEntry::KeyValue) out += "=" + e.Value;
      out += "\r\n";
    }
    if (i + 1 < FSections.size()) out += "\r\n";
  }
  return out;
}

void TJIniFile::SaveToFile(const std::string& path, bool skipEmpty) const {
  sleevo::WriteFileAtomic(path, Render(skipEmpty));
}

void TJIniFile::Flush() const { SaveToFile(FFileName, false); }

std::string TJIniFile::ReadString(const std::string& section, const std::string& ident,
                                  const std::string& def) const {
  if (const TSection* s = FindSection(section))
    for (const auto& e : s->Entries)
      if (e.EntryKind == TSectionEntry::KeyValue && e.Key == ident) return e.Value;
  return def;
}

int32_t TJIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
  int32_t v;
  return TryParseInt32(ReadString(section, ident, std::to_string(def)), v) ? v : def;
}

bool TJIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  std::string v = ReadString(section, ident, def ? "TRUE" : "FALSE");
  for (char& c : v)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return v == "1" || v == "TRUE";
}

void TJIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  AddEntry(FindOrAddSection(section), TSectionEntry{TSectionEntry::KeyValue, ident, value});
}

void TJIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void TJIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TJIniFile::EraseSection(const std::string& section) {
  for (auto it = FSections.begin(); it != FSections.end(); ++it) {
    if (it->Name == section) {
      FSections.erase(it);
      return;
    }
  }
}
