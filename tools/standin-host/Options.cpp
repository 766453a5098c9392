/*
 * Turns the host's command line into an Options record and a schedule file's text into timed
 * commands. ParseOptions walks the arguments once: words starting with "--" are options, anything
 * else is a playlist track, and a bare "--" makes every later word a track. ParseOptions and
 * ReadSchedule both read delays through ParseDelay and append to the same `schedule` list, so
 * commands given with --at come before those from a schedule file. ParseHexVersion reads the value
 * that answers the version query.
 */
#include "Options.h"

#include <windows.h>

#include <cwctype>

namespace standin {

const wchar_t kUsage[] =
    L"usage: standin-host [--version HEX] [--stopped] [--state FILE] [--log FILE]\n"
    L"                    [--file-info FILE] [--no-announce] [--probe FILE] [--schedule FILE]\n"
    L"                    [--at MS COMMAND]... [TRACK ...]\n"
    L"       standin-host --remote COMMAND\n"
    L"Loads plugins\\gen_sleevo.dll from its own folder and plays the TRACKs as its playlist.\n"
    L"COMMAND: play [N, from 0] | stop | next | prev | jump MS | show-cover | command WPARAM |\n"
    L"         syscommand WPARAM | config | move-frame L T R B | close-window TITLE |\n"
    L"         find-window TITLE | context-menu | keys up|down|left|right|enter|escape|tab|space... |\n"
    L"         click TEXT | dblclick [TITLE] | shot FILE (a BMP of the screen) | state [FILE] |\n"
    L"         ping | close | open-file PATH (typed into an open-file dialog, then Open) |\n"
    L"         press TITLE|X Y | drag TITLE|X1 Y1 X2 Y2 (the mouse in window TITLE's client area) |\n"
    L"         subclass-later (another subclass of this window; it then outlives the plug-in) |\n"
    L"         tag-changed (the playing file's tag may have changed, as the player's editor says)\n";

bool ParseHexVersion(const std::wstring& text, int32_t& out) {
  size_t i = 0;
  // The prefix is skipped only when digits can follow it, so "0x" alone keeps i at 0 and then
  // fails on the 'x'; "0x5066" starts reading at index 2.
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) i = 2;
  // Empty input is rejected, and so is more than 8 digits, so the value always fits in 32 bits
  // without overflow.
  if (i == text.size() || text.size() - i > 8) return false;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    wchar_t c = text[i];
    uint32_t digit;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    else return false;
    value = value * 16 + digit;
  }
  // Values above 7FFFFFFF come out negative after the cast, e.g. "FFFFFFFF" gives -1.
  out = static_cast<int32_t>(value);
  return true;
}

namespace {

bool ParseDelay(const std::wstring& text, unsigned& out) {
  // At most 9 digits keeps the largest value at 999,999,999, which fits an unsigned int without
  // overflow.
  if (text.empty() || text.size() > 9) return false;
  unsigned value = 0;
  for (wchar_t c : text) {
    if (!std::iswdigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  out = value;
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::wstring>& args, Options& out, std::wstring& error) {
  // True when `count` more arguments follow index i; e.g. args {"--at", "5"} at i = 0 with count 2
  // gives 2 < 2, so the error reads "--at needs two values".
  auto needs = [&](size_t i, size_t count) {
    if (i + count < args.size()) return true;
    error = args[i] + L" needs " + (count == 1 ? L"a value" : L"two values");
    return false;
  };
  bool tracksOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    // Only a "--" prefix marks an option, so "-x" or "-" is taken as a track.
    if (tracksOnly || a.size() < 2 || a.compare(0, 2, L"--") != 0) {
      out.playlist.push_back(a);
    } else if (a == L"--") {
      tracksOnly = true;
    } else if (a == L"--version") {
      if (!needs(i, 1)) return false;
      // The pre-increment consumes the value, so the loop's own ++i moves past it.
      if (!ParseHexVersion(args[++i], out.version)) {
        error = L"--version wants a hexadecimal number, not \"" + args[i] + L"\"";
        return false;
      }
    } else if (a == L"--stopped") {
      out.startStopped = true;
    } else if (a == L"--state") {
      if (!needs(i, 1)) return false;
      // A repeated option overwrites the earlier value, whereas --at adds to the schedule each
      // time.
      out.stateFile = args[++i];
    } else if (a == L"--log") {
      if (!needs(i, 1)) return false;
      out.logFile = args[++i];
    } else if (a == L"--no-announce") {
      out.announce = false;
    } else if (a == L"--file-info") {
      if (!needs(i, 1)) return false;
      out.fileInfoFile = args[++i];
    } else if (a == L"--probe") {
      if (!needs(i, 1)) return false;
      out.probeFile = args[++i];
    } else if (a == L"--schedule") {
      if (!needs(i, 1)) return false;
      out.scheduleFile = args[++i];
    } else if (a == L"--remote") {
      if (!needs(i, 1)) return false;
      // Only the next argument is taken, so a command with arguments such as "jump 500" must be
      // passed as a single quoted argument.
      out.remoteCommand = args[++i];
    } else if (a == L"--at") {
      if (!needs(i, 2)) return false;
      ScheduledCommand cmd;
      // The delay is args[i + 1] and the command args[i + 2]. The command is not checked here;
      // main checks it against HostWindow's known commands.
      if (!ParseDelay(args[i + 1], cmd.delayMs)) {
        error = L"--at wants a delay in milliseconds, not \"" + args[i + 1] + L"\"";
        return false;
      }
      cmd.command = args[i + 2];
      out.schedule.push_back(cmd);
      // Together with the loop's ++i, this moves past both values.
      i += 2;
    } else {
      error = L"unknown option " + a;
      return false;
    }
  }
  return true;
}

bool ReadSchedule(const std::string& text, std::vector<ScheduledCommand>& out, std::wstring& error) {
  size_t lineNo = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // After the last line, `at` passes the end of the text and the loop stops.
    at = end + 1;
    // Blank and comment lines are counted too, so the line number in an error matches the file.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    // Each byte is widened on its own, so a non-ASCII byte in the delay fails ParseDelay's digit
    // test.
    std::wstring delay(line.begin(), space == std::string::npos ? line.end() : line.begin() + space);
    ScheduledCommand cmd;
    // A line without a space, such as "500", has no command and is rejected.
    if (space == std::string::npos || !ParseDelay(delay, cmd.delayMs)) {
      error = L"schedule line " + std::to_wstring(lineNo) + L": wants \"MS COMMAND\"";
      return false;
    }
    // Everything after the first space, further spaces included, is the command.
    std::string command = line.substr(space + 1);
    // The first pass only measures, and MB_ERR_INVALID_CHARS makes it return 0 on bad bytes. The
    // second pass fills the string once its size is known.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, command.data(), static_cast<int>(command.size()),
                                nullptr, 0);
    if (n <= 0) {
      error = L"schedule line " + std::to_wstring(lineNo) + L": not UTF-8";
      return false;
    }
    cmd.command.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()), cmd.command.data(), n);
    out.push_back(cmd);
  }
  return true;
}

}  // namespace standin
