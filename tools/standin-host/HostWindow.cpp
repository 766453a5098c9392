#include "HostWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <sstream>
#include <utility>
#include <vector>

#include "Frame.h"
#include "support/wa_ipc.h"

namespace standin {
namespace {

// Menu and control ids of our own; the player commands use the numbers plug-ins send.
enum : UINT {
  // Consecutive from 0x7001; kIdList is the list box's control id, though OnCommand recognises the
  // list by its handle.
  kIdNext = 0x7001,
  kIdPrevious,
  kIdConfig,
  kIdExit,
  kIdList,
};
// Timer ids on the host window: the refresh timer repeats every 500 ms, the schedule timer is
// killed on each tick and re-armed for the next due command.
enum : UINT_PTR { kRefreshTimer = 1, kScheduleTimer = 2 };
// Posted to ourselves to run the oldest command handed over by `--remote`.
constexpr UINT kRunRemoteCommand = WM_APP + 1;

// Sizes with a first call and converts with a second; empty text returns early because a zero
// length would make the sizing call fail. Characters the code page lacks become its default
// character.
std::string ToCodePage(const std::wstring& text, UINT codePage) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromCodePage(const std::string& text, UINT codePage) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Each entry keeps the wide name and its ANSI form; the 8-bit queries hand the ANSI string's c_str
// to the plug-in, so entries must outlive those answers.
std::vector<PlaylistEntry> MakePlaylist(const std::vector<std::wstring>& names) {
  std::vector<PlaylistEntry> out;
  for (const auto& n : names) out.push_back({n, ToCodePage(n, CP_ACP)});
  return out;
}

std::wstring RectText(const RECT& r) {
  return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right) + L" " +
         std::to_wstring(r.bottom);
}

std::wstring Hex(uintptr_t v) {
  wchar_t buf[24];
  // "0x" plus at most 16 hex digits and the terminator fit in 24 characters.
  std::swprintf(buf, 24, L"0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

std::wstring WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  // One extra character for the terminator GetWindowTextW writes, trimmed off afterwards.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// Visible top-level windows of this process with exactly that caption, e.g. a plug-in's dialog.
struct TitleSearch {
  std::wstring title;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTitled(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TitleSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // Returning TRUE keeps the enumeration going, so every matching top-level window is collected.
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && WindowText(w) == s->title) s->found.push_back(w);
  return TRUE;
}

std::vector<HWND> OwnWindowsTitled(const std::wstring& title) {
  TitleSearch search{title, {}};
  EnumWindows(CollectTitled, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Splits a command into its verb and the rest, with surrounding blanks removed.
std::pair<std::wstring, std::wstring> SplitCommand(const std::wstring& text) {
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t b = 0;
  while (b < text.size() && blank(text[b])) ++b;
  size_t e = b;
  while (e < text.size() && !blank(text[e])) ++e;
  size_t r = e;
  while (r < text.size() && blank(text[r])) ++r;
  size_t re = text.size();
  while (re > r && blank(text[re - 1])) --re;
  // Example: "  move-frame  1 2 3 4 " gives "move-frame" and "1 2 3 4"; a text of blanks gives two
  // empty strings.
  return {text.substr(b, e - b), text.substr(r, re - r)};
}

// Reads whole numbers, decimal or with "0x" hexadecimal; false on anything else.
bool ParseNumbers(const std::wstring& text, std::vector<long long>& out) {
  std::wistringstream in(text);
  std::wstring word;
  while (in >> word) {
    bool hex = word.size() > 2 && word[0] == L'0' && (word[1] == L'x' || word[1] == L'X');
    wchar_t* end = nullptr;
    long long v = std::wcstoll(word.c_str(), &end, hex ? 16 : 10);
    // A word with trailing characters, such as 12px or a bare 0x, fails the whole parse; an empty
    // text gives true and no numbers. Example: "0x10 -3" gives 16 and -3.
    if (end == word.c_str() || *end != L'\0') return false;
    out.push_back(v);
  }
  return true;
}

// IsKnownCommand accepts a remote command only if its verb is listed here, so a new verb must be
// added here as well as in RunCommand.
const wchar_t* const kVerbs[] = {L"play",         L"stop",        L"next",         L"prev",  L"jump",
                                 L"show-cover",   L"command",     L"syscommand",   L"config", L"move-frame",
                                 L"close-window", L"find-window", L"context-menu", L"keys",  L"shot",
                                 L"click",        L"dblclick",    L"state",        L"ping",  L"close",
                                 L"open-file",    L"press",       L"drag",         L"subclass-later", L"tag-changed"};

// Another program's subclass of our window, installed after the plug-in's.
WNDPROC laterOldProc = nullptr;

LRESULT CALLBACK LaterSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Only forwards to the procedure it replaced; while it is installed, OnClose leaves the window
  // for Run to destroy after the unload.
  return CallWindowProcW(laterOldProc, hwnd, msg, wp, lp);
}

// Writes the screen as it looks now into a 24-bit BMP file, aside first and then moved into place.
bool SaveScreen(const std::wstring& file) {
  // The virtual screen spans all monitors and may start at negative coordinates, hence x and y as
  // the copy's source.
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (w <= 0 || h <= 0) return false;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = w;
  info.biHeight = h;  // bottom-up, as most readers expect
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    // CAPTUREBLT also copies layered windows; GdiFlush makes sure the drawing has reached bits
    // before they are written out.
    ok = BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY | CAPTUREBLT) != FALSE;
    GdiFlush();
    SelectObject(memory, old);
  }
  // BMP rows are padded to a multiple of 4 bytes. Example: width 1001 gives 3003 bytes, rounded up
  // to 3004.
  const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  const DWORD size = stride * static_cast<DWORD>(h);
  BITMAPFILEHEADER head = {};
  head.bfType = 0x4D42;
  // The pixels follow both headers directly, with no colour table at 24 bits.
  head.bfOffBits = sizeof head + sizeof info;
  head.bfSize = head.bfOffBits + size;
  const std::wstring temp = file + L".tmp";
  if (ok) {
    FILE* out = _wfopen(temp.c_str(), L"wb");
    ok = out != nullptr;
    if (ok) {
      ok = std::fwrite(&head, sizeof head, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
           std::fwrite(bits, 1, size, out) == size;
      // The fclose result counts too, since buffered bytes may fail to reach the disk only there.
      ok = std::fclose(out) == 0 && ok;
    }
    // The temporary file replaces the target only when fully written and is deleted otherwise, so
    // a reader never sees a partial picture.
    ok = ok && MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileW(temp.c_str());
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// The visible window under the middle of a frame's docked window: the plug-in's picture.
HWND PictureWindowOf(HWND frame) {
  // The first visible child of the frame is taken as the docked window.
  HWND docked = GetWindow(frame, GW_CHILD);
  while (docked && !IsWindowVisible(docked)) docked = GetWindow(docked, GW_HWNDNEXT);
  if (!docked) return nullptr;
  RECT r;
  GetClientRect(docked, &r);
  POINT middle{r.right / 2, r.bottom / 2};
  // ChildWindowFromPointEx gives docked itself when no visible child covers the middle.
  HWND w = ChildWindowFromPointEx(docked, middle, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
  return w ? w : docked;
}

// A visible window of the tree under `root` (root itself included) with exactly that caption.
struct TextSearch {
  std::wstring text;
  HWND found = nullptr;
};

BOOL CALLBACK FindTexted(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TextSearch*>(p);
  if (!s->found && IsWindowVisible(w) && WindowText(w) == s->text) s->found = w;
  // Returning FALSE ends the walk at the first match; EnumChildWindows visits all descendants, not
  // only direct children.
  return s->found ? FALSE : TRUE;
}

HWND VisibleWindowTexted(HWND root, const std::wstring& text) {
  TextSearch search{text, nullptr};
  EnumChildWindows(root, FindTexted, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The captions of the visible windows under `root`, in the order the system lists them.
struct TextList {
  std::vector<std::pair<HWND, std::wstring>> found;
};

BOOL CALLBACK CollectTexts(HWND w, LPARAM p) {
  // Hidden windows and those with empty captions are left out.
  if (!IsWindowVisible(w)) return TRUE;
  std::wstring text = WindowText(w);
  if (!text.empty()) reinterpret_cast<TextList*>(p)->found.emplace_back(w, text);
  return TRUE;
}

// The file name box of an open-file dialog of this process: the classic dialog's edit, or
// the combo box that newer layouts put in its place.
struct FileDialogSearch {
  HWND dialog = nullptr;
  HWND nameBox = nullptr;
};

BOOL CALLBACK FindFileDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<FileDialogSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[16] = {};
  // Only visible dialogs of this process qualify, by the system dialog class name.
  if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !GetClassNameW(w, cls, 16) ||
      std::wstring(cls) != L"#32770")
    return TRUE;
  constexpr int kNameEdit = 0x480, kNameCombo = 0x47c;
  HWND box = GetDlgItem(w, kNameEdit);
  if (!box) box = GetDlgItem(w, kNameCombo);
  if (!box) return TRUE;
  s->dialog = w;
  s->nameBox = box;
  // Returning FALSE stops at the first dialog found, which is the highest in z-order when several
  // are open.
  return FALSE;
}

// The innermost visible window under a point of a top-level window's client area (group boxes
// are looked through, as the mouse does), and the point in its own client coordinates.
HWND WindowAtClientPoint(HWND top, POINT& pt) {
  HWND w = top;
  for (;;) {
    // RealChildWindowFromPoint looks through group boxes; null or w itself means w is the
    // innermost window, and pt is remapped into each child on the way down.
    HWND child = RealChildWindowFromPoint(w, pt);
    if (!child || child == w) return w;
    MapWindowPoints(w, child, &pt, 1);
    w = child;
  }
}

// Key names of the "keys" command.
UINT VirtualKey(const std::wstring& name) {
  static const std::pair<const wchar_t*, UINT> keys[] = {
      {L"up", VK_UP},         {L"down", VK_DOWN}, {L"left", VK_LEFT}, {L"right", VK_RIGHT},
      {L"enter", VK_RETURN},  {L"escape", VK_ESCAPE}, {L"tab", VK_TAB}, {L"space", VK_SPACE}};
  for (const auto& [n, vk] : keys)
    if (name == n) return vk;
  // 0 for an unknown name, which RunCommand treats as a bad command.
  return 0;
}

}  // namespace

HostWindow::HostWindow(Options options)
    : options_(std::move(options)), player_(MakePlaylist(options_.playlist)) {
  // The log is truncated on each run; Log writes nothing when no log file was given or it could
  // not be opened.
  if (!options_.logFile.empty()) log_ = _wfopen(options_.logFile.c_str(), L"wb");
  LoadFileInfo();
}

void HostWindow::LoadFileInfo() {
  if (options_.fileInfoFile.empty()) return;
  FILE* in = _wfopen(options_.fileInfoFile.c_str(), L"rb");
  if (!in) {
    Log(L"file info: cannot open " + options_.fileInfoFile);
    return;
  }
  std::string bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
  std::fclose(in);
  size_t from = 0;
  while (from < bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    // Each line is UTF-8 in the form FILE, tab, FIELD, tab, VALUE; a line with fewer than two tabs
    // is skipped, and a later line for the same file and field replaces an earlier one. Example:
    // "a.mp3\tartist\tZoë" stores Zoë under a.mp3 and artist.
    std::wstring line = FromCodePage(bytes.substr(from, end - from), CP_UTF8);
    from = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    const size_t tab1 = line.find(L'\t'), tab2 = tab1 == std::wstring::npos ? tab1 : line.find(L'\t', tab1 + 1);
    if (tab2 == std::wstring::npos) continue;
    fileInfo_[line.substr(0, tab1)][line.substr(tab1 + 1, tab2 - tab1 - 1)] = line.substr(tab2 + 1);
  }
}

// Null when the file is unknown, logged as not supported; a pointer to an empty string when the
// file is known but the field is not.
const std::wstring* HostWindow::FileInfo(const std::wstring& file, const std::wstring& field) const {
  static const std::wstring empty;
  const auto track = fileInfo_.find(file);
  if (track == fileInfo_.end()) return nullptr;
  const auto value = track->second.find(field);
  return value == track->second.end() ? &empty : &value->second;
}

HostWindow::~HostWindow() {
  if (log_) std::fclose(log_);
}

bool HostWindow::IsKnownCommand(const std::wstring& text) {
  // Only the verb is checked here; bad arguments are reported later by RunCommand.
  auto verb = SplitCommand(text).first;
  for (const wchar_t* v : kVerbs)
    if (verb == v) return true;
  return false;
}

void HostWindow::Log(const std::wstring& line) {
  if (!log_) return;
  // UTF-8 with a newline, flushed at once so the log stays complete even if the process ends
  // abruptly.
  std::string bytes = ToCodePage(line, CP_UTF8);
  bytes += '\n';
  std::fwrite(bytes.data(), 1, bytes.size(), log_);
  std::fflush(log_);
}

bool HostWindow::Create(const std::wstring& pluginPath, int showCommand) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kHostClass;
  // Registration fails if the class already exists, which makes Create fail.
  if (!RegisterClassW(&wc)) return false;

  HMENU player = CreatePopupMenu();
  AppendMenuW(player, MF_STRING, wa::kCmdPlay, L"&Play");
  AppendMenuW(player, MF_STRING, wa::kCmdStop, L"&Stop");
  AppendMenuW(player, MF_STRING, kIdNext, L"&Next track");
  AppendMenuW(player, MF_STRING, kIdPrevious, L"P&revious track");
  AppendMenuW(player, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(player, MF_STRING, kIdExit, L"E&xit");
  HMENU plugin = CreatePopupMenu();
  AppendMenuW(plugin, MF_STRING, kIdConfig, L"&Configure...");
  AppendMenuW(plugin, MF_STRING, wa::kCmdShowCover, L"Show &cover (command 39999)");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(player), L"&Player");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(plugin), L"Plug-&in");

  // Beside the frame's default place, so that a first run shows both.
  hwnd_ = CreateWindowExW(0, kHostClass, L"Stand-in host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 300, 20, 460,
                          300, nullptr, bar, instance, this);
  if (!hwnd_) return false;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kIdList)), instance, nullptr);
  status_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0, hwnd_,
                            nullptr, instance, nullptr);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  FillPlaylist();
  Layout();

  // Frames made by EmbedWindow from here on are owned by this window and log through this object.
  SetFrameContext({hwnd_, [this](const std::wstring& line) { Log(line); }});
  if (!options_.probeFile.empty() && !probe_.Start(options_.probeFile, hwnd_))
    Log(L"probe: cannot write " + options_.probeFile);
  // Set before the first Play, so the first track started is reported to the probe and announced
  // too.
  player_.onStart = [this](const PlaylistEntry& e) {
    probe_.TrackStarted(player_.Index(), e.name);
    WatchPicture();
    if (!options_.announce) return;
    // As the player does: the 8-bit path, then from 5.0 on the wide one, sent to its own window,
    // where a plug-in's subclass sees them.
    Log(L"announce " + e.name);
    SendMessageW(hwnd_, WM_USER, reinterpret_cast<WPARAM>(e.ansi.c_str()), wa::kIpcPlayingFile);
    if (options_.version >= wa::kWidePathHostVersion)
      SendMessageW(hwnd_, WM_USER, reinterpret_cast<WPARAM>(e.name.c_str()), wa::kIpcPlayingFileW);
  };
  if (!options_.startStopped) player_.Play();
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);

  // Loaded only once the window exists, because init is given that window.
  if (plugin_.Load(pluginPath)) {
    std::wstring description = FromCodePage(plugin_.Description(), CP_ACP);
    SetWindowTextW(hwnd_, (L"Stand-in host - " + description).c_str());
    int result = plugin_.Init(hwnd_);
    Log(L"init -> " + std::to_wstring(result));
  } else {
    // Exit code 3 marks a plug-in that did not load; the window still runs so the status line and
    // state file report the problem.
    exitCode_ = 3;
    Log(L"plug-in not loaded: " + plugin_.Problem());
  }
  Refresh();
  WatchPicture();
  SetTimer(hwnd_, kRefreshTimer, 500, nullptr);
  // One timer for the whole schedule, which may be thousands of commands long; ties keep their
  // order.
  scheduleStart_ = GetTickCount64();
  for (size_t i = 0; i < options_.schedule.size(); ++i) scheduleOrder_.push_back(i);
  // Example: delays 500, 0, 500 give the order 1, 0, 2.
  std::stable_sort(scheduleOrder_.begin(), scheduleOrder_.end(), [this](size_t a, size_t b) {
    return options_.schedule[a].delayMs < options_.schedule[b].delayMs;
  });
  ArmSchedule();
  return true;
}

void HostWindow::ArmSchedule() {
  if (nextScheduled_ >= scheduleOrder_.size()) return;
  // Example: start 10000, delay 2500, now 11000: the timer fires in 1500 ms; a command already due
  // gets the minimum delay.
  ULONGLONG due = scheduleStart_ + options_.schedule[scheduleOrder_[nextScheduled_]].delayMs;
  ULONGLONG now = GetTickCount64();
  SetTimer(hwnd_, kScheduleTimer, due > now ? static_cast<UINT>(due - now) : USER_TIMER_MINIMUM, nullptr);
}

void HostWindow::RunDueCommands() {
  while (nextScheduled_ < scheduleOrder_.size() &&
         scheduleStart_ + options_.schedule[scheduleOrder_[nextScheduled_]].delayMs <= GetTickCount64()) {
    // The index advances before the command runs, so a nested tick from a modal loop does not run
    // the same command twice.
    std::wstring command = options_.schedule[scheduleOrder_[nextScheduled_++]].command;
    // Armed first: a command may run a modal loop (a menu, a dialog) that the next ones end.
    ArmSchedule();
    RunCommand(command);
  }
  // Re-arms for the next pending command; with none left the timer stays killed.
  ArmSchedule();
}

void HostWindow::WatchPicture() {
  auto frames = Frames();
  // The probe watches the picture window of the oldest frame, or gets null while no frame exists.
  probe_.WatchPicture(frames.empty() ? nullptr : PictureWindowOf(frames.front()));
}

int HostWindow::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Only now, with no window procedure of the plug-in left on the stack.
  plugin_.Unload();
  // With the later subclass installed, OnClose left the window alive; it is destroyed here, after
  // the unload, and the messages it leaves behind are drained.
  if (laterSubclass_ && IsWindow(hwnd_)) {
    // Messages still run through the later subclass, and through whatever it calls next.
    SendMessageW(hwnd_, WM_NULL, 0, 0);
    DestroyWindow(hwnd_);
    Log(L"window closed after the plug-in was unloaded");
    MSG rest;
    while (PeekMessageW(&rest, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&rest);
  }
  return exitCode_;
}

LRESULT CALLBACK HostWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    // Set here because messages sent during CreateWindowExW reach Handle before it returns.
    static_cast<HostWindow*>(created->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE have no HostWindow yet.
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT HostWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_USER:
      return OnUserMessage(wp, lp);
    case WM_COMMAND:
      OnCommand(wp, lp);
      return 0;
    case WM_SYSCOMMAND:
      if (wp == wa::kCmdShowCover) Log(L"syscommand " + std::to_wstring(wp));
      break;
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (!data || data->dwData != kRemoteCommandTag || !data->lpData) return FALSE;
      // cbData counts bytes and the text need not end in a null, so its length comes from the
      // size.
      std::wstring text(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
      // An unknown verb is answered with FALSE, so the sender can tell it was refused.
      if (!IsKnownCommand(text)) return FALSE;
      // Run later: the sender waits for this answer, and a command may open a modal dialog.
      remoteQueue_.push_back(text);
      PostMessageW(hwnd_, kRunRemoteCommand, 0, 0);
      return TRUE;
    }
    case kRunRemoteCommand:
      if (!remoteQueue_.empty()) {
        std::wstring text = remoteQueue_.front();
        remoteQueue_.pop_front();
        RunCommand(text);
      }
      return 0;
    case WM_TIMER:
      if (wp == kRefreshTimer) {
        Refresh();
      } else if (wp == kScheduleTimer) {
        // Killed first so it does not repeat while the commands run; RunDueCommands re-arms it.
        KillTimer(hwnd_, wp);
        RunDueCommands();
      }
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      // Ends the loop in Run with the exit code set so far.
      PostQuitMessage(exitCode_);
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT HostWindow::OnUserMessage(WPARAM wp, LPARAM lp) {
  switch (lp) {
    case wa::kIpcVersion:
      Log(L"version? -> " + Hex(static_cast<uint32_t>(options_.version)));
      return options_.version;
    case wa::kIpcIsPlaying:
      return player_.Playing() ? 1 : 0;
    case wa::kIpcPlaylistIndex:
      return static_cast<LRESULT>(player_.Index());
    case wa::kIpcPlaylistFile: {
      const PlaylistEntry* e = player_.Entry(wp);
      // The pointer stays valid as long as the entry; 0 when Entry gives no entry for that index.
      return e ? reinterpret_cast<LRESULT>(e->ansi.c_str()) : 0;
    }
    case wa::kIpcPlaylistFileW: {
      // The wide path, as players from version 5.0 on hand it out.
      Log(L"wide path (214)? " + std::to_wstring(wp));
      // Hosts older than kWidePathHostVersion answer 0, as if the query did not exist.
      if (options_.version < wa::kWidePathHostVersion) return 0;
      const PlaylistEntry* e = player_.Entry(wp);
      return e ? reinterpret_cast<LRESULT>(e->name.c_str()) : 0;
    }
    case wa::kIpcGetExtendedFileInfo: {
      // The 8-bit form: names and answer in the system code page.
      auto* info = reinterpret_cast<wa::TExtendedFileInfo*>(wp);
      if (!info || !info->fileName || !info->metadata) return 0;
      const std::wstring file = FromCodePage(info->fileName, CP_ACP), field = FromCodePage(info->metadata, CP_ACP);
      const std::wstring* value = FileInfo(file, field);
      Log(L"file info (290) " + field + L" of " + file + L"? -> " + (value ? *value : L"not supported"));
      // The buffer is filled only when the field is known and a buffer with room is given.
      if (!value || !info->ret || info->retLength == 0) return 0;
      const std::string text = ToCodePage(*value, CP_ACP);
      // One byte is kept for the terminator. Example: a 10-byte answer into retLength 4 copies 3
      // bytes and a null.
      const size_t n = std::min(text.size(), info->retLength - 1);
      std::memcpy(info->ret, text.data(), n);
      info->ret[n] = '\0';
      return 1;
    }
    case wa::kIpcGetExtendedFileInfoW: {
      auto* info = reinterpret_cast<wa::TExtendedFileInfoW*>(wp);
      // Hosts older than kWideFileInfoHostVersion answer 0 before looking at the request.
      if (options_.version < wa::kWideFileInfoHostVersion) {
        Log(L"file info (3026)? -> not known to this version");
        return 0;
      }
      if (!info || !info->fileName || !info->metadata) return 0;
      const std::wstring file(reinterpret_cast<const wchar_t*>(info->fileName));
      const std::wstring field(reinterpret_cast<const wchar_t*>(info->metadata));
      const std::wstring* value = FileInfo(file, field);
      Log(L"file info (3026) " + field + L" of " + file + L"? -> " + (value ? *value : L"not supported"));
      if (!value || !info->ret || info->retLength == 0) return 0;
      const size_t n = std::min(value->size(), info->retLength - 1);
      // wchar_t is 16 bits on Windows, so the stored value is copied as UTF-16 code units into the
      // char16_t buffer.
      std::memcpy(info->ret, value->data(), n * sizeof(char16_t));
      info->ret[n] = u'\0';
      return 1;
    }
    case wa::kIpcPlaybackPosition: {
      int64_t pos = player_.PositionMs();
      Log(L"position? -> " + std::to_wstring(pos));
      return static_cast<LRESULT>(pos);
    }
    case wa::kIpcJumpToPosition:
      Log(L"jump " + std::to_wstring(static_cast<intptr_t>(wp)));
      player_.Jump(static_cast<intptr_t>(wp));
      Refresh();
      return 0;
    case wa::kIpcEmbedFunction:
      Log(L"embed function?");
      // Plug-ins call this address directly, hence EmbedWindow's C calling convention.
      return reinterpret_cast<LRESULT>(&EmbedWindow);
    case wa::kIpcPluginMessageId:
      Log(L"plug-in number? -> " + std::to_wstring(kPluginAnswer));
      return kPluginAnswer;
    case wa::kIpcPlayingFile:
    case wa::kIpcPlayingFileW:
      return 0;  // our own announcement, back from the plug-in's subclass
    // A plug-in sending back the number this host handed out; counted for the state file.
    case kPluginAnswer:
      ++answersPostedBack_;
      Log(L"plug-in number posted back");
      return 0;
  }
  Log(L"unknown request " + std::to_wstring(lp) + L" (wParam " + std::to_wstring(wp) + L")");
  return 0;
}

void HostWindow::OnCommand(WPARAM wp, LPARAM lp) {
  // Notifications from the list box; a double click plays that entry through RunCommand.
  if (lp != 0 && reinterpret_cast<HWND>(lp) == list_) {
    if (HIWORD(wp) == LBN_DBLCLK) {
      LRESULT sel = SendMessageW(list_, LB_GETCURSEL, 0, 0);
      if (sel != LB_ERR) RunCommand(L"play " + std::to_wstring(sel));
    }
    return;
  }
  // Values wider than 16 bits are logged in hex.
  Log(L"command " + (wp > 0xFFFF ? Hex(wp) : std::to_wstring(wp)));
  // Menus send high word 0, accelerators 1; anything else is not a command of ours.
  if (HIWORD(wp) > 1) return;
  switch (LOWORD(wp)) {
    case wa::kCmdPlay: player_.Play(); break;
    case wa::kCmdStop: player_.Stop(); break;
    case kIdNext: player_.Next(); break;
    case kIdPrevious: player_.Previous(); break;
    case kIdConfig:
      Log(L"config");
      // inConfig_ stays set while the dialog runs, so OnClose postpones a close that arrives
      // meanwhile.
      inConfig_ = true;
      plugin_.Config();
      inConfig_ = false;
      Log(L"config ended");
      // A close asked for during the dialog is carried out now that Config has returned.
      if (closePending_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
      break;
    case kIdExit: PostMessageW(hwnd_, WM_CLOSE, 0, 0); break;
    default: return;  // 39999 among them: it is the plug-in's to answer
  }
  // Reached only for the commands handled above; the default case returns early.
  Refresh();
}

void HostWindow::OnClose() {
  // Ignores a second WM_CLOSE while this one is still running, for instance from a loop inside
  // quit.
  if (closing_) return;
  // A configuration dialog may run its own message loop; quit must not free it from inside.
  if (inConfig_) {
    closePending_ = true;
    Log(L"close waits for the configuration to end");
    return;
  }
  closing_ = true;
  probe_.Note("close");
  // The refresh timer stops before quit; the schedule timer stays armed until quit has returned.
  KillTimer(hwnd_, kRefreshTimer);
  // The plug-in restores our window procedure in quit, so the window must still be there.
  if (plugin_.Initialised()) {
    Log(L"quit");
    const ULONGLONG start = GetTickCount64();
    plugin_.Quit();
    Log(L"quit returned after " + std::to_wstring(GetTickCount64() - start) + L" ms");
  }
  KillTimer(hwnd_, kScheduleTimer);
  probe_.Stop();
  // Written after quit, so the state file records whether quit was called.
  if (!options_.stateFile.empty()) WriteState(options_.stateFile);
  if (laterSubclass_) {
    // Posting the quit message instead of destroying lets Run unload the plug-in first and destroy
    // the window afterwards.
    PostQuitMessage(exitCode_);  // the window goes after the unload, in Run
    return;
  }
  DestroyWindow(hwnd_);  // the frames go with it, being owned by this window
}

void HostWindow::RunCommand(const std::wstring& text) {
  auto [verb, rest] = SplitCommand(text);
  std::vector<long long> n;
  // Parsed once for every verb; verbs that take text ignore numbersOk.
  bool numbersOk = ParseNumbers(rest, n);
  auto bad = [&] { Log(L"bad command: " + text); };
  if (verb == L"play") {
    // Without an index it goes through WM_COMMAND like the menu; a negative index, or one
    // PlayIndex refuses, is a bad command.
    if (rest.empty()) SendMessageW(hwnd_, WM_COMMAND, wa::kCmdPlay, 0);
    else if (numbersOk && n.size() == 1 && n[0] >= 0 && player_.PlayIndex(static_cast<size_t>(n[0]))) Refresh();
    else bad();
  } else if (verb == L"stop") {
    SendMessageW(hwnd_, WM_COMMAND, wa::kCmdStop, 0);
  } else if (verb == L"next") {
    SendMessageW(hwnd_, WM_COMMAND, kIdNext, 0);
  } else if (verb == L"prev") {
    SendMessageW(hwnd_, WM_COMMAND, kIdPrevious, 0);
  } else if (verb == L"jump") {
    // Routed through the same WM_USER query a plug-in would send to jump.
    if (numbersOk && n.size() == 1) SendMessageW(hwnd_, WM_USER, static_cast<WPARAM>(n[0]), wa::kIpcJumpToPosition);
    else bad();
  } else if (verb == L"show-cover") {
    // Posted rather than sent, like command, syscommand and config, so a handler that opens a
    // modal loop does not run inside RunCommand.
    PostMessageW(hwnd_, WM_COMMAND, wa::kCmdShowCover, 0);
  } else if (verb == L"command" || verb == L"syscommand") {
    if (numbersOk && n.size() == 1)
      PostMessageW(hwnd_, verb == L"command" ? WM_COMMAND : WM_SYSCOMMAND, static_cast<WPARAM>(n[0]), 0);
    else bad();
  } else if (verb == L"config") {
    PostMessageW(hwnd_, WM_COMMAND, kIdConfig, 0);
  } else if (verb == L"move-frame") {
    auto frames = Frames();
    // Takes left, top, right, bottom and passes width and height. Example: 10 20 310 420 moves the
    // oldest frame to 10,20 with size 300 by 400.
    if (numbersOk && n.size() == 4 && !frames.empty())
      MoveWindow(frames.front(), static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2] - n[0]),
                 static_cast<int>(n[3] - n[1]), TRUE);
    else bad();
  } else if (verb == L"close-window") {
    // rest is the exact caption; every matching window gets WM_CLOSE.
    std::vector<HWND> found = OwnWindowsTitled(rest);
    Log(L"close-window " + rest + L": " + std::to_wstring(found.size()) + L" found");
    for (HWND w : found) PostMessageW(w, WM_CLOSE, 0, 0);
  } else if (verb == L"find-window") {
    Log(L"find-window " + rest + L": " + std::to_wstring(OwnWindowsTitled(rest).size()) + L" found");
  } else if (verb == L"context-menu") {
    // As a right click on the cover does; the menu runs a loop of its own, which still
    // dispatches our timers, so later commands can pick an item with "keys".
    auto frames = Frames();
    HWND picture = frames.empty() ? nullptr : PictureWindowOf(frames.front());
    Log(L"context-menu: " + std::wstring(picture ? L"sent" : L"no window"));
    // A position of -1,-1 marks a context menu asked for from the keyboard, so the window picks
    // its own place for it.
    if (picture) PostMessageW(picture, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(picture), MAKELPARAM(-1, -1));
  } else if (verb == L"keys") {
    // Posted to this thread, where an open menu or dialog of the plug-in takes them.
    std::wistringstream in(rest);
    std::wstring name;
    std::vector<UINT> keys;
    while (in >> name) keys.push_back(VirtualKey(name));
    // Any unknown name rejects the whole command before a key is posted.
    if (keys.empty() || std::find(keys.begin(), keys.end(), 0u) != keys.end()) {
      bad();
    } else {
      // Posted to the focused window of this thread, or to the host when none has the focus.
      HWND target = GetFocus() ? GetFocus() : hwnd_;
      for (UINT vk : keys) {
        const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
        // lParam holds repeat count 1 and the scan code from bit 16; key up also sets bits 30 and
        // 31, the previous state and the transition.
        PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
        PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (3u << 30));
      }
    }
  } else if (verb == L"click" || verb == L"dblclick") {
    // As the mouse does, posted to the window itself: "click TEXT" on the visible window of the
    // docked frame captioned TEXT (the Front and Back labels), "dblclick [TITLE]" on the picture
    // of the docked window or of our top-level window captioned TITLE (the full-screen view).
    auto frames = Frames();
    HWND target = nullptr;
    if (verb == L"click") {
      if (!frames.empty()) target = VisibleWindowTexted(frames.front(), rest);
    } else if (rest.empty()) {
      if (!frames.empty()) target = PictureWindowOf(frames.front());
    } else {
      std::vector<HWND> found = OwnWindowsTitled(rest);
      if (!found.empty()) {
        RECT r;
        GetClientRect(found.front(), &r);
        POINT middle{r.right / 2, r.bottom / 2};
        target = ChildWindowFromPointEx(found.front(), middle, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
      }
    }
    Log(verb + L" " + rest + (target ? L": sent" : L": no window"));
    if (target) {
      RECT r;
      GetClientRect(target, &r);
      // The click lands in the middle of the target's client area.
      const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
      PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageW(target, WM_LBUTTONUP, 0, at);
      if (verb == L"dblclick") {
        // The same order as a real double click: down, up, double-click, up.
        PostMessageW(target, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        PostMessageW(target, WM_LBUTTONUP, 0, at);
      }
    }
  } else if (verb == L"shot") {
    if (rest.empty()) {
      bad();
    } else {
      // What was asked to be drawn is drawn first.
      RedrawWindow(nullptr, nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
      for (HWND f : Frames()) RedrawWindow(f, nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
      Log(L"shot " + rest + (SaveScreen(rest) ? L": written" : L": failed"));
    }
  } else if (verb == L"state") {
    // Without a file name, the state file from the options is used; with neither, it is a bad
    // command.
    std::wstring file = rest.empty() ? options_.stateFile : rest;
    if (!file.empty()) WriteState(file);
    else bad();
  } else if (verb == L"ping") {
  } else if (verb == L"tag-changed") {
    // As the player does once its tag editor has saved a file: the wide path, to its own window.
    const PlaylistEntry* e = player_.Entry(player_.Index());
    Log(L"tag-changed " + std::wstring(e ? e->name : L"(nothing)"));
    if (e) SendMessageW(hwnd_, WM_USER, reinterpret_cast<WPARAM>(e->name.c_str()), wa::kIpcFileTagMayHaveUpdatedW);
  } else if (verb == L"press" || verb == L"drag") {
    // "press TITLE|X Y": a left click at that point of our top-level window TITLE's client
    // area; "drag TITLE|X1 Y1 X2 Y2": the button pressed at the first point, the mouse moved to
    // the second and released there. Posted to the window under the first point, as the mouse
    // does while that window holds the capture.
    const size_t bar = rest.rfind(L'|');
    std::vector<long long> xy;
    // press needs exactly 2 numbers and drag 4; anything else is a bad command.
    const bool parsed = bar != std::wstring::npos && ParseNumbers(rest.substr(bar + 1), xy) &&
                        xy.size() == (verb == L"press" ? 2u : 4u);
    std::vector<HWND> found = parsed ? OwnWindowsTitled(rest.substr(0, bar)) : std::vector<HWND>{};
    if (!parsed) {
      bad();
    } else if (found.empty()) {
      Log(verb + L" " + rest + L": no window");
    } else {
      POINT from{static_cast<LONG>(xy[0]), static_cast<LONG>(xy[1])};
      POINT to = verb == L"press" ? from : POINT{static_cast<LONG>(xy[2]), static_cast<LONG>(xy[3])};
      POINT at = from;
      HWND target = WindowAtClientPoint(found.front(), at);
      // The end point is mapped into the target's client coordinates too, even when it lies
      // outside the target.
      MapWindowPoints(found.front(), target, &to, 1);
      Log(verb + L" " + rest + L": sent to " + std::to_wstring(at.x) + L"," + std::to_wstring(at.y) + L" of a window");
      PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
      if (verb == L"drag") PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
      PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    }
  } else if (verb == L"subclass-later") {
    // Installed only once; repeating the command only logs.
    if (!laterSubclass_) {
      // The previous procedure, the plug-in's subclass if it installed one, is kept for
      // LaterSubclassProc to call.
      laterOldProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LaterSubclassProc)));
      laterSubclass_ = true;
    }
    Log(L"subclass-later: installed");
  } else if (verb == L"open-file") {
    // Answers an open-file dialog of the plug-in as a user would: the name typed, then Open.
    FileDialogSearch search;
    EnumWindows(FindFileDialog, reinterpret_cast<LPARAM>(&search));
    Log(L"open-file " + rest + (search.dialog ? L": answered" : L": no dialog"));
    if (search.dialog && !rest.empty()) {
      // The name is typed into the box, then IDOK's click is posted as the button would send it.
      SetWindowTextW(search.nameBox, rest.c_str());
      PostMessageW(search.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(search.dialog, IDOK)));
    }
  } else if (verb == L"close") {
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  } else {
    bad();
  }
}

void HostWindow::WriteState(const std::wstring& file) {
  std::wstring s;
  // One key=value line each, in a fixed order, converted to UTF-8 when written.
  auto put = [&](const std::wstring& key, const std::wstring& value) { s += key + L"=" + value + L"\n"; };
  put(L"host.version", Hex(static_cast<uint32_t>(options_.version)));
  // Loaded plug-ins add their description, init result, config count and whether quit was called.
  put(L"plugin", plugin_.Loaded() ? L"loaded" : L"not loaded: " + plugin_.Problem());
  if (plugin_.Loaded()) {
    put(L"plugin.description", FromCodePage(plugin_.Description(), CP_ACP));
    put(L"plugin.init", plugin_.Initialised() ? std::to_wstring(plugin_.InitResult()) : L"not called");
    put(L"plugin.config", std::to_wstring(plugin_.ConfigCalls()));
    put(L"plugin.quit", plugin_.QuitCalled() ? L"called" : L"not called");
  }
  put(L"plugin.answer.posted", std::to_wstring(answersPostedBack_));
  put(L"player.entries", std::to_wstring(player_.Count()));
  put(L"player.playing", player_.Playing() ? L"1" : L"0");
  put(L"player.index", std::to_wstring(player_.Index()));
  const PlaylistEntry* e = player_.Entry(player_.Index());
  put(L"player.file", e ? e->name : L"");
  put(L"player.position", std::to_wstring(player_.PositionMs()));
  put(L"player.file.open", player_.FileOpen() ? L"1" : L"0");
  auto frames = Frames();
  put(L"frames", std::to_wstring(frames.size()));
  for (size_t i = 0; i < frames.size(); ++i) {
    HWND f = frames[i];
    std::wstring k = L"frame" + std::to_wstring(i + 1) + L".";
    RECT r;
    GetWindowRect(f, &r);
    put(k + L"caption", WindowText(f));
    put(k + L"visible", IsWindowVisible(f) ? L"1" : L"0");
    put(k + L"rect", RectText(r));
    RECT st;
    // "gone" when the frame's window was destroyed and its record is no longer reachable.
    put(k + L"state", FrameStateRect(f, st) ? RectText(st) : L"gone");
    put(k + L"client", [&] {
      RECT c;
      GetClientRect(f, &c);
      return RectText(c);
    }());
    int children = 0, shown = 0;
    for (HWND c = GetWindow(f, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      ++children;
      if (IsWindowVisible(c)) ++shown;
      // In the frame's client coordinates, to compare with the client rectangle.
      RECT cr;
      GetWindowRect(c, &cr);
      // The RECT is mapped as two POINTs, its two corners.
      MapWindowPoints(nullptr, f, reinterpret_cast<POINT*>(&cr), 2);
      put(k + L"child" + std::to_wstring(children) + L".rect", RectText(cr));
      GetWindowRect(c, &cr);
      put(k + L"child" + std::to_wstring(children) + L".screen", RectText(cr));
    }
    put(k + L"children", std::to_wstring(children));
    // The captions inside the docked windows (labels, status line), not their own titles.
    TextList texts;
    // Only descendants of the docked windows are listed, not the docked windows' own captions.
    for (HWND c = GetWindow(f, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      EnumChildWindows(c, CollectTexts, reinterpret_cast<LPARAM>(&texts));
    for (size_t t = 0; t < texts.found.size(); ++t) {
      RECT tr;
      GetWindowRect(texts.found[t].first, &tr);
      std::wstring text = texts.found[t].second;
      // Line breaks become spaces so each value stays on one line of the file.
      for (wchar_t& ch : text)
        if (ch == L'\r' || ch == L'\n') ch = L' ';
      put(k + L"text" + std::to_wstring(t + 1), text);
      put(k + L"text" + std::to_wstring(t + 1) + L".screen", RectText(tr));
    }
    put(k + L"children.visible", std::to_wstring(shown));
  }
  // Written aside and moved into place, so a reader never sees half a file.
  std::wstring temp = file + L".tmp";
  FILE* out = _wfopen(temp.c_str(), L"wb");
  if (!out) {
    Log(L"cannot write " + temp);
    return;
  }
  std::string bytes = ToCodePage(s, CP_UTF8);
  // fclose's result counts too; any failure leaves the old state file in place and deletes the
  // temporary one.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok || !MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Log(L"cannot write " + file);
    DeleteFileW(temp.c_str());
  }
}

void HostWindow::FillPlaylist() {
  // Added in playlist order, so list box positions equal player indices.
  for (size_t i = 0; i < player_.Count(); ++i)
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(player_.Entry(i)->name.c_str()));
}

void HostWindow::Layout() {
  // Layout can run from WM_SIZE during CreateWindowExW, before the list box exists.
  if (!list_) return;
  RECT c;
  GetClientRect(hwnd_, &c);
  const int statusHeight = 20;
  MoveWindow(list_, 0, 0, c.right, c.bottom > statusHeight ? c.bottom - statusHeight : 0, TRUE);
  MoveWindow(status_, 4, c.bottom - statusHeight + 3, c.right - 8, statusHeight - 4, TRUE);
}

void HostWindow::Refresh() {
  // Does nothing before the status line exists.
  if (!status_) return;
  std::wstring text;
  if (player_.Count() == 0) {
    text = L"Empty playlist (give tracks on the command line)";
  } else {
    int64_t s = player_.PositionMs() / 1000;
    wchar_t clock[32];
    // Example: a position of 125000 ms shows 2:05.
    std::swprintf(clock, 32, L"%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    text = (player_.Playing() ? L"Playing " : L"Stopped at ") + std::to_wstring(player_.Index() + 1) + L"/" +
           std::to_wstring(player_.Count()) + (player_.Playing() ? L"  " + std::wstring(clock) : L"");
  }
  if (!plugin_.Loaded()) text += L"  |  " + plugin_.Problem();
  SetWindowTextW(status_, text.c_str());
  // The selection moves only when the track changes, so a selection made by the user stays between
  // refreshes.
  if (shownIndex_ != player_.Index() && player_.Count() > 0) {
    shownIndex_ = player_.Index();
    SendMessageW(list_, LB_SETCURSEL, shownIndex_, 0);
  }
}

}  // namespace standin
