// The Win32 backend's message loop, cross-thread messages, modal loop, timers and services.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <string>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/win32/Win32Peer.h"

namespace sleevo {

namespace {

// Two private messages for the hidden sync window: one carries a SyncCall to run, the other runs
// everything queued in posted.
constexpr UINT kSyncMessage = WM_APP + 0x51;
constexpr UINT kPostedMessage = WM_APP + 0x52;
DWORD guiThread = 0;
HWND syncWindow = nullptr;
// What Post queued; one posted message runs all of them, so none is left to a freed window.
std::vector<std::function<void()>> posted;

// Lives on the sender's stack. SendMessageA blocks until SyncProc returns, so Fn and Error stay
// valid while it runs.
struct SyncCall {
  const std::function<void()>* Fn;
  std::exception_ptr Error;
};

LRESULT CALLBACK SyncProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kSyncMessage) {
    auto* call = reinterpret_cast<SyncCall*>(lParam);
    try {
      (*call->Fn)();
    } catch (...) {
      call->Error = std::current_exception();
    }
    return 0;
  }
  if (msg == kPostedMessage) {
    // The batch is swapped out first, so a function that posts again starts a new batch with its
    // own message instead of growing the vector being run.
    std::vector<std::function<void()>> now;
    now.swap(posted);
    for (auto& fn : now) Application::Guarded(false, fn);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Created once, on the calling thread, as a message-only window (HWND_MESSAGE): it is never shown,
// and it receives only the messages sent or posted to it.
HWND SyncWindow() {
  if (!syncWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SyncProc;
    wc.hInstance = win32::ModuleInstance();
    wc.lpszClassName = "SleevoSync";
    RegisterClassA(&wc);
    syncWindow = CreateWindowExA(0, "SleevoSync", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  return syncWindow;
}

// A WM_QUIT taken here is posted again so the outer loop still sees it, and pumping stops.
bool PumpOne() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

}  // namespace

namespace Application {

void SetGuiThread() {
  guiThread = GetCurrentThreadId();
  SyncWindow();
}

bool OnGuiThread() {
  // When no GUI thread is set, the first thread to ask becomes it, and the sync window is created
  // on that thread.
  if (!guiThread) SetGuiThread();
  return guiThread == GetCurrentThreadId();
}

void ProcessMessages() {
  while (PumpOne()) {
  }
}

void Synchronize(const std::function<void()>& fn) {
  if (OnGuiThread()) {
    fn();
    return;
  }
  // SendMessageA from another thread blocks until the GUI thread handles the message. An exception
  // from fn crosses back through call.Error.
  HWND target = syncWindow;
  if (!target) return;  // shut down: nobody is left to run it
  SyncCall call{&fn, nullptr};
  SendMessageA(target, kSyncMessage, 0, reinterpret_cast<LPARAM>(&call));
  if (call.Error) std::rethrow_exception(call.Error);
}

void WaitWhileHandling(const std::function<bool()>& done) {
  // Only messages sent from other threads are handled here: no input, timer or posted close
  // can reach the plug-in's windows while it waits.
  while (!done()) {
    // Wakes when another thread sends a message, or after 10 ms. The peek with PM_QS_SENDMESSAGE
    // delivers pending sent messages and removes nothing from the queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void Post(std::function<void()> fn) {
  HWND target = SyncWindow();
  if (!target) return;
  posted.push_back(std::move(fn));
  // Only the first Post of a batch posts the message; later ones join the vector until SyncProc
  // swaps it out.
  if (posted.size() == 1) PostMessageA(target, kPostedMessage, 0, 0);
}

// After this, Synchronize from another thread returns without running fn. guiThread is cleared, so
// the next OnGuiThread call makes its caller the GUI thread and creates a sync window again.
void Finish() {
  posted.clear();
  if (syncWindow) DestroyWindow(syncWindow);
  syncWindow = nullptr;
  UnregisterClassA("SleevoSync", win32::ModuleInstance());
  win32::UnregisterClasses();
  guiThread = 0;
}

}  // namespace Application

namespace backend {

// A form with a window gets the message through SendMessageA, which handles the thread crossing
// itself; a form without one goes to Dispatch on the GUI thread.
intptr_t Send(TForm& form, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND h = static_cast<HWND>(form.Handle());
  if (h) return SendMessageA(h, message, wParam, lParam);
  intptr_t result = 0;
  Application::Synchronize([&] { result = form.Dispatch(message, wParam, lParam); });
  return result;
}

namespace {

struct Others {
  HWND Self;
  std::vector<HWND>* List;
};

BOOL CALLBACK CollectOthers(HWND h, LPARAM p) {
  auto* o = reinterpret_cast<Others*>(p);
  if (h != o->Self && IsWindowVisible(h) && IsWindowEnabled(h)) o->List->push_back(h);
  return TRUE;
}

}  // namespace

int RunModal(TForm& form, const TModalFrame& frame) {
  // Every other window of this thread is disabled while the dialog runs, as a modal dialog does.
  std::vector<HWND> disabled;
  HWND self = static_cast<HWND>(form.Handle());
  Others others{self, &disabled};
  // Only visible, enabled windows are collected, so afterwards exactly those are enabled again.
  EnumThreadWindows(GetCurrentThreadId(), CollectOthers, reinterpret_cast<LPARAM>(&others));
  for (HWND h : disabled) EnableWindow(h, FALSE);
  form.Show();
  if (self) SetForegroundWindow(self);
  // The loop ends when the frame ends, the form goes away or is hidden, or a ModalResult is set.
  while (!frame.Ended && !frame.FormGone && form.Visible() && form.ModalResult() == mrNone) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // GetMessageA returns 0 on WM_QUIT, which is posted again for the outer loop, and -1 on error;
    // either one ends the dialog.
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Lets the dialog manager handle keyboard navigation such as Tab inside the form.
    if (self && IsDialogMessageA(self, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // IsWindow skips windows destroyed while the dialog ran.
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  // The answer is mrCancel when the frame ended, the form went away, or the loop stopped without a
  // ModalResult, as on quit or hiding.
  if (frame.FormGone || frame.Ended) return mrCancel;
  return form.ModalResult() == mrNone ? mrCancel : form.ModalResult();
}

namespace {

// The message boxes of ours that are open, innermost last, found by a hook while each opens.
std::vector<HWND> openBoxes;
int boxDepth = 0;
HHOOK boxHook = nullptr;

// A thread-local CBT hook sees each window as it is created. The first window of the dialog class
// "#32770" is recorded as the box, and the hook then removes itself, so each ShowMessageBox call
// records one box.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    char name[16] = {};
    GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
    if (std::string(name) == "#32770" && boxHook) {
      // A hook procedure is called by the system: an allocation failure must stay here.
      Application::Guarded(false, [&] { openBoxes.push_back(reinterpret_cast<HWND>(wParam)); });
      HHOOK hook = boxHook;
      boxHook = nullptr;
      UnhookWindowsHookEx(hook);
      return 0;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// Ends each recorded box still alive with IDCANCEL. The loop walks a copy, so changes to openBoxes
// during it do not affect the loop.
void DismissMessageBoxes() {
  const std::vector<HWND> boxes = openBoxes;
  for (HWND h : boxes)
    if (IsWindow(h)) EndDialog(h, IDCANCEL);
}

int MessageBoxDepth() { return boxDepth; }

namespace {

// Maps the ids returned by SetTimer to their timers so TimerProc knows which one fired; an id that
// is no longer in the map is ignored.
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}

void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it != Timers().end()) it->second->Tick();
}

class TWinTimer : public TTimerPeer {
public:
  explicit TWinTimer(TTimer& timer) : FTimer(timer) {}
  ~TWinTimer() override { Stop(); }
  // Kills any running system timer first. A new one is set only while enabled with a nonzero
  // interval, so an interval of 0 stops the timer.
  void Update() override {
    Stop();
    if (FTimer.Enabled() && FTimer.Interval() > 0) {
      // With no window given, SetTimer chooses a new id each time; 0 means it failed, and then
      // nothing is registered.
      FId = SetTimer(nullptr, 0, FTimer.Interval(), TimerProc);
      if (FId) Timers()[FId] = &FTimer;
    }
  }

private:
  void Stop() {
    if (FId) {
      KillTimer(nullptr, FId);
      Timers().erase(FId);
      FId = 0;
    }
  }
  TTimer& FTimer;
  UINT_PTR FId = 0;
};

}  // namespace

// Update runs once here, so the system timer starts at once with the state the timer has at
// creation.
std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer& timer) {
  auto peer = std::make_unique<TWinTimer>(timer);
  peer->Update();
  return peer;
}

void Repaint(TForm& form) {
  if (HWND h = static_cast<HWND>(form.Handle())) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace backend

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags, void* owner) {
  // known is the count of boxes already open. Afterwards the list is cut back to that count,
  // dropping the box recorded by this call.
  const size_t known = backend::openBoxes.size();
  if (!backend::boxHook)
    backend::boxHook = SetWindowsHookExA(WH_CBT, backend::BoxHook, nullptr, GetCurrentThreadId());
  // Counts nested boxes for MessageBoxDepth, since a box's own message loop can open another one.
  ++backend::boxDepth;
  HWND parent = owner ? static_cast<HWND>(owner) : GetActiveWindow();
  // MB_TASKMODAL disables the thread's top-level windows while the box is shown.
  const int result = MessageBoxA(parent, text.c_str(), caption.c_str(), flags | MB_TASKMODAL);
  --backend::boxDepth;
  // The hook is still set only when no dialog window was created, so it is removed here.
  if (backend::boxHook) {
    UnhookWindowsHookEx(backend::boxHook);
    backend::boxHook = nullptr;
  }
  backend::openBoxes.resize(std::min(backend::openBoxes.size(), known));
  return result;
}

bool SelectDirectory(const std::string& title, std::string& folder) {
  BROWSEINFOA bi{};
  char name[MAX_PATH] = {};
  bi.hwndOwner = GetActiveWindow();
  bi.pszDisplayName = name;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // A null pidl means the user cancelled. A chosen item with no file-system path also gives false.
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&bi);
  if (!pidl) return false;
  char path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListA(pidl, path);
  CoTaskMemFree(pidl);
  if (!ok) return false;
  folder = path;
  return true;
}

bool ShellOpen(const std::string& target) {
  // ShellExecuteA returns a value above 32 on success.
  const auto r = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return r > 32;
}

bool TOpenPictureDialog::Execute() {
  std::string filter = Filter;
  // The filter is written with '|' between its parts. The dialog wants each part ended by a null
  // character and the whole list ended by two.
  for (char& c : filter)
    if (c == '|') c = '\0';
  filter.push_back('\0');
  filter.push_back('\0');
  char file[MAX_PATH] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return false;
  FileName = file;
  return true;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace sleevo
