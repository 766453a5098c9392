/*
 * Reads the calling thread's CPU time from GetThreadTimes and adds its kernel and user parts.
 */
#include <windows.h>

#include "support/CpuClock.h"

namespace sleevo {

double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  // Joins the two 32-bit halves of a FILETIME into one 64-bit count.
  auto ticks = [](const FILETIME& f) { return (unsigned long long)f.dwHighDateTime << 32 | f.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) / 1e7;  // 100-nanosecond units
}

}  // namespace sleevo
