/*
 * Tests ReplaceHeadThroughCopy, which swaps a track's leading bytes by writing a copy and putting
 * it in the track's place, along with the system file layer beneath it. FullDiskLayer and
 * PartialExchangeLayer sit over the system layer and inject failures. The first throws once writes
 * pass a byte budget. The second fakes partial exchanges and refused moves. Each test builds files
 * in a TempDir and runs the rewrite against one layer. It then checks the track's bytes, its mode
 * or link, and which side files remain, found by listing names that start with the track's name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "TestUtil.h"
#include "support/FileLayer.h"

using sleevo::testing::ReadFile;
using sleevo::testing::TempDir;

namespace {

// Passes everything to the system layer but fails writes once a byte budget is spent, as a
// full disk does, and counts what it wrote.
class FullDiskLayer : public sleevo::TFileLayer {
public:
  // The budget is fixed for the layer's life and shared by every handle it opens, so writes
  // through several handles draw from one total.
  explicit FullDiskLayer(int64_t budget) : budget_(budget) {}
  // Counts the bytes of writes that got through. A refused write adds nothing, because the check
  // runs before the count and the inner write.
  int64_t written = 0;

  // Wraps one system handle. Only WriteAt differs from the inner handle, and it keeps a reference
  // to its layer, so the layer must outlive every handle it returns.
  class Handle : public sleevo::TFileHandle {
  public:
    Handle(std::unique_ptr<sleevo::TFileHandle> inner, FullDiskLayer& owner) : inner_(std::move(inner)), owner_(owner) {}
    int64_t Size() override { return inner_->Size(); }
    void ReadAt(int64_t o, void* b, size_t n) override { inner_->ReadAt(o, b, n); }
    void WriteAt(int64_t o, const void* b, size_t n) override {
      // A write that would go past the budget is refused whole, but one that lands exactly on it
      // passes. With a budget of 100 and nothing written yet, a 4096-byte write throws at once,
      // and the file receives none of it.
      if (owner_.written + int64_t(n) > owner_.budget_) throw sleevo::EInOutError("No space left on device");
      owner_.written += int64_t(n);
      inner_->WriteAt(o, b, n);
    }
    void SetSize(int64_t s) override { inner_->SetSize(s); }
    void Sync() override { inner_->Sync(); }

  private:
    std::unique_ptr<sleevo::TFileHandle> inner_;
    FullDiskLayer& owner_;
  };

  // A failed system open stays null and keeps the system's reason in r. Only a real handle gets
  // wrapped, so failures look the same as on the system layer.
  std::unique_ptr<sleevo::TFileHandle> OpenExclusive(const std::string& p, bool w, std::string& r) override {
    auto h = sys().OpenExclusive(p, w, r);
    return h ? std::make_unique<Handle>(std::move(h), *this) : nullptr;
  }
  std::unique_ptr<sleevo::TFileHandle> CreateNew(const std::string& p, std::string& r) override {
    auto h = sys().CreateNew(p, r);
    return h ? std::make_unique<Handle>(std::move(h), *this) : nullptr;
  }
  // Replace, Remove and ListPrefixed go straight to the system layer and are never budgeted.
  bool Replace(const std::string& s, const std::string& t, std::string& r) override { return sys().Replace(s, t, r); }
  bool Remove(const std::string& p) override { return sys().Remove(p); }
  std::vector<std::string> ListPrefixed(const std::string& d, const std::string& p) override {
    return sys().ListPrefixed(d, p);
  }

private:
  static sleevo::TFileLayer& sys() { return sleevo::SystemFileLayer(); }
  int64_t budget_;
};

// Builds n bytes of a pattern that changes from byte to byte. A copy that drops, repeats or shifts
// data then fails the whole-string comparison.
std::string Audio(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + 7) % 251);
  return s;
}

TEST(ReplaceHeadThroughCopy, ReplacesTheHeadAndKeepsTheRestAndTheMode) {
  TempDir dir;
  // A 7-byte head before 9 MiB of audio is replaced by a 32768-byte head. The track grows, so
  // every audio byte must move.
  const std::string audio = Audio(9 << 20);
  const auto track = dir.write("song.mp3", "OLDHEAD" + audio);
  // The odd mode shows whether the copy inherits the track's permissions instead of the defaults a
  // new file gets.
  chmod(track.c_str(), 0640);
  const std::string head(32768, 'H');
  sleevo::ReplaceHeadThroughCopy(sleevo::SystemFileLayer(), track, 7, head);
  EXPECT_TRUE(ReadFile(track) == head + audio);
  struct stat st;
  ASSERT_EQ(stat(track.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No side file named after the track may remain once the rewrite succeeds.
  EXPECT_TRUE(sleevo::SystemFileLayer().ListPrefixed(dir.path(), "song.mp3.").empty());
}

TEST(ReplaceHeadThroughCopy, AFailingWriteLeavesTheTrackAndNoCopy) {
  // Each budget is smaller than the 4096-byte head plus 8 MiB of audio, so the copy can never
  // finish. The three sizes let the failure come at different points.
  for (const int64_t budget : {int64_t(0), int64_t(100), int64_t(5 << 20)}) {
    TempDir dir;
    const std::string original = "OLDHEAD" + Audio(8 << 20);
    const auto track = dir.write("song.mp3", original);
    FullDiskLayer layer(budget);
    try {
      sleevo::ReplaceHeadThroughCopy(layer, track, 7, std::string(4096, 'H'));
      FAIL() << "no error with a budget of " << budget;
    } catch (const sleevo::EInOutError& e) {
      EXPECT_STREQ(e.what(), "No space left on device");
    }
    // Whenever the write fails, the track keeps its original bytes and no copy is left behind.
    EXPECT_TRUE(ReadFile(track) == original) << budget;
    EXPECT_TRUE(layer.ListPrefixed(dir.path(), "song.mp3.").empty()) << budget;
  }
}

TEST(ReplaceHeadThroughCopy, CleansCopiesAnInterruptedRewriteLeftAndOnlyThose) {
  TempDir dir;
  const auto track = dir.write("song.mp3", "HEADaudio");
  // This is the only leftover that matches the track's name and the copy marker, so it is the only
  // one the rewrite may delete.
  dir.write(std::string("song.mp3") + std::string(sleevo::kRewriteCopyMarker) + "abc", "stale");
  // The marker follows another track's name here, and the next file has only the track's name as a
  // prefix. Neither belongs to this rewrite, and both must survive.
  dir.write("other.mp3.sleevo-tmp-abc", "another track's");
  dir.write("song.mp3.bak", "user's own file");
  sleevo::ReplaceHeadThroughCopy(sleevo::SystemFileLayer(), track, 4, "NEWHEAD");
  EXPECT_EQ(ReadFile(track), "NEWHEADaudio");
  EXPECT_TRUE(sleevo::SystemFileLayer().ListPrefixed(dir.path(), "song.mp3.sleevo").empty());
  EXPECT_TRUE(sleevo::FileExists(dir.file("other.mp3.sleevo-tmp-abc")));
  EXPECT_TRUE(sleevo::FileExists(dir.file("song.mp3.bak")));
}

// A write-open of a read-only file fails with the system's reason, while a read-only open of the
// same file succeeds. Opening a missing file passes its reason through, and ReplaceHeadThroughCopy
// adds the path to that reason.
TEST(FileLayer, RefusesReadOnlyAndMissingTracksWithTheSystemsReason) {
  TempDir dir;
  const auto track = dir.write("song.mp3", "x");
  chmod(track.c_str(), 0444);
  std::string reason;
  EXPECT_EQ(sleevo::SystemFileLayer().OpenExclusive(track, true, reason), nullptr);
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_NE(sleevo::SystemFileLayer().OpenExclusive(track, false, reason), nullptr);
  EXPECT_EQ(sleevo::SystemFileLayer().OpenExclusive(dir.file("missing.mp3"), true, reason), nullptr);
  EXPECT_EQ(reason, "No such file or directory");
  try {
    sleevo::ReplaceHeadThroughCopy(sleevo::SystemFileLayer(), dir.file("missing.mp3"), 0, "H");
    FAIL();
  } catch (const sleevo::EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.file("missing.mp3") + "\". No such file or directory");
  }
}

// An exclusive open fails while another handle to the file is alive. Releasing the first handle
// frees the file for the next open.
TEST(FileLayer, ASecondExclusiveOpenIsRefused) {
  TempDir dir;
  const auto track = dir.write("song.mp3", "x");
  std::string reason;
  auto first = sleevo::SystemFileLayer().OpenExclusive(track, true, reason);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(sleevo::SystemFileLayer().OpenExclusive(track, true, reason), nullptr);
  first.reset();
  EXPECT_NE(sleevo::SystemFileLayer().OpenExclusive(track, true, reason), nullptr);
}

}  // namespace

// An exchange that fails part-way as Windows' ReplaceFileW can, and renames that may fail: the
// track's name ends up with the old or the new file, and the copy goes only when the track's
// data is safe under that name.
class PartialExchangeLayer : public FullDiskLayer {
public:
  // The budget is the largest int64_t, so writes never fail here. Only the exchange outcome and
  // the move count shape each case.
  PartialExchangeLayer(sleevo::TExchange outcome, int movesThatWork)
      : FullDiskLayer(INT64_MAX), outcome_(outcome), movesThatWork_(movesThatWork) {}
  std::vector<std::string> moves;

  // Stands in for the exchange of copy and track. TargetAtBackup leaves the old track under the
  // backup name, TargetGone deletes it, and TargetKept leaves it alone. Each outcome is returned
  // with the reason "injected".
  sleevo::TExchange Exchange(const std::string&, const std::string& target, const std::string& backup,
                             std::string& reason) override {
    reason = "injected";
    if (outcome_ == sleevo::TExchange::TargetAtBackup) std::rename(target.c_str(), backup.c_str());
    if (outcome_ == sleevo::TExchange::TargetGone) std::remove(target.c_str());
    return outcome_;
  }
  // Records each move's source name, then refuses once movesThatWork successes are used up.
  // Because the count is decremented after the test, a starting value of 1 lets the first move
  // through and refuses the second. A move that is allowed becomes a system Replace.
  bool Move(const std::string& from, const std::string& to, std::string& reason) override {
    moves.push_back(sleevo::ExtractFileName(from));
    if (movesThatWork_-- <= 0) {
      reason = "refused";
      return false;
    }
    return Replace(from, to, reason);
  }

private:
  sleevo::TExchange outcome_;
  int movesThatWork_;
};

// Each case fixes what the exchange leaves and how many moves succeed. It then states where the
// track's name must end up (old data, new data, or no file) and whether the copy or backup must be
// kept for the user.
TEST(ReplaceHeadThroughCopy, PartialExchangeFailuresKeepAWholeTrack) {
  using sleevo::TExchange;
  enum Result { kOld, kNew, kNowhere };
  struct Case {
    TExchange outcome;
    int movesThatWork;
    Result track;
    bool copyKept, backupKept;
  } cases[] = {
      {TExchange::TargetKept, 2, kOld, false, false},
      {TExchange::TargetAtBackup, 2, kNew, false, false},     // the copy takes the free name
      {TExchange::TargetAtBackup, 0, kNowhere, true, true},   // neither can: both kept for the user
      {TExchange::TargetGone, 1, kNew, false, false},
      {TExchange::TargetGone, 0, kNowhere, true, false},      // the copy is the only new track
  };
  // The old file goes back when the copy cannot take the name: a layer whose first move fails.
  struct SecondMoveOnly : PartialExchangeLayer {
    using PartialExchangeLayer::PartialExchangeLayer;
    // Refuses the first move, but still records its name, so moves is no longer empty. Every later
    // move goes to the counting Move.
    bool Move(const std::string& from, const std::string& to, std::string& reason) override {
      if (moves.empty()) {
        moves.push_back(sleevo::ExtractFileName(from));
        reason = "refused";
        return false;
      }
      return PartialExchangeLayer::Move(from, to, reason);
    }
  };
  // The loop runs one step past the table. That last step is the restore case, which needs the
  // SecondMoveOnly layer.
  for (int i = 0; i <= static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(i);
    const bool restore = i == static_cast<int>(std::size(cases));
    // The restore case uses TargetAtBackup with one move allowed. The copy's move into the track's
    // name is refused. The next move then succeeds and brings the backup back, so the old track
    // returns.
    const Case c = restore ? Case{TExchange::TargetAtBackup, 1, kOld, false, false} : cases[i];
    TempDir dir;
    // The new track is the 3-byte "NEW" followed by the original minus its 7-byte head.
    const std::string original = "OLDHEAD" + Audio(100000), fresh = "NEW" + original.substr(7);
    const auto track = dir.write("song.mp3", original);
    std::unique_ptr<PartialExchangeLayer> layer =
        restore ? std::make_unique<SecondMoveOnly>(c.outcome, c.movesThatWork)
                : std::make_unique<PartialExchangeLayer>(c.outcome, c.movesThatWork);
    std::string error;
    try {
      sleevo::ReplaceHeadThroughCopy(*layer, track, 7, "NEW");
    } catch (const sleevo::EInOutError& e) {
      error = e.what();
    }
    // Any outcome that does not end in the new track must raise an error, including the one where
    // the old track is kept.
    EXPECT_EQ(error.empty(), c.track == kNew) << error;
    if (c.track == kNowhere) EXPECT_FALSE(sleevo::FileExists(track));
    else EXPECT_TRUE(ReadFile(track) == (c.track == kOld ? original : fresh));
    // Leftovers are counted by the track's name plus each marker. Each kept file must hold whole
    // data, and the error must name it.
    const auto copies = layer->ListPrefixed(dir.path(), std::string("song.mp3") + std::string(sleevo::kRewriteCopyMarker));
    const auto backups = layer->ListPrefixed(dir.path(), std::string("song.mp3") + std::string(sleevo::kRewriteBackupMarker));
    ASSERT_EQ(copies.size(), c.copyKept ? 1u : 0u);
    ASSERT_EQ(backups.size(), c.backupKept ? 1u : 0u);
    if (c.copyKept) {
      EXPECT_TRUE(ReadFile(dir.file(copies[0])) == fresh);
      EXPECT_NE(error.find(copies[0]), std::string::npos) << error;  // the user is told where it is
    }
    if (c.backupKept) {
      EXPECT_TRUE(ReadFile(dir.file(backups[0])) == original);
      EXPECT_NE(error.find(backups[0]), std::string::npos) << error;
    }
  }
}

// The track is reached through a relative symlink. The rewrite must change the file the link leads
// to and leave the link itself in place.
TEST(ReplaceHeadThroughCopy, ATrackReachedThroughALinkIsReplacedWhereItLies) {
  TempDir dir;
  ASSERT_TRUE(sleevo::ForceDirectories(dir.file("music")));
  const auto real = dir.write("music/song.mp3", "OLDHEADaudio");
  const auto link = dir.file("song.mp3");
  ASSERT_EQ(symlink("music/song.mp3", link.c_str()), 0);
  sleevo::ReplaceHeadThroughCopy(sleevo::SystemFileLayer(), link, 7, "NEW");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "music/song.mp3");
  EXPECT_EQ(ReadFile(real), "NEWaudio");
  // Neither the link's folder nor the real file's folder may hold leftovers.
  EXPECT_TRUE(sleevo::SystemFileLayer().ListPrefixed(dir.path(), "song.mp3.").empty());
  EXPECT_TRUE(sleevo::SystemFileLayer().ListPrefixed(dir.file("music"), "song.mp3.").empty());
}
