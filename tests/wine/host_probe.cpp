// A plug-in that uses the stand-in host the way the real one does and writes what it saw to
// probe.txt beside itself, one key=value line per observation, for host_test.sh to judge.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/wa_ipc.h"

namespace {

extern "C" {
// Laid out with C linkage so the host reads the fields in this order; ProbeInit takes parentWindow
// as the window to ask and instance as this module, and reports whether instance really is the
// module that holds record.
struct Record {
  int32_t version;
  const char* description;
  int(__cdecl* init)();
  void(__cdecl* config)();
  void(__cdecl* quit)();
  HWND parentWindow;
  HINSTANCE instance;
};
using EmbedFunction = HWND(__cdecl*)(void*);
}

int ProbeInit();
void ProbeConfig();
void ProbeQuit();
// Version 0x10 and the three entry points are what winampGetGeneralPurposePlugin hands out; both
// handles start null until the host fills them.
Record record = {0x10, "Host probe", ProbeInit, ProbeConfig, ProbeQuit, nullptr, nullptr};

// Buffer handed to the host's embed function: Dock writes the rectangle at kEmbedRectOffset before
// the call, and StateRect reads the same four int32 values back, after docking and again at quit.
unsigned char embedState[wa::kEmbedStateSize];
HMODULE self;
HWND host, frame, child;
// The host's procedure before HostProc replaced it; HostProc forwards every message to it, and
// ProbeQuit puts it back.
WNDPROC oldHostProc;
// probe.txt, open from ProbeInit until ProbeQuit closes it and sets it to null.
FILE* out;

// Flushes after each line, so whatever was written before a crash is already on disk; does nothing
// if probe.txt could not be opened.
void Put(const std::string& key, const std::string& value) {
  if (!out) return;
  std::fprintf(out, "%s=%s\n", key.c_str(), value.c_str());
  std::fflush(out);
}

// wp carries the argument and lp the request id, as in Ask(0, kIpcVersion).
LRESULT Ask(WPARAM wp, LPARAM lp) { return SendMessageA(host, wa::kWmUser, wp, lp); }

std::string Num(long long v) { return std::to_string(v); }

std::string RectText(const RECT& r) {
  return Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom);
}

std::string StateRect() {
  int32_t v[4];
  // memcpy makes no assumption about how the bytes at kEmbedRectOffset are aligned.
  std::memcpy(v, embedState + wa::kEmbedRectOffset, sizeof v);
  return RectText(RECT{v[0], v[1], v[2], v[3]});
}

std::string PlayingFile() {
  // Two requests: first the playlist index, then the file at that index; the answer is read as a
  // char pointer, and zero is logged as null.
  auto p = reinterpret_cast<const char*>(Ask(Ask(0, wa::kIpcPlaylistIndex), wa::kIpcPlaylistFile));
  return p ? p : "null";
}

void PutPlayer(const std::string& prefix) {
  Put(prefix + ".playing", Num(Ask(0, wa::kIpcIsPlaying)));
  Put(prefix + ".index", Num(Ask(0, wa::kIpcPlaylistIndex)));
  Put(prefix + ".file", PlayingFile());
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The original procedure runs first, so the host handles every message as it would without the
  // hook; only kWmCommand with lp 0 is logged, with wp in hex.
  LRESULT result = CallWindowProcA(oldHostProc, hwnd, msg, wp, lp);
  if (msg == wa::kWmCommand && lp == 0) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(wp));
    Put("seen.command", hex);
  }
  return result;
}

LRESULT CALLBACK CoverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// What a plug-in does around rewriting the playing file: keep the position, stop, play, and
// return to the kept position.
void RewriteDance() {
  // A jump to 7000 gives a known position to keep; kept is what the host reports, not the 7000
  // that was asked for.
  SendMessageA(host, wa::kWmUser, 7000, wa::kIpcJumpToPosition);
  LRESULT kept = Ask(0, wa::kIpcPlaybackPosition);
  Put("jumped.position", Num(kept));
  SendMessageA(host, wa::kWmCommand, wa::kCmdStop, 0);
  Put("stopped.playing", Num(Ask(0, wa::kIpcIsPlaying)));
  Put("stopped.position", Num(Ask(0, wa::kIpcPlaybackPosition)));
  SendMessageA(host, wa::kWmCommand, wa::kCmdPlay, 0);
  PutPlayer("replayed");
  // The kept position goes back in wp, so host_test.sh can compare returned.position with
  // jumped.position.
  SendMessageA(host, wa::kWmUser, static_cast<WPARAM>(kept), wa::kIpcJumpToPosition);
  Put("returned.position", Num(Ask(0, wa::kIpcPlaybackPosition)));
}

void Dock() {
  // A null answer means the host offers no embed function: the probe logs embed=null and creates
  // no windows, so frame stays null and ProbeQuit skips it.
  auto embed = reinterpret_cast<EmbedFunction>(Ask(0, wa::kIpcEmbedFunction));
  if (!embed) {
    Put("embed", "null");
    return;
  }
  // HOST_PROBE_RECT="l t r b" replaces the saved rectangle the probe hands over.
  int32_t rect[4] = {50, 60, 350, 460};
  char env[64];
  if (GetEnvironmentVariableA("HOST_PROBE_RECT", env, sizeof env) > 0) {
    int l, t, r, b;
    // A value that is not four integers leaves the default 50 60 350 460.
    if (std::sscanf(env, "%d %d %d %d", &l, &t, &r, &b) == 4) {
      rect[0] = l;
      rect[1] = t;
      rect[2] = r;
      rect[3] = b;
    }
  }
  // The rectangle is written before embed is called; frame.rect and frame.state then show what the
  // host made of it and whether it changed the buffer.
  std::memcpy(embedState + wa::kEmbedRectOffset, rect, sizeof rect);
  frame = embed(embedState);
  if (!frame) {
    Put("embed", "no frame");
    return;
  }
  RECT r;
  GetWindowRect(frame, &r);
  Put("frame.rect", RectText(r));
  Put("frame.state", StateRect());
  Put("frame.visible.before", Num(IsWindowVisible(frame)));

  WNDCLASSA wc = {};
  wc.lpfnWndProc = CoverProc;
  wc.hInstance = self;
  wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
  wc.lpszClassName = "HostProbeCover";
  RegisterClassA(&wc);
  WNDCLASSA dc = {};
  dc.lpfnWndProc = CoverProc;
  dc.hInstance = self;
  dc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  dc.lpszClassName = "HostProbeDialog";
  RegisterClassA(&dc);
  // Created as a parentless popup, then given WS_CHILD and reparented into the frame; child.parent
  // shows whether the reparenting took.
  child = CreateWindowExA(0, "HostProbeCover", "probe", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, self, nullptr);
  SetWindowLongPtrA(child, GWL_STYLE, WS_CHILD);
  SetParent(child, frame);
  Put("child.parent", GetParent(child) == frame ? "frame" : "other");
  SendMessageA(frame, wa::kWmSetText, 5, reinterpret_cast<LPARAM>("Cover"));
  char caption[64] = "";
  GetWindowTextA(frame, caption, sizeof caption);
  Put("frame.caption", caption);
  ShowWindow(child, SW_SHOW);
  ShowWindow(frame, SW_SHOW);
  Put("frame.visible", Num(IsWindowVisible(frame)));
  RECT client, placed;
  GetClientRect(frame, &client);
  GetWindowRect(child, &placed);
  // A null source maps the child's screen rectangle into the frame's client coordinates, so it can
  // be compared with GetClientRect; 1 means the 100 x 100 child now fills the frame, otherwise
  // both rectangles are logged.
  MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&placed), 2);
  Put("child.fills", EqualRect(&client, &placed) ? "1" : RectText(placed) + " in " + RectText(client));
}

int ProbeInit() {
  self = record.instance;
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  std::string file(path, n);
  // Cuts the path after its last backslash so probe.txt sits beside the DLL; with no backslash,
  // npos + 1 is 0 and the name stays relative.
  file = file.substr(0, file.find_last_of('\\') + 1) + "probe.txt";
  out = std::fopen(file.c_str(), "wb");
  host = record.parentWindow;

  char cls[64] = "";
  GetClassNameA(host, cls, sizeof cls);
  Put("host.class", cls);
  Put("host.found", FindWindowA("Winamp v1.x", nullptr) == host ? "1" : "0");
  HMODULE mine = nullptr;
  // Finds the module holding record without taking a reference, to check the instance the host
  // passed in.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&record), &mine);
  Put("record.instance", self && self == mine ? "own module" : "other");
  Put("version", Num(Ask(0, wa::kIpcVersion)));
  PutPlayer("init");
  // Records whether the host still returns a pointer for index 1000.
  Put("entry.beyond", Ask(1000, wa::kIpcPlaylistFile) ? "address" : "null");
  if (Ask(0, wa::kIpcIsPlaying)) RewriteDance();
  Dock();
  // A nonnegative id is posted back as a request, so the host handles it only after ProbeInit has
  // returned.
  LRESULT answer = Ask(0, wa::kIpcPluginMessageId);
  Put("answer.nonnegative", answer >= 0 ? "1" : "0");
  if (answer >= 0) PostMessageA(host, wa::kWmUser, 0, answer);
  // Subclassing comes last, so the commands RewriteDance sent above are not logged as
  // seen.command.
  oldHostProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostProc)));
  return 0;
}

// Like a settings dialog: a window of its own with a message loop until it is closed.
void ProbeConfig() {
  Put("config", "called");
  HWND dialog = CreateWindowExA(0, "HostProbeDialog", "Probe settings", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 450,
                                200, 120, host, nullptr, self, nullptr);
  MSG msg;
  // If Dock returned before registering HostProbeDialog, creation fails, IsWindow is false, and
  // the loop ends at once; otherwise it handles every message of the thread until the dialog is
  // destroyed or WM_QUIT arrives.
  while (IsWindow(dialog) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Put("config", "ended");
}

void ProbeQuit() {
  Put("quit.host_alive", Num(IsWindow(host)));
  // quit.proc_was_ours is 0 when something else subclassed the host after ProbeInit.
  LONG_PTR mine = SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldHostProc));
  Put("quit.proc_was_ours", mine == reinterpret_cast<LONG_PTR>(HostProc) ? "1" : "0");
  PutPlayer("quit");
  if (frame) {
    RECT r;
    GetWindowRect(frame, &r);
    Put("quit.frame.rect", RectText(r));
  }
  // Read again at quit, so it shows any later writes the host made to the buffer.
  Put("quit.state", StateRect());
  if (child) DestroyWindow(child);
  Put("quit", "done");
  std::fclose(out);
  out = nullptr;
}

}  // namespace

extern "C" __declspec(dllexport) Record* winampGetGeneralPurposePlugin() { return &record; }
