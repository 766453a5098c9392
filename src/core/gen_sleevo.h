// The plug-in's lifecycle: start-up, the host's configure command, shut-down, and the routines
// they share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/HostLink.h"
#include "support/wa_ipc.h"

class TCustomAudioCoverGrabber;

namespace sleevo {

// The record handed to the host's embed function; the host keeps the frame's rectangle in it.
extern uint8_t EmbedState[wa::kEmbedStateSize];
extern void* EmbedFrame;
// Left, top, right, bottom as the record holds them.
std::array<int32_t, 4> EmbedRect();

// Builds every window and object, loads cover.ini and the blacklist, docks the cover window and
// hooks the host window. Returns 0 on every path; a host older than 2.90 leaves the plug-in
// disabled.
int PluginInit(THostLink& host, void* parentWindow);
// The host's configure command.
void ShowSettings();
// Saves the settings, the frame rectangle, the blacklist and the site order, and frees it all.
void PluginQuit();
bool PluginRunning();

void SaveSettings();
void RegisterGrabber(std::unique_ptr<TCustomAudioCoverGrabber> grabber);
intptr_t HostWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace sleevo
