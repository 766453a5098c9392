// A service's request limit ("at most N requests in any window of W"), kept for the whole
// process: every grabber object and thread asking that service takes its turn from one gate.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class TRateGate {
public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  TRateGate(int requests, std::chrono::milliseconds window);

  // Books the next departure at or after now and returns its time. Turns are handed out in
  // order, so that concurrent callers are spaced as the service asks; a turn booked and not used
  // is lost, which only ever asks the service less.
  TimePoint Book(TimePoint now);

  // Waits for a booked turn through the gate's clock and sleep. Raises EHttpCancelled when
  // cancelled() turns true meanwhile, and the refusal of HoldOff when the service asked for a
  // pause that has not ended.
  void Wait(const std::function<bool()>& cancelled);

  // After a refusal that named when to come back: until then no turn is given (Wait raises
  // EGrabberError with reason), so that the service is not asked again while it said no.
  void HoldOff(TimePoint until, std::string reason);
  // The pause's end, when one runs at now.
  bool HeldOff(TimePoint now, TimePoint* until = nullptr, std::string* reason = nullptr) const;

  // Tests put a fake clock here: Now gives the time, Sleep lets it pass.
  std::function<TimePoint()> Now = [] { return Clock::now(); };
  std::function<void(Clock::duration)> Sleep;
  // Forgets every booked turn and pause (tests, between cases).
  void Reset();

  int Requests() const { return requests_; }
  std::chrono::milliseconds Window() const { return window_; }

private:
  const int requests_;
  const std::chrono::milliseconds window_;
  mutable std::mutex lock_;
  std::deque<TimePoint> booked_;  // the last requests_ departures, in order
  TimePoint heldUntil_{};
  std::string heldReason_;
};

// The delay a Retry-After header asks for: delta-seconds, bounded by maxDelay; an absent or
// unreadable value (an HTTP date included) gives fallback.
std::chrono::seconds RetryAfterDelay(const std::string& value, std::chrono::seconds fallback,
                                     std::chrono::seconds maxDelay);
