// blacklist.txt as a user's disk may hold it: whatever loads must write back and load again to the
// same thing.
#include <string>

#include "Scratch.h"
#include "lookup/Blacklist.h"

namespace {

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
  WriteScratchFile(path, data, size);
  Blacklist(path);
  return 0;
}
