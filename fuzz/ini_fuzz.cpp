// cover.ini as a user's disk may hold it. Whatever loads must write back and load again to the same thing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/JIniFile.h"

namespace {

std::string ScratchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/sleevo-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d) + "/";
  }();
  return dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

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
  WriteFile(path, data, size);
  Ini(path);
  return 0;
}
