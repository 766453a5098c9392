// The DLL's only export: the host calls it once after loading and keeps the record.
#include <windows.h>

#include <exception>

#include "core/HostLink_win32.h"
#include "core/PluginRecord.h"
#include "core/gen_sleevo.h"

namespace {

int PluginInit();
void PluginConfig();
void PluginQuit();

TPluginRecord Plugin = {kPluginRecordVersion, kPluginDescription, PluginInit, PluginConfig, PluginQuit,
                        nullptr, nullptr};

sleevo::TWin32HostLink HostLink;

// No exception may cross into the host: it would end the player.
int PluginInit() {
  try {
    return sleevo::PluginInit(HostLink, Plugin.parentWindow);
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
  }
  return 0;
}

void PluginConfig() {
  try {
    sleevo::ShowSettings();
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
  }
}

void PluginQuit() {
  try {
    sleevo::PluginQuit();
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
  }
}

}  // namespace

extern "C" __declspec(dllexport) TPluginRecord* winampGetGeneralPurposePlugin() { return &Plugin; }
