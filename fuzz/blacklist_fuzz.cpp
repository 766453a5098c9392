// blacklist.txt as a user's disk may hold it. Whatever loads must write back and load again to the same thing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lookup/Blacklist.h"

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

void Blacklist(const std::string& path) {
  sleevo::TBlacklist list;
  const int r = list.LoadFromFile(path);
  if (r != 0 && r != -3) __builtin_trap();
  const auto entries = list.Entries();
  list.SaveToFile(path);
  sleevo::TBlacklist again;
  if (again.LoadFromFile(path) != 0 || again.Entries() != entries) __builtin_trap();
  for (int i = 0; i < again.Count() && i < 64; ++i)
    if (again.IndexOf(std::string(again.Entry(i))) > i) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "settings";
  WriteFile(path, data, size);
  Blacklist(path);
  return 0;
}
