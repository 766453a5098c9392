/*
 * Carries the file layer onto POSIX calls. PosixLayer opens, creates, renames, removes and lists
 * files, and hands out PosixHandle objects that read and write at explicit offsets through pread
 * and pwrite. Handles turn any failure into EInOutError with errno's text, while layer methods
 * report failure through a reason string and failureCode_ instead of raising. OpenExclusive takes
 * a non-blocking flock that lasts as long as the handle, so a second rewrite of the same file from
 * another process is refused at once rather than kept waiting. TFileHead never maps on this
 * platform, so callers read the head themselves.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "support/FileLayer.h"

namespace sleevo {

namespace {

class PosixHandle : public TFileHandle {
public:
  PosixHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Closing the descriptor also releases the flock taken in OpenExclusive, because a flock belongs
  // to the open file.
  ~PosixHandle() override { close(fd_); }

  int64_t Size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) Fail("read");
    return st.st_size;
  }
  void ReadAt(int64_t offset, void* buffer, size_t count) override {
    char* p = static_cast<char*>(buffer);
    // pread may return fewer bytes than asked, so the loop moves buffer and offset on and asks for
    // the rest. A zero return means the file ended first and is reported as EIO: reading 100 bytes
    // at offset 950 of a 1000-byte file gets 50, then 0, and raises.
    while (count > 0) {
      const ssize_t n = pread(fd_, p, count, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        Fail("read");
      }
      p += n;
      offset += n;
      count -= size_t(n);
    }
  }
  void WriteAt(int64_t offset, const void* buffer, size_t count) override {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
      // As in ReadAt, partial writes are resumed, and a write that puts no bytes down is reported
      // as a full disk (ENOSPC).
      const ssize_t n = pwrite(fd_, p, count, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        Fail("write");
      }
      p += n;
      offset += n;
      count -= size_t(n);
    }
  }
  void SetSize(int64_t size) override {
    if (ftruncate(fd_, size) != 0) Fail("write");
  }
  void Sync() override {
    if (fsync(fd_) != 0) Fail("write");
  }
  bool CopyRangeFrom(TFileHandle& source, int64_t from, int64_t to, size_t count) override {
    // Only two PosixHandles can copy inside the system. Once a pair has failed, later calls return
    // false at once without trying again.
    auto* src = dynamic_cast<PosixHandle*>(&source);
    if (!src || !copyRangeWorks_) return false;
    loff_t in = from, out = to;
    while (count > 0) {
      // copy_file_range advances in and out by itself, so only count has to be reduced here.
      const ssize_t n = copy_file_range(src->fd_, &in, fd_, &out, count, 0);
      if (n < 0 && errno == EINTR) continue;
      // These errors count as "cannot" only while out still equals to, that is, before any byte
      // has moved, which keeps the promise that false means nothing was written. After a partial
      // copy the same error raises instead.
      if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL) &&
          out == to) {
        copyRangeWorks_ = false;  // this pair of files cannot; the caller copies through memory
        return false;
      }
      if (n <= 0) {
        if (n == 0) errno = EIO;
        Fail("write");
      }
      count -= size_t(n);
    }
    return true;
  }
  void StartWriteback(int64_t offset, int64_t count) override {
#ifdef SYNC_FILE_RANGE_WRITE
    // Only where the platform defines the flag; the result is ignored because this is only a hint.
    sync_file_range(fd_, offset, count, SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)count;
#endif
  }

private:
  [[noreturn]] void Fail(const char* what) {
    // errno is read before building strings, which could change it.
    const int code = errno;
    const std::string reason = strerror(code);
    throw EInOutError(std::string("Cannot ") + what + " \"" + path_ + "\": " + reason, what, path_, reason, code);
  }
  int fd_;
  std::string path_;
  bool copyRangeWorks_ = true;
};

class PosixLayer : public TFileLayer {
  // Records the code for LastFailureCode and returns its text as the reason.
  std::string Failed(int code) {
    failureCode_ = code;
    return strerror(code);
  }

public:
  std::unique_ptr<TFileHandle> OpenExclusive(const std::string& path, bool forWriting,
                                             std::string& reason) override {
    // Root may write to anything; the read-only attribute is honoured here as Windows does.
    if (forWriting && FileIsReadOnly(path)) {
      reason = Failed(EACCES);
      return nullptr;
    }
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
      reason = Failed(errno);
      return nullptr;
    }
    struct stat st;
    // Directories get EISDIR and any other non-regular file EINVAL, and the descriptor is closed
    // before returning.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      reason = Failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      close(fd);
      return nullptr;
    }
    // Another rewrite holding the file (ours, in another process) keeps us out.
    if (flock(fd, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      // LOCK_NB makes a held lock fail at once. A writer takes an exclusive lock and a reader a
      // shared one, so readers can share while a writer excludes everyone.
      reason = Failed(errno);
      close(fd);
      return nullptr;
    }
    return std::make_unique<PosixHandle>(fd, path);
  }

  std::unique_ptr<TFileHandle> CreateNew(const std::string& path, std::string& reason) override {
    // O_EXCL fails with EEXIST when the name exists, so a new copy never overwrites a file. Mode
    // 0600 holds until Replace copies the target's mode over.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      reason = Failed(errno);
      return nullptr;
    }
    return std::make_unique<PosixHandle>(fd, path);
  }

  bool Replace(const std::string& source, const std::string& target, std::string& reason) override {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
      // The old track's permission bits, including setuid, setgid and sticky, go to the new file
      // before the rename. A failing chmod is ignored.
      chmod(source.c_str(), st.st_mode & 07777);
      if (chown(source.c_str(), st.st_uid, st.st_gid) != 0) {
        // Only the owner's own files can be given away; the mode still carries over.
      }
    }
    // Within one file system rename swaps names in one step, which is what gives Replace its
    // guarantee.
    if (rename(source.c_str(), target.c_str()) != 0) {
      reason = Failed(errno);
      return false;
    }
    // Make the new name durable as well as the data.
    const std::string dir = ExtractFileDir(target);
    // The rename has already happened, so when the folder cannot be opened or synced the call
    // still returns true.
    const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      fsync(dfd);
      close(dfd);
    }
    return true;
  }

  bool Remove(const std::string& path) override { return unlink(path.c_str()) == 0; }

  std::string ResolvedPath(const std::string& path) override {
    // With a null buffer realpath allocates the result with malloc, which is freed here. When it
    // fails, for example on a missing file, the path comes back unchanged.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string r = resolved;
    free(resolved);
    return r;
  }

  std::vector<std::string> ListPrefixed(const std::string& dir, const std::string& prefix) override {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // compare returns 0 only when the name starts with prefix. "." and ".." and matching folders
      // are listed too, and an empty prefix lists everything.
      if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    closedir(d);
    return names;
  }
};

}  // namespace

std::FILE* OpenForReading(const std::string& path, std::string* why) {
  // O_NONBLOCK lets the open of a FIFO with no writer return at once. It is cleared after the file
  // is known to be regular, so reads then behave normally. O_NOCTTY keeps a terminal from becoming
  // the controlling terminal.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = LastSystemError();
    return nullptr;
  }
  struct stat st;
  const bool statted = fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // The error is saved before close can change errno and is put back into errno for the caller.
    const int err = statted ? EINVAL : errno;
    close(fd);
    if (why) *why = statted ? kNotRegularFile : strerror(err);
    errno = err;
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // On success the FILE owns the descriptor; on failure it is closed here.
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    if (why) *why = strerror(errno);
    close(fd);
  }
  return f;
}

// A mapping here could end the program (SIGBUS) when another program shortens the file.
TFileHead::~TFileHead() = default;
bool TFileHead::Open(const std::string&, uint64_t) { return false; }

TFileLayer& SystemFileLayer() {
  // A single layer for the program, built on the first call.
  static PosixLayer layer;
  return layer;
}

}  // namespace sleevo
