// The file operations of a track rewrite, behind an interface so that tests can make a write
// fail (a full disk) or count the bytes written.
#pragma once

#include <cstdint>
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
  virtual bool Remove(const std::string& path) = 0;
  // Names of files in dir whose names start with prefix.
  virtual std::vector<std::string> ListPrefixed(const std::string& dir, const std::string& prefix) = 0;
};

TFileLayer& SystemFileLayer();

// Marks the copies a rewrite makes beside a track: "<track name>.sleevo-tmp-<random>".
inline constexpr std::string_view kRewriteCopyMarker = ".sleevo-tmp-";

// Replaces the first oldHeadSize bytes of track by newHead and keeps the rest of the file byte
// for byte, through a copy in the track's own folder that then replaces the track in one step.
// Copies that an interrupted earlier rewrite of this track left behind are removed first.
// On any failure the copy is removed, the track is untouched and EInOutError is raised.
void ReplaceHeadThroughCopy(TFileLayer& layer, const std::string& track, int64_t oldHeadSize,
                            std::string_view newHead);

}  // namespace sleevo
