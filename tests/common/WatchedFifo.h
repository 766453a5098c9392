// A FIFO for tests of code that must never open one. A watcher notices any open for reading (only
// then can a writer's non-blocking open succeed) and closes its own side at once, so that code
// which did open the FIFO reads an empty file instead of waiting for ever.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace sleevo::testing {

class WatchedFifo {
public:
  explicit WatchedFifo(std::string path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_);
    watcher_ = std::thread([this] {
      while (!stop_.load()) {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          opened_.store(true);
          close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~WatchedFifo() {
    stop_.store(true);
    watcher_.join();
  }
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;

  const std::string& path() const { return path_; }
  // Someone had the FIFO open for reading at some point.
  bool Opened() const { return opened_.load(); }

private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread watcher_;
};

}  // namespace sleevo::testing
