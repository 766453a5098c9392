#include "PeakMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sleevo::testing {

namespace {

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// Linux lowers the high-water mark that getrusage reports to the present size on "5". Free
// memory the allocator still holds goes back first: reused, it would not show as growth.
void ResetPeak() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

size_t PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return size_t(usage.ru_maxrss) * 1024;
}

}  // namespace

size_t PeakMemoryGrowth(const std::function<void()>& fn) {
  ResetPeak();
  const size_t before = ResidentBytes();
  fn();
  const size_t peak = PeakBytes();
  return peak > before ? peak - before : 0;
}

}  // namespace sleevo::testing
