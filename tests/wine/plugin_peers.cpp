// The Win32 backend under Wine: real windows follow the controls' state, user input reaches the
// controls, messages from other threads are handled on the GUI thread, pictures reach the screen.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "core/HostLink_win32.h"
#include "core/TrackWatcher.h"
#include "platform/Application.h"
#include "platform/Picture.h"
#include "platform/Services.h"
#include "support/sysutils.h"
#include "support/wa_ipc.h"
#include "ui/Config.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"
#include "ui/fullscreen.h"

#include "WineChecks.h"

using namespace sleevo;

namespace {

using winechecks::Check;
using winechecks::H;
using winechecks::Text;

// Handles every message, input and timers included, until done() or about two seconds passed.
bool PumpUntil(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  // Waits up to 10 ms for any input, then lets ProcessMessages handle it; the unsigned tick
  // difference stays right when GetTickCount wraps. With done always false, it simply pumps for
  // about two seconds.
  while (!done() && GetTickCount() - start <= 2000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Application::ProcessMessages();
  }
  return done();
}

void SettingsDialog() {
  TConfigForm form;
  // The global points at the form only while this function runs and is reset to null before the
  // form is destroyed.
  ConfigForm = &form;
  form.iniConfig.AutoFlush = false;
  form.WinampVersion = 0x5066;  // no warning box when the dialog shows
  Check(H(form) != nullptr, "the dialog has a window");
  Check(Text(H(form)) == "Sleevo for Winamp 2/5         v1.0", "the dialog's caption");
  RECT r;
  GetClientRect(H(form), &r);
  Check(r.right == 338 && r.bottom == 449, "client area 338 x 449");
  Check((GetWindowLongPtrA(H(form), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, "the dialog stays on top");
  Check(GetParent(H(form.cbActive)) == H(form.gbGeneral), "check boxes sit in their group box");

  form.cbStatusBar.SetChecked(false);
  // BM_GETCHECK reads the Win32 box itself, not the control object's own state.
  Check(SendMessageA(H(form.cbStatusBar), BM_GETCHECK, 0, 0) == BST_UNCHECKED, "the program's untick reaches the box");
  int clicks = 0;
  form.cbFront.OnClick = [&] { ++clicks; };
  form.Show();
  // BM_CLICK acts like a user click; the check expects the box unticked afterwards, so it starts
  // ticked, and OnClick runs once.
  SendMessageA(H(form.cbFront), BM_CLICK, 0, 0);
  Check(!form.cbFront.Checked() && clicks == 1, "the user's click unticks the control and runs its handler");

  form.lcbGrabbers.Add("one", true);
  form.lcbGrabbers.Add("two", false);
  // After Exchange(0, 1), item 0 is "two" and item 1 is "one", which was added checked.
  form.lcbGrabbers.Exchange(0, 1);
  char item[64] = {};
  SendMessageA(H(form.lcbGrabbers), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
  Check(std::string(item) == "two", "the list shows the exchanged order");
  int toggled = -1;
  form.lcbGrabbers.OnClickCheck = [&](int i) { toggled = i; };
  // x 5 is in the box area, and y 13 + 5 lands in the second item, as the check on toggled == 1
  // requires, so "one" goes from checked to unchecked.
  SendMessageA(H(form.lcbGrabbers), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 13 + 5));
  Check(toggled == 1 && !form.lcbGrabbers.Checked(1), "a click on the second item's box toggles its check mark");
  // x 60 is on the text, so a press and release there selects item 0 instead of toggling it.
  SendMessageA(H(form.lcbGrabbers), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 2));
  SendMessageA(H(form.lcbGrabbers), WM_LBUTTONUP, 0, MAKELPARAM(60, 2));
  Check(form.lcbGrabbers.ItemIndex() == 0, "a click on the first item's text selects it");
  form.Hide();

  // A modal run ended by the OK button.
  PostMessageA(H(form.Button1), BM_CLICK, 0, 0);
  // The click is posted before ShowModal, so the modal loop picks it up.
  Check(form.ShowModal() == mrOk, "OK ends the modal dialog with the OK result");
  Check(!IsWindowVisible(H(form)), "the dialog is hidden afterwards");
  // Posted the same way, WM_CLOSE ends the next modal run with mrCancel.
  PostMessageA(H(form), WM_CLOSE, 0, 0);
  Check(form.ShowModal() == mrCancel, "the close box ends it cancelled");
  ConfigForm = nullptr;
}

void CoverWindow() {
  TformCover window;
  formCover = &window;
  const std::string path = SystemTempDir() + "plugin_peers_cover.jpg";
  TBitmap b;
  b.Width = b.Height = 200;
  b.Pixels.resize(200 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) b.Pixels[y * 200 + x] = x < 100 ? 0xFF0000 : 0x0000FF;
  SaveJpegFile(b, path, 95);
  const std::string path2 = SystemTempDir() + "plugin_peers_back.jpg";
  // A second file, at quality 60, is shown later in the full-screen view.
  SaveJpegFile(b, path2, 60);
  window.SetBounds(40, 40, 327, 454);
  window.Show();
  window.ShowPicture(path);
  UpdateWindow(H(window));
  PumpUntil([] { return false; });
  HDC dc = GetDC(H(window));
  // At y 227, x 40 and x 290 fall inside the scaled square picture, left and right of its centre;
  // y 30 lies in the band above it, since a square scaled into this taller window leaves bands
  // above and below.
  const COLORREF left = GetPixel(dc, 40, 227), right = GetPixel(dc, 290, 227), top = GetPixel(dc, 100, 30);
  ReleaseDC(H(window), dc);
  // JPEG compression shifts colours, so each channel may be up to 39 away from its target.
  auto like = [](COLORREF c, int r, int g, int bl) {
    return std::abs(GetRValue(c) - r) < 40 && std::abs(GetGValue(c) - g) < 40 && std::abs(GetBValue(c) - bl) < 40;
  };
  Check(like(left, 255, 0, 0) && like(right, 0, 0, 255), "the picture is drawn scaled to fit");
  Check(like(top, 0, 0, 0), "black around the picture");
  RemoveFile(path);

  window.lCoverPath.SetCaption("C:\\covers\\Alpha - Beta.jpg");
  RECT r;
  GetWindowRect(H(window.lCoverPath), &r);
  Check(r.right - r.left > 60, "the path label sizes itself to its text");

  // Messages from another thread are handled on this one, while it waits.
  std::atomic<bool> done{false};
  DWORD handledOn = 0;
  // The handler answers l + 1, so the 41 sent by the worker comes back as 42; it also records the
  // thread it ran on.
  window.SetMessageHandler(0x7777, [&](uintptr_t, intptr_t l) {
    handledOn = GetCurrentThreadId();
    return l + 1;
  });
  intptr_t answer = 0;
  int synced = 0;
  bool postedHandled = false;
  window.SetMessageHandler(0x7778, [&](uintptr_t, intptr_t) {
    postedHandled = true;
    return intptr_t(0);
  });
  // Posted before the worker starts, so it waits in the queue through WaitWhileHandling.
  PostMessageA(static_cast<HWND>(window.Handle()), 0x7778, 0, 0);
  std::thread worker([&] {
    answer = window.Send(0x7777, 0, 41);
    // done is set only after both Send and Synchronize have returned, so the wait keeps serving
    // them until then.
    Application::Synchronize([&] { synced = static_cast<int>(GetCurrentThreadId()); });
    done = true;
  });
  // The wait for another thread handles what it sends, and nothing posted meanwhile.
  Application::WaitWhileHandling([&] { return done.load(); });
  worker.join();
  Check(!postedHandled, "waiting for a thread leaves posted messages queued");
  PumpUntil([&] { return postedHandled; });
  Check(postedHandled, "the posted message is handled by the next loop");
  Check(answer == 42 && handledOn == GetCurrentThreadId(), "Send from another thread is handled on the GUI thread");
  Check(synced == static_cast<int>(GetCurrentThreadId()), "Synchronize runs on the GUI thread");

  // The full-screen view: the whole screen, opened by a double click, closed by Escape.
  TfrmFullScreen full;
  frmFullScreen = &full;
  full.FitToScreen(ScreenWidth(), ScreenHeight());
  full.ToolWindow = true;
  full.Realize();
  window.ShowPicture(path2);
  SendMessageA(H(window.iCover), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 100));
  // The view opens once the picture thread has its picture ready.
  PumpUntil([&] { return IsWindowVisible(H(full)) != FALSE; });
  RECT fr;
  GetWindowRect(H(full), &fr);
  Check(IsWindowVisible(H(full)) && window.Fullscreen1.Checked(), "a double click opens the full-screen view");
  Check(fr.left == 0 && fr.top == 0 && fr.right == GetSystemMetrics(SM_CXSCREEN) && fr.bottom == GetSystemMetrics(SM_CYSCREEN),
        "the view covers the screen");
  Check((GetWindowLongPtrA(H(full), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0, "the view has no taskbar button");
  // WM_CHAR 13 is Enter and 27 is Escape; only Escape hides the view and clears Fullscreen1's
  // check mark.
  SendMessageA(H(full.cover), WM_CHAR, 13, 0);
  Check(IsWindowVisible(H(full)), "Enter leaves it open");
  SendMessageA(H(full.cover), WM_CHAR, 27, 0);
  Check(!IsWindowVisible(H(full)) && !window.Fullscreen1.Checked(), "Escape closes it and clears the check mark");
  frmFullScreen = nullptr;
  RemoveFile(path2);

  // The status panel's own caption in the no-colour value, as "Show cover path" ticked off and
  // on again leaves it: drawn white on the black window.
  window.lCoverPath.Hide();
  window.StatusPanel.SetCaption("MMMMMMMMMMMMMMMM");
  window.StatusPanel.SetFontColor(clBlack);
  // Black first, then clNone: the sequence that ticking "Show cover path" off and on again leaves.
  window.StatusPanel.SetFontColor(clNone);
  UpdateWindow(H(window));
  PumpUntil([] { return false; });
  int white = 0;
  {
    HDC pdc = GetDC(H(window.StatusPanel));
    // Counts near-white pixels in the top-left 200 x 18 area; a caption drawn in black on the
    // black window would give few.
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 200; ++x) {
        const COLORREF c = GetPixel(pdc, x, y);
        if (GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200) ++white;
      }
    ReleaseDC(H(window.StatusPanel), pdc);
  }
  Check(white > 40, "the status panel's caption shows in white again (" + std::to_string(white) + " pixels)");
  window.lCoverPath.Show();

  // The log appends each line and keeps its newest ones.
  for (int i = 1; i <= 2050; ++i) window.log.Add("line " + std::to_string(i));
  const LRESULT count = SendMessageA(H(window.log), EM_GETLINECOUNT, 0, 0);
  char first[32] = {};
  *reinterpret_cast<WORD*>(first) = sizeof first - 1;
  const LRESULT n = SendMessageA(H(window.log), EM_GETLINE, 0, reinterpret_cast<LPARAM>(first));
  Check(count == static_cast<LRESULT>(TMemo::MaxLines) + 1 && std::string(first, size_t(n)) == "line 51",
        "the log window holds the newest 2,000 lines (" + std::to_string(count) + ", first \"" +
            std::string(first, size_t(n)) + "\")");

  window.gauge1.Show();
  window.WMGrabberDownloading("Downloading front ");
  Check(IsWindowVisible(H(window.gauge1)), "the progress bar's window follows its visibility");
  window.Hide();
  formCover = nullptr;
}

// The player's window, subclassed by the plug-in; another program may subclass it after us.
TWin32HostLink* theLink = nullptr;
// How often OurProc and LaterProc saw kProbe; reset before each removal order.
int ourSeen = 0, laterSeen = 0;
// What LaterProc replaced; used both to forward messages and to remove LaterProc again.
WNDPROC laterOld = nullptr;
// PlayerProcA answers 7 to it, so an answer of 7 shows the message reached the player's own
// procedure.
constexpr UINT kProbe = WM_USER + 77;

LRESULT CALLBACK PlayerProcA(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == kProbe ? 7 : DefWindowProcA(h, m, w, l);
}
LRESULT CALLBACK LaterProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kProbe) ++laterSeen;
  return CallWindowProcA(laterOld, h, m, w, l);
}
intptr_t OurProc(void* window, uint32_t m, uintptr_t w, intptr_t l) {
  if (m == kProbe) ++ourSeen;
  // Forwards through the link to whatever the subclass replaced.
  return theLink->CallOldWndProc(window, m, w, l);
}

void HostSubclass() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlayerProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SleevoProbePlayerA";
  RegisterClassA(&wc);
  HWND player = CreateWindowExA(0, wc.lpszClassName, "player", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, wc.hInstance, nullptr);
  auto current = [&] { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(player, GWLP_WNDPROC)); };
  for (const bool ourFirst : {true, false}) {
    const std::string order = ourFirst ? " (ours taken back first)" : " (the later one removed first)";
    TWin32HostLink link;
    theLink = &link;
    ourSeen = laterSeen = 0;
    link.Subclass(player, OurProc);
    // A second subclass on top of ours, chaining through laterOld, as another program would
    // install it.
    laterOld = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(player, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LaterProc)));
    Check(SendMessageA(player, kProbe, 0, 0) == 7 && ourSeen == 1 && laterSeen == 1, "both subclasses see a message" + order);
    if (ourFirst) {
      // Ours is removed while LaterProc is still on top: the checks expect LaterProc to stay
      // current and OurProc to count no more, though LaterProc still calls what it replaced.
      link.RestoreWndProc(player);
      Check(current() == LaterProc, "quit leaves a later subclass in place" + order);
      Check(SendMessageA(player, kProbe, 0, 0) == 7 && ourSeen == 1, "after quit messages pass through to the player" + order);
      // Removing LaterProc puts back laterOld, whatever the link had installed; messages must
      // still reach the player.
      SetWindowLongPtrA(player, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(laterOld));
      Check(SendMessageA(player, kProbe, 0, 0) == 7 && ourSeen == 1, "and still after the later one is gone" + order);
    } else {
      // With LaterProc gone first, ours is on top again, so RestoreWndProc can return PlayerProcA
      // itself.
      SetWindowLongPtrA(player, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(laterOld));
      link.RestoreWndProc(player);
      Check(current() == PlayerProcA, "quit gives the player its own procedure back" + order);
      Check(SendMessageA(player, kProbe, 0, 0) == 7 && ourSeen == 1, "messages reach the player" + order);
    }
  }
  DestroyWindow(player);

  // A Unicode player gets a Unicode subclass: its texts keep every character.
  WNDCLASSW wcw{};
  // A W class makes the window Unicode, as IsWindowUnicode confirms below.
  wcw.lpfnWndProc = DefWindowProcW;
  wcw.hInstance = GetModuleHandleW(nullptr);
  wcw.lpszClassName = L"SleevoProbePlayerW";
  RegisterClassW(&wcw);
  HWND wide = CreateWindowExW(0, wcw.lpszClassName, L"player", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              wcw.hInstance, nullptr);
  TWin32HostLink link;
  theLink = &link;
  link.Subclass(wide, OurProc);
  const wchar_t* caption = L"\u0141\u00f3d\u017a \u2605 \u65e5\u672c";
  SendMessageW(wide, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption));
  wchar_t got[64] = {};
  GetWindowTextW(wide, got, 64);
  Check(IsWindowUnicode(wide) && std::wstring(got) == caption, "a caption outside the ANSI code page passes the subclass whole");
  ourSeen = 0;
  SendMessageW(wide, kProbe, 0, 0);
  // One kProbe before RestoreWndProc and one after; ourSeen of 1 shows only the first reached
  // OurProc.
  link.RestoreWndProc(wide);
  SendMessageW(wide, kProbe, 0, 0);
  Check(ourSeen == 1, "the Unicode player's procedure is given back at quit");
  DestroyWindow(wide);
}

// A host that hands out one wide path, as a player of version 0x5000 or later does.
class TWidePathHost : public TWin32HostLink {
public:
  // Held by the host, so the pointer it returns stays valid while GetPlayingFile reads it; every
  // other request is answered with 0.
  std::u16string Path;
  intptr_t SendToHost(uint32_t message, uintptr_t, intptr_t lParam) override {
    if (message == wa::kWmUser && lParam == wa::kIpcPlaylistFileW) return reinterpret_cast<intptr_t>(Path.c_str());
    return 0;
  }
};

// A track whose name the ANSI code page cannot hold is opened through its short name.
void WidePaths() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring name = std::wstring(temp) + L"\u66f2\u306e\u540d\u524d.mp3";
  HANDLE f = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  // The file must exist: the check after DeleteFileW shows there is no short name without it.
  WriteFile(f, "ID3", 3, &written, nullptr);
  CloseHandle(f);
  TWidePathHost host;
  host.Path.assign(name.begin(), name.end());
  bool usable = false;
  const std::string path = GetPlayingFile(host, true, &usable);
  // A '?' would mean characters lost in conversion to the ANSI code page.
  Check(usable && FileExists(path) && path.find('?') == std::string::npos,
        "a wide path outside the code page is opened by its short name (" + path + ")");
  DeleteFileW(name.c_str());
  // Set to true first, so the check sees GetPlayingFile clear it.
  usable = true;
  GetPlayingFile(host, true, &usable);
  Check(!usable, "without a file there is no short name, and the path is not usable");
  const std::wstring plain = std::wstring(temp) + L"plain.mp3";
  host.Path.assign(plain.begin(), plain.end());
  Check(GetPlayingFile(host, true, &usable) == WideToSystem(host.Path) && usable, "a path the code page holds is taken as it is");
}

void Timers() {
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(30);
  // Three ticks at 30 ms take about 90 ms, well inside PumpUntil's two seconds.
  Check(PumpUntil([&] { return ticks >= 3; }), "an enabled timer ticks");
  timer.SetEnabled(false);
  const int seen = ticks;
  // 100 ms spans more than three intervals; a WM_TIMER still queued would be handled by
  // ProcessMessages and change ticks.
  Sleep(100);
  Application::ProcessMessages();
  Check(ticks == seen, "a disabled timer stays quiet");
}

}  // namespace

int main() {
  // The Send and Synchronize checks in CoverWindow compare against this thread, so it is marked
  // before any form exists.
  Application::SetGuiThread();
  SettingsDialog();
  CoverWindow();
  HostSubclass();
  WidePaths();
  Timers();
  Application::Finish();
  std::printf(winechecks::failures == 0 ? "all checks passed\n" : "%d checks failed\n", winechecks::failures);
  return winechecks::failures == 0 ? 0 : 1;
}
