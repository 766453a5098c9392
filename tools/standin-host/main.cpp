// A small player that loads the plug-in the way the real one does, for people and for tests.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "Options.h"

namespace {

void Complain(const std::wstring& text) {
  // A GUI program started from a terminal under Wine still has the terminal's stderr.
  std::fputws(text.c_str(), stderr);
  std::fputws(L"\n", stderr);
}

std::wstring OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A truncated path returns the full buffer size, so only n < size means the whole path fit;
    // otherwise the buffer doubles and the call is tried again.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // The trailing separator is kept, so callers can append a relative path directly.
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Hands one command to the host that already runs; 0 when it took it.
int SendRemote(const std::wstring& command) {
  HWND host = FindWindowW(standin::kHostClass, nullptr);
  if (!host) {
    Complain(L"no host window is open");
    return 1;
  }
  COPYDATASTRUCT data = {};
  data.dwData = standin::kRemoteCommandTag;
  // The size is in bytes and has no terminating null, so the receiver must go by cbData.
  data.cbData = static_cast<DWORD>(command.size() * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(command.data());
  DWORD_PTR result = 0;
  // Fails on a hung host or after 10 s. `result` is the host's reply, where nonzero means it took
  // the command.
  if (!SendMessageTimeoutW(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                           &result)) {
    Complain(L"the host did not answer");
    return 1;
  }
  if (!result) {
    Complain(L"the host refused the command: " + command);
    return 1;
  }
  return 0;
}

bool ReadWholeFile(const std::wstring& path, std::string& out) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end and on an error; ferror tells the two apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args;
  // Starts at 1 to skip the program path.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);

  standin::Options options;
  std::wstring error;
  if (!standin::ParseOptions(args, options, error)) {
    Complain(error);
    Complain(standin::kUsage);
    return 2;
  }
  // Remote mode returns here, so all other options are ignored.
  if (!options.remoteCommand.empty()) return SendRemote(options.remoteCommand);
  if (!options.scheduleFile.empty()) {
    std::string text;
    if (!ReadWholeFile(options.scheduleFile, text)) {
      Complain(L"cannot read the schedule " + options.scheduleFile);
      return 2;
    }
    // Appends to the commands already given with --at.
    if (!standin::ReadSchedule(text, options.schedule, error)) {
      Complain(error);
      return 2;
    }
  }
  // Every command is checked before the window exists, so a typo ends the run with exit code 2
  // (usage) rather than partway through. Exit code 1 marks failures at run time.
  for (const auto& s : options.schedule) {
    if (!standin::HostWindow::IsKnownCommand(s.command)) {
      Complain(L"unknown command: " + s.command);
      Complain(standin::kUsage);
      return 2;
    }
  }

  standin::HostWindow host(options);
  if (!host.Create(OwnFolder() + L"plugins\\gen_sleevo.dll", showCommand)) {
    Complain(L"cannot create the host window");
    return 1;
  }
  return host.Run();
}
