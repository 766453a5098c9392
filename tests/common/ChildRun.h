// Runs a piece of work in a child process and reports how it ended and how far its resident
// memory rose above where it started: the kernel's own peak, not an estimate.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace sleevo::testing {

struct ChildResult {
  std::string outcome;      // what the work returned, or how the child ended
  long long peakGrowth = -1;  // bytes above the resident size at the start
};

namespace detail {

inline long long StatusKilobytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long long kb = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) {
      std::sscanf(line + n, "%lld", &kb);
      break;
    }
  std::fclose(f);
  return kb;
}

}  // namespace detail

// The child may use addressBytes more address space than it starts with, and a minute of
// processor time: enough for any bomb to show what it does, not enough to take the machine.
inline ChildResult RunInChild(const std::function<std::string()>& work, long long addressBytes = 3LL << 30) {
  int fds[2];
  if (pipe(fds) != 0) return {"no pipe", -1};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Peak and current resident size start equal (Linux: "5" resets the peak).
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const long long vm = detail::StatusKilobytes("VmSize:") * 1024;
    const rlimit as{rlim_t(vm + addressBytes), rlim_t(vm + addressBytes)}, cpu{60, 60};
    setrlimit(RLIMIT_AS, &as);
    setrlimit(RLIMIT_CPU, &cpu);
    const long long before = detail::StatusKilobytes("VmRSS:");
    std::string outcome;
    try {
      outcome = work();
    } catch (const std::bad_alloc&) {
      outcome = "std::bad_alloc";
    } catch (const std::exception& e) {
      outcome = std::string("exception: ") + e.what();
    }
    const long long peak = detail::StatusKilobytes("VmHWM:");
    const std::string report = std::to_string((peak - before) * 1024) + " " + outcome;
    if (write(fds[1], report.data(), report.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return {"killed by signal " + std::to_string(WTERMSIG(status)), -1};
  const size_t space = report.find(' ');
  if (space == std::string::npos) return {"no report", -1};
  return {report.substr(space + 1), std::stoll(report.substr(0, space))};
}

}  // namespace sleevo::testing
