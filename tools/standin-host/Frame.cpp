/*
 * Creates the frame windows that the embed function hands to plug-ins and keeps each frame's
 * screen rectangle written back into the plug-in's state record. EmbedWindow reads the rectangle
 * at wa::kEmbedRectOffset of the record, falls back to kDefaultFrameRect when it is empty or
 * inverted, creates a hidden owned tool window whose creation parameter is the frame's FrameData,
 * and writes the placed rectangle back. FrameProc finds that FrameData through GWLP_USERDATA,
 * rewrites the record on each move or resize, stretches docked children over the client area and
 * clears the record pointer on WM_NCDESTROY, after which Frames and FrameStateRect no longer
 * report the frame. SetFrameContext has to run before EmbedWindow for frames to get an owner and a
 * log.
 */
#include "Frame.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "support/wa_ipc.h"

namespace standin {
namespace {

const wchar_t kFrameClass[] = L"StandinEmbedFrame";

// Kept in frames for the whole run, so the window's pointer to it stays valid; on destruction its
// fields are cleared rather than the entry removed.
struct FrameData {
  HWND hwnd = nullptr;
  unsigned char* state = nullptr;  // the plug-in's record; cleared when the frame goes away
};

FrameContext context;
// Owns every FrameData; each frame window holds only a raw pointer to its entry through
// GWLP_USERDATA.
std::vector<std::unique_ptr<FrameData>> frames;

void Log(const std::wstring& line) {
  if (context.log) context.log(line);
}

std::wstring RectText(const RECT& r) {
  return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right) + L" " +
         std::to_wstring(r.bottom);
}

// Four 32-bit ints, left, top, right, bottom, at a fixed offset of the record; memcpy reads them
// without assuming alignment.
RECT ReadRect(const unsigned char* state) {
  int32_t v[4];
  std::memcpy(v, state + wa::kEmbedRectOffset, sizeof v);
  return RECT{v[0], v[1], v[2], v[3]};
}

void WriteRect(unsigned char* state, const RECT& r) {
  // RECT fields are LONG and are narrowed to the record's 32-bit ints.
  int32_t v[4] = {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                  static_cast<int32_t>(r.bottom)};
  std::memcpy(state + wa::kEmbedRectOffset, v, sizeof v);
}

FrameData* DataOf(HWND hwnd) { return reinterpret_cast<FrameData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// The docked windows fill the frame's client area.
void FitChildren(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    MoveWindow(child, 0, 0, client.right, client.bottom, TRUE);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null for messages before WM_NCCREATE stores the pointer; those fall through to DefWindowProc.
  FrameData* data = DataOf(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      auto* created = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      // Skipped while minimized, so the record keeps the last restored place rather than the
      // minimized position.
      if (data && data->state && !IsIconic(hwnd)) {
        RECT r;
        GetWindowRect(hwnd, &r);
        WriteRect(data->state, r);
      }
      // Seen here rather than in WM_SHOWWINDOW, which SetWindowPos does not send.
      UINT flags = reinterpret_cast<const WINDOWPOS*>(lp)->flags;
      if (flags & SWP_SHOWWINDOW) {
        FitChildren(hwnd);
        Log(L"frame shown");
      }
      if (flags & SWP_HIDEWINDOW) Log(L"frame hidden");
      break;  // DefWindowProc turns it into WM_MOVE and WM_SIZE
    }
    case WM_SIZE:
      // Resizes children on every size change, including those WM_WINDOWPOSCHANGED turns into
      // WM_SIZE.
      FitChildren(hwnd);
      return 0;
    case WM_SETTEXT:
      Log(std::wstring(L"frame caption: ") + (lp ? reinterpret_cast<const wchar_t*>(lp) : L""));
      break;
    case WM_CLOSE:
      // The docked window belongs to the plug-in: closing the frame only hides it.
      ShowWindow(hwnd, SW_HIDE);
      return 0;
    case WM_NCDESTROY:
      if (data) {
        // The record belongs to the plug-in and may be freed after this; clearing it stops
        // WriteRect and FrameStateRect from touching it.
        data->state = nullptr;
        data->hwnd = nullptr;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterFrameClass() {
  // The class is registered once per process, on the first embed call.
  static bool done = false;
  if (done) return;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = kFrameClass;
  RegisterClassW(&wc);
  done = true;
}

}  // namespace

void SetFrameContext(FrameContext c) { context = std::move(c); }

extern "C" HWND __cdecl EmbedWindow(void* state) {
  if (!state) {
    Log(L"embed: no state record");
    return nullptr;
  }
  RegisterFrameClass();
  auto data = std::make_unique<FrameData>();
  data->state = static_cast<unsigned char*>(state);
  RECT r = ReadRect(data->state);
  // Example: a zeroed record gives 0 0 0 0, width 0, so the frame goes to 0,230 with size 280 by
  // 400.
  if (r.right <= r.left || r.bottom <= r.top) r = kDefaultFrameRect;
  // Created hidden: the plug-in shows the frame when it wants it seen.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kFrameClass, L"",
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, r.left,
                              r.top, r.right - r.left, r.bottom - r.top, context.owner, nullptr,
                              GetModuleHandleW(nullptr), data.get());
  if (!hwnd) {
    Log(L"embed: creating the frame failed (error " + std::to_wstring(GetLastError()) + L")");
    return nullptr;
  }
  data->hwnd = hwnd;
  RECT placed;
  // The system may adjust the requested place, so the rectangle written back is read from the
  // window itself.
  GetWindowRect(hwnd, &placed);
  WriteRect(data->state, placed);
  frames.push_back(std::move(data));
  Log(L"embed: frame at " + RectText(placed));
  return hwnd;
}

std::vector<HWND> Frames() {
  std::vector<HWND> out;
  for (const auto& f : frames)
    if (f->hwnd) out.push_back(f->hwnd);
  return out;
}

bool FrameStateRect(HWND frame, RECT& out) {
  for (const auto& f : frames) {
    // A null state means the frame's window was destroyed and its record is no longer reachable.
    if (f->hwnd == frame && f->state) {
      out = ReadRect(f->state);
      return true;
    }
  }
  return false;
}

}  // namespace standin
