/*
 * Keeps the playlist, the current index and a clock that stands in for playback. Play opens the
 * entry's file, stamps the start time and resets the offset. PositionMs adds the time elapsed
 * since that stamp to the offset, and Jump restarts the stamp from a new offset. Next and Previous
 * wrap the index and go through Select, which restarts playback only when something was already
 * playing.
 */
#include "Player.h"

namespace standin {

int64_t Player::PositionMs() const {
  if (!playing_) return 0;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
  // For example, after Jump(5000), 1200 ms later this returns 6200.
  return offsetMs_ + elapsed.count();
}

void Player::Play() {
  if (entries_.empty()) return;
  OpenFile();
  playing_ = true;
  started_ = Clock::now();
  offsetMs_ = 0;
  // The callback runs after the state is updated, so it sees Playing() as true and the new index.
  if (onStart) onStart(entries_[index_]);
}

bool Player::PlayIndex(size_t index) {
  if (index >= entries_.size()) return false;
  index_ = index;
  Play();
  return true;
}

void Player::Stop() {
  CloseFile();
  playing_ = false;
  offsetMs_ = 0;
}

void Player::Select(size_t index) {
  index_ = index;
  if (playing_) Play();
}

void Player::Next() {
  // With 3 entries, index 2 wraps to 0; Previous from 0 gives (0 + 3 - 1) % 3 = 2.
  if (!entries_.empty()) Select((index_ + 1) % entries_.size());
}

void Player::Previous() {
  if (!entries_.empty()) Select((index_ + entries_.size() - 1) % entries_.size());
}

void Player::Jump(int64_t ms) {
  if (!playing_) return;
  started_ = Clock::now();
  offsetMs_ = ms < 0 ? 0 : ms;
}

}  // namespace standin

namespace standin {

void Player::OpenFile() {
  CloseFile();
  // If the open fails, file_ stays INVALID_HANDLE_VALUE and FileOpen() reports false.
  file_ = CreateFileW(entries_[index_].name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
}

void Player::CloseFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

}  // namespace standin
