// The record the host asks the plug-in for: its layout is the host's (28 bytes on 32-bit
// Windows), so fields are never reordered.
#pragma once

#include <cstdint>

extern "C" {

struct TPluginRecord {
  int32_t version;
  const char* description;
  int (*init)();
  void (*config)();
  void (*quit)();
  void* parentWindow;  // HWND, filled in by the host before init
  void* instance;      // HINSTANCE, filled in by the host before init
};

}

inline constexpr int32_t kPluginRecordVersion = 0x10;
inline constexpr const char* kPluginDescription = "Sleevo (GEN_SLEEVO.DLL)";

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(TPluginRecord) == 28, "the host reads a 28-byte record");
#endif
