// The stand-in host's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct ScheduledCommand {
  unsigned delayMs;     // after the message loop starts
  std::wstring command;
};

struct Options {
  int32_t version = 0x5066;           // answer to the version query
  bool startStopped = false;          // otherwise the first entry plays at once
  bool announce = true;               // tell the window of each file that starts (3003, 13003)
  std::wstring stateFile;             // written when the host closes and on "state"
  std::wstring logFile;               // one line per request of the plug-in
  // What the player reads of its files (messages 290 and 3026): UTF-8 lines "PATH<tab>FIELD<tab>
  // VALUE", PATH as the playlist names the track. A file not named there is one it cannot read.
  std::wstring fileInfoFile;
  std::wstring scheduleFile;          // more commands, read by main into `schedule`
  // Written by a probe thread: the window thread's hold-ups, the cover's middle pixel, memory.
  std::wstring probeFile;
  std::wstring remoteCommand;         // set: hand this command to the running host and exit
  std::vector<ScheduledCommand> schedule;
  std::vector<std::wstring> playlist;
};

// Fills `out` from argv[1..]; on a mistake returns false with `error` set.
bool ParseOptions(const std::vector<std::wstring>& args, Options& out, std::wstring& error);

// Adds the commands of a schedule file (UTF-8 lines "MS COMMAND"; blank lines and lines starting
// with # are skipped) to `out`; on a mistake returns false with `error` naming the line.
bool ReadSchedule(const std::string& text, std::vector<ScheduledCommand>& out, std::wstring& error);

// Parses a host version as hexadecimal digits, with or without a leading "0x".
bool ParseHexVersion(const std::wstring& text, int32_t& out);

extern const wchar_t kUsage[];

}  // namespace standin
