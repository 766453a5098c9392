// The general-purpose plug-in as the host sees it: a DLL whose one export hands out a record of
// entry points, which the host completes with its window and the module handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace standin {

extern "C" {
// Field order and widths are fixed by the plug-in interface (28 bytes on 32-bit Windows).
struct PluginRecord {
  int32_t version;
  const char* description;
  int(__cdecl* init)();
  void(__cdecl* config)();
  void(__cdecl* quit)();
  HWND parentWindow;
  HINSTANCE instance;
};
}

#ifndef _WIN64
static_assert(sizeof(PluginRecord) == 28, "the 32-bit record is 28 bytes");
#endif

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin() { Unload(); }

  // Loads the DLL and fetches its record; on failure `Problem()` says why.
  bool Load(const std::wstring& path);
  // Fills the host's fields and runs init.
  int Init(HWND host);
  void Config();
  // Runs quit once; later calls do nothing.
  void Quit();
  void Unload();

  bool Loaded() const { return record_ != nullptr; }
  bool Initialised() const { return initialised_; }
  bool QuitCalled() const { return quitCalled_; }
  int InitResult() const { return initResult_; }
  int ConfigCalls() const { return configCalls_; }
  std::string Description() const;
  const std::wstring& Problem() const { return problem_; }

 private:
  HMODULE module_ = nullptr;
  PluginRecord* record_ = nullptr;
  bool initialised_ = false;
  bool quitCalled_ = false;
  int initResult_ = 0;
  int configCalls_ = 0;
  std::wstring problem_;
};

}  // namespace standin
