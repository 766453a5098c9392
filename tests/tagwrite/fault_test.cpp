// A writer killed at random moments while the tag of a large track grows: the track's name must
// always hold the whole old or the whole new file, and what an interrupted run leaves behind is
// only a copy that the next rewrite of the track removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "TagWriteUtil.h"

using namespace sleevo;
using sleevo::testing::ReadFile;
using sleevo::testing::TempDir;

namespace {

constexpr char kTrack[] = "t.mp3";

// Runs the attach in a child process; returns it (not waited for).
pid_t StartWriter(const std::string& track, const std::string& picture) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      tagwrite::AttachPicture(track, picture);
      _exit(0);
    } catch (...) {
      _exit(2);
    }
  }
  return pid;
}

TEST(TagWriteFaults, KilledWriterNeverLeavesAHalfTrack) {
  TempDir dir;
  const std::string old = tagbytes::Tag(3, tagbytes::Frame23("TALB", tagbytes::Text(0, "Album")) +
                                               std::string(1000, '\0')) +
                          tagwrite::Audio(24 << 20);
  const std::string picture = tagwrite::Picture(200000);

  // The file an uninterrupted run makes, and how long that run takes.
  const std::string track = dir.write(kTrack, old);
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(StartWriter(track, picture), &status, 0);
  const auto fullRun = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string fresh = ReadFile(track);
  ASSERT_GT(fresh.size(), old.size());

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int64_t> delay(0, fullRun.count() * 6 / 5);
  int sawOld = 0, sawNew = 0, withCopy = 0;
  const std::string prefix = std::string(kTrack) + std::string(kRewriteCopyMarker);
  dir.write(kTrack, old);
  for (int trial = 0; trial < 200; ++trial) {
    const pid_t pid = StartWriter(track, picture);
    usleep(static_cast<useconds_t>(delay(rng)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);

    const std::string now = ReadFile(track);
    if (now == old) ++sawOld;
    else if (now == fresh) ++sawNew;
    else FAIL() << "trial " << trial << ": the track is neither the old nor the new file";
    for (const auto& name : SystemFileLayer().ListPrefixed(dir.path(), "")) {
      if (name == kTrack || name == "." || name == "..") continue;
      ASSERT_EQ(name.rfind(prefix, 0), 0u) << "trial " << trial << " left " << name;
      ++withCopy;
      break;
    }
    if (now == fresh) dir.write(kTrack, old);
  }
  std::printf("killed 200 writers: %d left the old track, %d the new one; after %d a copy lay beside it\n",
              sawOld, sawNew, withCopy);
  // Both outcomes must have occurred, or the kills did not fall inside the rewrite.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  EXPECT_GT(withCopy, 0);

  // The next rewrite removes whatever copies interrupted runs left.
  waitpid(StartWriter(track, picture), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(track), fresh);
  EXPECT_EQ(SystemFileLayer().ListPrefixed(dir.path(), prefix).size(), 0u);
}

}  // namespace
