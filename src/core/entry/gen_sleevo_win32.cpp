// The DLL's only export: the host calls it once after loading and keeps the record.
#include <windows.h>

#include "core/PluginRecord.h"

namespace {

int PluginInit() { return 0; }
void PluginConfig() {}
void PluginQuit() {}

TPluginRecord Plugin = {kPluginRecordVersion, kPluginDescription, PluginInit, PluginConfig, PluginQuit,
                        nullptr, nullptr};

}  // namespace

extern "C" __declspec(dllexport) TPluginRecord* winampGetGeneralPurposePlugin() { return &Plugin; }
