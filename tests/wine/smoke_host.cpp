// Loads gen_sleevo.dll as the player does, checks its record and runs init and quit.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/PluginRecord.h"

namespace {
int failures = 0;
// Prints each result and only counts failures, so one run reports every check and wmain turns the
// count into the exit code.
void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Exit code 2 marks a usage error, apart from 1 for failed checks.
  if (argc < 2) {
    std::printf("usage: wine_smoke PATH-TO-gen_sleevo.dll\n");
    return 2;
  }
  HMODULE dll = LoadLibraryW(argv[1]);
  Check(dll != nullptr, "the DLL loads");
  if (!dll) return 1;
  using GetPlugin = TPluginRecord* (*)();
  // Looked up by the exported name the player uses; a null result ends the run with 1, since
  // nothing else can be checked.
  auto get = reinterpret_cast<GetPlugin>(reinterpret_cast<void*>(GetProcAddress(dll, "winampGetGeneralPurposePlugin")));
  Check(get != nullptr, "winampGetGeneralPurposePlugin is exported");
  if (!get) return 1;
  TPluginRecord* rec = get();
  Check(rec != nullptr, "the export returns a record");
  if (!rec) return 1;
  Check(rec->version == 0x10, "record version is 16");
  Check(rec->description && std::strcmp(rec->description, "Sleevo (GEN_SLEEVO.DLL)") == 0, "record description");
  Check(rec->init && rec->config && rec->quit, "all three entry points are set");
  Check(rec->parentWindow == nullptr && rec->instance == nullptr, "host fields start at zero");
  // A second call must return the same address, because the host fields written below live in that
  // record.
  Check(get() == rec, "the record is one static instance");
  // The host fills instance before init, as the player does.
  rec->instance = dll;
  if (rec->init) Check(rec->init() == 0, "init returns 0");
  // Quit runs only after init, and the DLL is freed only after quit has returned.
  if (rec->quit) rec->quit();
  FreeLibrary(dll);
  std::printf(failures == 0 ? "all checks passed\n" : "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
