// cover.ini as a user's disk may hold it: whatever loads must write back and load again to the
// same thing.
#include <string>

#include "Scratch.h"
#include "support/JIniFile.h"

namespace {

void Ini(const std::string& path) {
  TJIniFile ini;
  const int r = ini.LoadFromFile(path);
  if (r != 0 && r != -3) __builtin_trap();
  const std::string text = ini.Render(false);
  ini.SaveToFile(path, false);
  TJIniFile again;
  if (again.LoadFromFile(path) != 0 || again.Render(false) != text) __builtin_trap();
  // The index must find what the file order holds.
  for (const TSection& s : again.Sections())
    for (const TSectionEntry& e : s.Entries)
      if (e.EntryKind == TSectionEntry::KeyValue && again.ReadString(s.Name, e.Key, "\x01") == "\x01")
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "settings";
  WriteScratchFile(path, data, size);
  Ini(path);
  return 0;
}
