#include "Probe.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>

namespace standin {
namespace {

// A ping waiting at least this long is written down; below it is the cost of the ping itself.
constexpr double kHeldMs = 3.0;
constexpr DWORD kPingGapMs = 2;
constexpr double kMemoryEveryMs = 1000.0;
// Counting handles one by one (below) costs thousands of calls; now and then only.
constexpr double kHandlesEveryMs = 30000.0;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Ms(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", ms);
  return buf;
}

// Wine answers the handle count with 0: then each possible handle value is asked after.
unsigned HandleCount() {
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) return handles;
  unsigned count = 0;
  for (uintptr_t h = 4; h < (1u << 16); h += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++count;
  }
  return count;
}

unsigned ThreadCount() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  unsigned count = 0;
  DWORD self = GetCurrentProcessId();
  for (BOOL ok = Thread32First(snap, &entry); ok; ok = Thread32Next(snap, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snap);
  return count;
}

// The middle pixel of the window's client area as RRGGBB, or "-" when there is none to read.
std::string MiddlePixel(HWND w) {
  if (!w || !IsWindow(w) || !IsWindowVisible(w)) return "-";
  RECT r;
  if (!GetClientRect(w, &r) || r.right <= 0 || r.bottom <= 0) return "-";
  HDC dc = GetDC(w);
  if (!dc) return "-";
  COLORREF c = GetPixel(dc, r.right / 2, r.bottom / 2);
  ReleaseDC(w, dc);
  if (c == CLR_INVALID) return "-";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

}  // namespace

bool Probe::Start(const std::wstring& file, HWND window) {
  file_ = _wfopen(file.c_str(), L"wb");
  if (!file_) return false;
  window_ = window;
  QueryPerformanceFrequency(&frequency_);
  QueryPerformanceCounter(&origin_);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WriteMemory(true);
  thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
  return thread_ != nullptr;
}

void Probe::Stop() {
  if (thread_) {
    SetEvent(stop_);
    // The thread may be waiting on a ping to this very thread: answer sent messages meanwhile.
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (stop_) {
    CloseHandle(stop_);
    stop_ = nullptr;
  }
  if (file_) {
    WriteMemory(true);
    Write("end " + Ms(Now()));
    std::fclose(file_);
    file_ = nullptr;
  }
}

double Probe::Now() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - origin_.QuadPart) * 1000.0 / static_cast<double>(frequency_.QuadPart);
}

void Probe::Write(const std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void Probe::WriteMemory(bool countHandles) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  Write("mem " + Ms(Now()) + " " + std::to_string(static_cast<uint64_t>(counters.WorkingSetSize)) + " " +
        std::to_string(counters.PagefileUsage) + " " + (countHandles ? std::to_string(HandleCount()) : "-") + " " +
        std::to_string(ThreadCount()));
}

void Probe::Note(const std::string& text) {
  if (file_) Write("note " + Ms(Now()) + " " + text);
}

void Probe::TrackStarted(size_t index, const std::wstring& name) {
  if (file_) Write("start " + Ms(Now()) + " " + std::to_string(index) + " " + Utf8(name));
}

DWORD WINAPI Probe::ThreadMain(void* self) {
  static_cast<Probe*>(self)->Run();
  return 0;
}

void Probe::Run() {
  std::string shown;
  double lastMemory = Now(), lastHandles = lastMemory;
  while (WaitForSingleObject(stop_, kPingGapMs) == WAIT_TIMEOUT) {
    double sent = Now();
    DWORD_PTR result = 0;
    // A window thread held up longer than this is a hang the log should show as one.
    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
    double waited = Now() - sent;
    if (waited >= kHeldMs) Write("held " + Ms(sent) + " " + Ms(waited));
    std::string pixel = MiddlePixel(picture_.load());
    if (pixel != shown) {
      shown = pixel;
      Write("colour " + Ms(Now()) + " " + pixel);
    }
    if (Now() - lastMemory >= kMemoryEveryMs) {
      lastMemory = Now();
      const bool handles = lastMemory - lastHandles >= kHandlesEveryMs;
      if (handles) lastHandles = lastMemory;
      WriteMemory(handles);
    }
  }
}

}  // namespace standin
