/*
 * Reads the calling thread's CPU time through the POSIX thread CPU clock.
 */
#include <time.h>

#include "support/CpuClock.h"

namespace sleevo {

double ThreadCpuSeconds() {
  timespec t{};
  // A failed read gives 0 instead of an error.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace sleevo
