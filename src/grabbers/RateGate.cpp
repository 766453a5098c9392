/*
 * Spaces a service's requests through a sliding window. Book reserves departure times under the
 * mutex and keeps only the latest requests_ of them. Wait first checks any pause, then books a
 * turn and sleeps towards it in short steps through the replaceable Now and Sleep. HoldOff records
 * a pause that Wait and HeldOff respect, and RetryAfterDelay turns a Retry-After value into that
 * pause's length.
 */
#include "grabbers/RateGate.h"

#include <thread>

#include "grabbers/DownloadCoverInterface.h"

// Clamping to at least 1 means the window test in Book always has a front turn to compare against
// once the deque is full.
TRateGate::TRateGate(int requests, std::chrono::milliseconds window)
    : requests_(requests < 1 ? 1 : requests), window_(window) {
  Sleep = [](Clock::duration d) { std::this_thread::sleep_for(d); };
}

TRateGate::TimePoint TRateGate::Book(TimePoint now) {
  std::lock_guard<std::mutex> lock(lock_);
  TimePoint turn = now;
  // The window that ends at the new departure may hold requests_ - 1 others at most.
  if (int(booked_.size()) >= requests_ && booked_.front() + window_ > turn) turn = booked_.front() + window_;
  // This keeps turns in booking order, so no turn ever comes before one handed out earlier.
  if (!booked_.empty() && booked_.back() > turn) turn = booked_.back();
  booked_.push_back(turn);
  while (int(booked_.size()) > requests_) booked_.pop_front();
  return turn;
}

void TRateGate::Wait(const std::function<bool()>& cancelled) {
  TimePoint until;
  std::string reason;
  if (HeldOff(Now(), &until, &reason)) throw EGrabberError(reason);
  const TimePoint turn = Book(Now());
  // Short steps, so that a cancel (the player closing) ends the wait within a fraction of a second.
  constexpr auto kStep = std::chrono::milliseconds(20);
  for (TimePoint now = Now(); now < turn; now = Now()) {
    if (cancelled && cancelled()) throw EHttpCancelled("THttpClient: request cancelled");
    Sleep(std::min<Clock::duration>(turn - now, kStep));
  }
  if (cancelled && cancelled()) throw EHttpCancelled("THttpClient: request cancelled");
}

void TRateGate::HoldOff(TimePoint until, std::string reason) {
  std::lock_guard<std::mutex> lock(lock_);
  if (until > heldUntil_) heldUntil_ = until;
  heldReason_ = std::move(reason);
}

bool TRateGate::HeldOff(TimePoint now, TimePoint* until, std::string* reason) const {
  std::lock_guard<std::mutex> lock(lock_);
  if (heldUntil_ <= now || heldReason_.empty()) return false;
  if (until) *until = heldUntil_;
  if (reason) *reason = heldReason_;
  return true;
}

void TRateGate::Reset() {
  std::lock_guard<std::mutex> lock(lock_);
  booked_.clear();
  heldUntil_ = TimePoint{};
  heldReason_.clear();
}

std::chrono::seconds RetryAfterDelay(const std::string& value, std::chrono::seconds fallback,
                                     std::chrono::seconds maxDelay) {
  // Allowing at most nine digits keeps stol well within range. Any other form, including an HTTP
  // date, falls back, and the fallback is capped too.
  if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
    return std::min(fallback, maxDelay);
  return std::min(std::chrono::seconds(std::stol(value)), maxDelay);
}
