// The file operations of a track rewrite, behind an interface so that tests can make a write
// fail (a full disk) or count the bytes written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/sysutils.h"

namespace sleevo {

class TFileHandle {
public:
  virtual ~TFileHandle() = default;
  virtual int64_t Size() = 0;
  // Short reads and failed writes raise EInOutError with the system's reason.
  virtual void ReadAt(int64_t offset, void* buffer, size_t count) = 0;
  virtual void WriteAt(int64_t offset, const void* buffer, size_t count) = 0;
  virtual void SetSize(int64_t size) = 0;
  // Forces what was written onto the disk.
  virtual void Sync() = 0;
  // Lets the system start writing a range to the disk now, so that a later Sync has less to
  // wait for. A hint: it may do nothing.
  virtual void StartWriteback(int64_t /*offset*/, int64_t /*count*/) {}
  // Copies count bytes at from in source to to in this file inside the system, without passing
  // them through the program. False when the pair cannot do that; nothing is then written.
  virtual bool CopyRangeFrom(TFileHandle& /*source*/, int64_t /*from*/, int64_t /*to*/, size_t /*count*/) {
    return false;
  }
};

// Where a failed exchange of a track for its copy left the track's old file.
enum class TExchange {
  Done,            // the copy holds the track's name; the old file is at the backup name or gone
  TargetKept,      // nothing moved: the track's name holds the old file, the copy its own name
  TargetAtBackup,  // the old file moved to the backup name; the track's name is free
  TargetGone,      // the old file is gone and the track's name free; the copy kept its name
};

class TFileLayer {
public:
  virtual ~TFileLayer() = default;
  // Opens an existing file that nobody else may use meanwhile (on Windows: no sharing). A file
  // carrying the read-only attribute is refused for writing. Null with reason on failure.
  virtual std::unique_ptr<TFileHandle> OpenExclusive(const std::string& path, bool forWriting,
                                                     std::string& reason) = 0;
  // Creates a new file that did not exist; null with reason on failure.
  virtual std::unique_ptr<TFileHandle> CreateNew(const std::string& path, std::string& reason) = 0;
  // Puts source in target's place in one step, keeping target's attributes where the platform
  // can; at every instant target's name holds the whole old or the whole new file.
  virtual bool Replace(const std::string& source, const std::string& target, std::string& reason) = 0;
  // Replace, with the old target moved to backup on the way where the system works that way
  // (Windows' ReplaceFileW), telling where a failure left the old file. On success a file may be
  // left at backup for the caller to remove.
  virtual TExchange Exchange(const std::string& source, const std::string& target, const std::string& backup,
                             std::string& reason) {
    (void)backup;
    return Replace(source, target, reason) ? TExchange::Done : TExchange::TargetKept;
  }
  // Renames from to to, replacing a file there.
  virtual bool Move(const std::string& from, const std::string& to, std::string& reason) {
    return Replace(from, to, reason);
  }
  virtual bool Remove(const std::string& path) = 0;
  // The file a path names once symbolic links are followed; the path itself where there are none.
  virtual std::string ResolvedPath(const std::string& path) { return path; }
  // Names of files in dir whose names start with prefix.
  virtual std::vector<std::string> ListPrefixed(const std::string& dir, const std::string& prefix) = 0;
  // The system's code behind the reason the last failed call gave, recorded as it failed.
  int LastFailureCode() const { return failureCode_; }

protected:
  int failureCode_ = 0;
};

TFileLayer& SystemFileLayer();

// Opens a file for reading in binary mode while others may read it too but not write it (on
// Windows the share mode). Regular files only, and the open never waits: a FIFO would block on
// its writer and a device never end. Null on failure, with why (when given) set to the reason.
std::FILE* OpenForReading(const std::string& path, std::string* why = nullptr);
inline constexpr const char* kNotRegularFile = "not a regular file";

// The file's bytes through OpenForReading, no more than one read past limit: a caller that
// refuses files over limit sees that it is over without reading all of it. Raises EInOutError
// ("Cannot open ...", "Cannot read ...") with the reason.
std::string ReadFileUpTo(const std::string& path, size_t limit);

// The first bytes of a file, seen through a read-only mapping where the system offers one
// (Windows; nobody may write or shorten the file while it is open), so that what is not looked
// at is never read. Elsewhere Open fails and the caller reads the file itself.
class TFileHead {
public:
  TFileHead() = default;
  ~TFileHead();
  TFileHead(const TFileHead&) = delete;
  TFileHead& operator=(const TFileHead&) = delete;
  // False when the file cannot be mapped or is shorter than bytes.
  bool Open(const std::string& path, uint64_t bytes);
  std::string_view Data() const { return {static_cast<const char*>(view_), size_}; }

private:
  void* file_ = nullptr;
  void* mapping_ = nullptr;
  const void* view_ = nullptr;
  size_t size_ = 0;
};

// Marks the copies a rewrite makes beside a track: "<track name>.sleevo-tmp-<random>".
inline constexpr std::string_view kRewriteCopyMarker = ".sleevo-tmp-";
// Marks where the old track waits while it is exchanged for the copy; never removed as stale,
// since after a failed exchange it may be the only copy of the old track.
inline constexpr std::string_view kRewriteBackupMarker = ".sleevo-old-";

// Replaces the first oldHeadSize bytes of track by newHead and keeps the rest of the file byte
// for byte, through a copy in the track's own folder that then replaces the track in one step.
// Copies that an interrupted earlier rewrite of this track left behind are removed first.
// On any failure EInOutError is raised and the track's name holds the old file or the new one;
// the copy is removed unless it holds the only whole new file while the track's name is empty.
void ReplaceHeadThroughCopy(TFileLayer& layer, const std::string& track, int64_t oldHeadSize,
                            std::string_view newHead);

// The new file as a rewrite lays it down front to back: new bytes, and ranges of the old file
// copied unchanged (inside the system where it can).
class TCopyBuilder {
public:
  TCopyBuilder(TFileHandle& source, TFileHandle& copy) : source_(source), copy_(copy), size_(source.Size()) {}
  // The old file, open for reading and held against other rewrites for the whole rewrite.
  TFileHandle& Source() { return source_; }
  int64_t SourceSize() const { return size_; }
  void Bytes(std::string_view bytes);
  // Raises EInOutError when the range does not lie inside the old file.
  void Copy(int64_t from, int64_t count);
  // Everything laid down, on the disk.
  void Finish();

private:
  void Flush();
  TFileHandle& source_;
  TFileHandle& copy_;
  int64_t size_;
  int64_t to_ = 0;
  std::string pending_;
  std::vector<char> buffer_;
  bool ranges_ = true;
};

// Builds the track's new contents through build in a copy beside it, which then replaces the
// track in one step, with the same guarantees as ReplaceHeadThroughCopy. Whatever build raises
// leaves the track as it was.
void RewriteThroughCopy(TFileLayer& layer, const std::string& track, const std::function<void(TCopyBuilder&)>& build);

}  // namespace sleevo
