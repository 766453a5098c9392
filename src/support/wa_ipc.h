// Message numbers of the host player's main window that the plug-in uses. All but the commands
// are sent as WM_USER with the number in lParam.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wa {

inline constexpr uint32_t kWmUser = 0x400;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kWmSetText = 0x000C;

// lParam values of WM_USER.
inline constexpr intptr_t kIpcVersion = 0;           // result: the host's version number
inline constexpr intptr_t kIpcIsPlaying = 104;       // 0 when nothing plays
inline constexpr intptr_t kIpcPlaybackPosition = 105;
inline constexpr intptr_t kIpcJumpToPosition = 106;  // wParam: position in ms
inline constexpr intptr_t kIpcPlaylistIndex = 125;
inline constexpr intptr_t kIpcPlaylistFile = 211;    // wParam: index; result: address of the path
inline constexpr intptr_t kIpcPlaylistFileW = 214;   // the same as UTF-16 text, from host version 0x5000
inline constexpr intptr_t kIpcGetExtendedFileInfo = 290;   // wParam: a TExtendedFileInfo; nonzero when answered
inline constexpr intptr_t kIpcGetExtendedFileInfoW = 3026;  // the same with a TExtendedFileInfoW
inline constexpr intptr_t kIpcEmbedFunction = 505;   // result: address of the embed function
inline constexpr intptr_t kIpcPluginMessageId = 65536;
// What the host tells its own window when it starts a file: wParam the path as 8-bit text, and
// from version 0x5000 on also as UTF-16.
inline constexpr intptr_t kIpcPlayingFile = 3003;
inline constexpr intptr_t kIpcPlayingFileW = 13003;
// What the host tells its own window when a file's tag may have changed (its own tag editor, for
// one): wParam the path as 8-bit text, or as UTF-16.
inline constexpr intptr_t kIpcFileTagMayHaveUpdated = 3004;
inline constexpr intptr_t kIpcFileTagMayHaveUpdatedW = 3005;

// wParam values of WM_COMMAND.
inline constexpr uintptr_t kCmdPlay = 40045;
inline constexpr uintptr_t kCmdStop = 40047;
inline constexpr uintptr_t kCmdShowCover = 39999;

// The oldest host the plug-in runs in: 2.90.
inline constexpr int32_t kMinHostVersion = 0x2900;
// The first host that hands out paths as wide text.
inline constexpr int32_t kWidePathHostVersion = 0x5000;
// The first host that reads a file's metadata for wide names: 5.13.
inline constexpr int32_t kWideFileInfoHostVersion = 0x5013;

// What message 290 reads and fills: the file, the field's name, and a buffer of retLength
// characters that the host fills with zero-terminated text.
struct TExtendedFileInfo {
  const char* fileName;
  const char* metadata;
  char* ret;
  size_t retLength;
};
// Message 3026's: the same in UTF-16, the length in characters.
struct TExtendedFileInfoW {
  const char16_t* fileName;
  const char16_t* metadata;
  char16_t* ret;
  size_t retLength;
};

// Size of the window-state record handed to the embed function, and where its rectangle lies.
inline constexpr size_t kEmbedStateSize = 284;
inline constexpr size_t kEmbedRectOffset = 8;

}  // namespace wa

// The cover window's messages from the download thread.
inline constexpr uint32_t WM_GRABBER_SEARCHING = 0x36C9;
inline constexpr uint32_t WM_GRABBER_PROGRESS = 0x36CA;
inline constexpr uint32_t WM_GRABBER_FINISHED = 0x36CB;
inline constexpr uint32_t WM_GRABBER_DOWNLOADING = 0x36CC;
