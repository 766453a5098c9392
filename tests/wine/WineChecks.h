// What the toolkit programs under Wine share: checks that print and count, and a control's window.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/Control.h"

namespace winechecks {

inline int failures = 0;

inline void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

inline HWND H(const sleevo::TControl& c) { return static_cast<HWND>(c.Handle()); }

inline std::string Text(HWND h) {
  char buf[256] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

}  // namespace winechecks
