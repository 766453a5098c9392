// Frame windows that the host lends to plug-ins: the embed function creates one per call, places
// it from the rectangle in the plug-in's state record and keeps that rectangle current.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace standin {

// Where frames report what happens to them, and which window owns them.
struct FrameContext {
  HWND owner = nullptr;
  std::function<void(const std::wstring&)> log;
};

void SetFrameContext(FrameContext context);

// Handed to plug-ins as the address answering the embed query: C calling convention, one
// argument (the plug-in's state record), returns the new frame.
extern "C" HWND __cdecl EmbedWindow(void* state);

// The frames made so far, oldest first.
std::vector<HWND> Frames();

// The rectangle stored in a frame's state record (left, top, right, bottom); false once the
// record is no longer reachable.
bool FrameStateRect(HWND frame, RECT& out);

// Size of a frame whose state record holds no usable rectangle, and where it goes then.
inline constexpr RECT kDefaultFrameRect = {0, 230, 280, 630};

}  // namespace standin
