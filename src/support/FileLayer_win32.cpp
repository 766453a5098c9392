/*
 * Carries the file layer onto Win32. WinLayer opens files with no sharing, creates, moves,
 * exchanges and lists them, and hands out WinHandle objects that seek before each read or write
 * and raise EInOutError on failure. Paths travel as the program's narrow strings and are widened
 * for each system call. Exchange calls ReplaceFileW with a backup name, then works out from the
 * error code and from which names still exist where a failure left the old file. TFileHead maps
 * the first bytes of a file read-only, and only for files on fixed disks.
 */
#include <windows.h>
#include <io.h>
#include <share.h>

#include <cerrno>
#include <cstring>

#include <vector>

#include "support/FileLayer.h"

namespace sleevo {

namespace {

std::wstring Wide(const std::string& s) {
  // wchar_t is 16 bits on Windows, so the UTF-16 units copy over unchanged.
  const std::u16string w = SystemToWide(s);
  return std::wstring(w.begin(), w.end());
}

std::string Narrow(const wchar_t* s) {
  const std::wstring w(s);
  return WideToSystem(std::u16string(w.begin(), w.end()));
}

class WinHandle : public TFileHandle {
public:
  WinHandle(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~WinHandle() override { CloseHandle(h_); }

  int64_t Size() override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) Fail("read");
    return s.QuadPart;
  }
  void ReadAt(int64_t offset, void* buffer, size_t count) override {
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
      // ReadFile works from the handle's current file pointer, so each chunk seeks first.
      Seek(offset);
      DWORD got = 0;
      // Chunks are capped at 1 GiB because ReadFile takes a 32-bit count: a 3 GiB read takes three
      // passes.
      const DWORD want = DWORD(std::min<size_t>(count, 1u << 30));
      if (!ReadFile(h_, p, want, &got, nullptr)) Fail("read");
      // A read that returns nothing means the file ended before count bytes, reported as
      // ERROR_HANDLE_EOF.
      if (got == 0) {
        SetLastError(ERROR_HANDLE_EOF);
        Fail("read");
      }
      p += got;
      offset += got;
      count -= got;
    }
  }
  void WriteAt(int64_t offset, const void* buffer, size_t count) override {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
      Seek(offset);
      DWORD put = 0;
      const DWORD want = DWORD(std::min<size_t>(count, 1u << 30));
      if (!WriteFile(h_, p, want, &put, nullptr)) Fail("write");
      // A write that puts no bytes down is reported as a full disk.
      if (put == 0) {
        SetLastError(ERROR_DISK_FULL);
        Fail("write");
      }
      p += put;
      offset += put;
      count -= put;
    }
  }
  void SetSize(int64_t size) override {
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer goes to size
    // first.
    Seek(size);
    if (!SetEndOfFile(h_)) Fail("write");
  }
  void Sync() override {
    if (!FlushFileBuffers(h_)) Fail("write");
  }

private:
  void Seek(int64_t offset) {
    LARGE_INTEGER li;
    li.QuadPart = offset;
    if (!SetFilePointerEx(h_, li, nullptr, FILE_BEGIN)) Fail("seek in");
  }
  [[noreturn]] void Fail(const char* what) {
    // GetLastError is read first, before the later calls can overwrite it.
    const int code = static_cast<int>(GetLastError());
    const std::string reason = LastSystemError();
    throw EInOutError(std::string("Cannot ") + what + " \"" + path_ + "\": " + reason, what, path_, reason, code);
  }
  HANDLE h_;
  std::string path_;
};

class WinLayer : public TFileLayer {
  // Not every implementation carries the attributes over (Wine does not; a rename never does).
  static void KeepAttributes(const std::string& target, DWORD attributes) {
    // Only these attributes are compared and set, and only when they differ. Attributes read
    // before the replace as INVALID_FILE_ATTRIBUTES, meaning there was no target, change nothing.
    // When none is set, FILE_ATTRIBUTE_NORMAL is passed, the value that clears them all.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (GetFileAttributesW(Wide(target).c_str()) & kSettable) != (attributes & kSettable))
      SetFileAttributesW(Wide(target).c_str(), (attributes & kSettable) ? (attributes & kSettable) : FILE_ATTRIBUTE_NORMAL);
  }

  // The reason of the call that just failed, its code kept for LastFailureCode.
  std::string Failed() {
    failureCode_ = static_cast<int>(GetLastError());
    std::string reason = LastSystemError();
    // Formatting the reason may change the last error, so the failing call's code is put back for
    // whoever reads GetLastError next.
    SetLastError(static_cast<DWORD>(failureCode_));
    return reason;
  }

public:
  std::unique_ptr<TFileHandle> OpenExclusive(const std::string& path, bool forWriting,
                                             std::string& reason) override {
    // Windows refuses this by itself, but an administrator under Wine would be let through.
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (forWriting && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      SetLastError(ERROR_ACCESS_DENIED);
      reason = Failed();
      return nullptr;
    }
    // Share mode 0 refuses every other open while the handle lives, which is what keeps a second
    // rewrite out. OPEN_EXISTING fails on a missing file.
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0), 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      reason = Failed();
      return nullptr;
    }
    return std::make_unique<WinHandle>(h, path);
  }

  std::unique_ptr<TFileHandle> CreateNew(const std::string& path, std::string& reason) override {
    // CREATE_NEW fails when the name already exists, so no file is ever overwritten.
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      reason = Failed();
      return nullptr;
    }
    return std::make_unique<WinHandle>(h, path);
  }

  bool Replace(const std::string& source, const std::string& target, std::string& reason) override {
    // Here Replace is a plain move: MOVEFILE_REPLACE_EXISTING overwrites the target, and
    // MOVEFILE_WRITE_THROUGH makes the call wait until the move is on the disk.
    return Move(source, target, reason);
  }

  bool Move(const std::string& from, const std::string& to, std::string& reason) override {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    reason = Failed();
    return false;
  }

  TExchange Exchange(const std::string& source, const std::string& target, const std::string& backup,
                     std::string& reason) override {
    // ReplaceFileW keeps the target's attributes and security. With a backup name its partial
    // failures leave the old file at the target's or the backup's name, never nowhere.
    const DWORD attributes = GetFileAttributesW(Wide(target).c_str());
    // ReplaceFileW takes the file being replaced first and the replacement second, the reverse of
    // this method's order.
    if (ReplaceFileW(Wide(target).c_str(), Wide(source).c_str(), Wide(backup).c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      KeepAttributes(target, attributes);
      return TExchange::Done;
    }
    // The code is saved before Failed and the attribute probes below, which may change it, and is
    // restored before each return.
    const DWORD code = GetLastError();
    reason = Failed();
    const bool targetThere = GetFileAttributesW(Wide(target).c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool backupThere = GetFileAttributesW(Wide(backup).c_str()) != INVALID_FILE_ATTRIBUTES;
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 means the old file is at the backup name. A missing
    // target with a backup present leads to the same answer.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || (!targetThere && backupThere)) {
      SetLastError(code);
      return TExchange::TargetAtBackup;
    }
    // Neither name holds the old file any more.
    if (!targetThere) {
      SetLastError(code);
      return TExchange::TargetGone;
    }
    // Both codes leave the target untouched.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_REMOVE_REPLACED) {
      SetLastError(code);
      return TExchange::TargetKept;
    }
    // Volumes that cannot replace this way still rename in one step.
    std::string moveReason;
    // A move takes the copy's own attributes, so the target's are put back afterwards. The move's
    // reason is dropped, and the caller gets ReplaceFileW's.
    if (Move(source, target, moveReason)) {
      KeepAttributes(target, attributes);
      return TExchange::Done;
    }
    SetLastError(code);
    return TExchange::TargetKept;
  }

  bool Remove(const std::string& path) override { return DeleteFileW(Wide(path).c_str()) != 0; }

  std::vector<std::string> ListPrefixed(const std::string& dir, const std::string& prefix) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    // The pattern is "<dir>\<prefix>*". A failed search, with no match or no folder, gives an
    // empty list. Folders are skipped.
    const std::string pattern = (dir.empty() ? std::string() : IncludeTrailingDelimiter(dir)) + prefix + "*";
    const HANDLE h = FindFirstFileW(Wide(pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(fd.cFileName));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
  }
};

}  // namespace

std::FILE* OpenForReading(const std::string& path, std::string* why) {
  // _SH_DENYWR lets others read the file but refuses anyone writing it while it is open.
  std::FILE* f = _wfsopen(Wide(path).c_str(), L"rb", _SH_DENYWR);
  if (!f) {
    if (why) *why = LastSystemError();
    return nullptr;
  }
  // A pipe or a device (CON, NUL, COM1) opens too, and would block or never end.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  // Only FILE_TYPE_DISK passes. The FILE is closed and errno set to EINVAL, as on the POSIX side.
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
    std::fclose(f);
    if (why) *why = kNotRegularFile;
    errno = EINVAL;
    return nullptr;
  }
  return f;
}

TFileHead::~TFileHead() {
  // Each member is set only once it is acquired, so after a failed Open this releases exactly what
  // was taken, in reverse order.
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  if (file_) CloseHandle(file_);
}

bool TFileHead::Open(const std::string& path, uint64_t bytes) {
  // A second Open on the same object, zero bytes and a length that does not fit a view are all
  // refused.
  if (view_ || bytes == 0 || bytes > SIZE_MAX) return false;
  // A page that cannot be read in (a network share gone, a stick pulled out) would be an
  // exception in whoever touches it, so only files on the machine's own disks are mapped.
  const std::wstring wide = Wide(path);
  // The buffer has room for the whole path plus two more characters for the volume root.
  std::wstring volume(wide.size() + 2, L'\0');
  if (!GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size())) ||
      GetDriveTypeW(volume.c_str()) != DRIVE_FIXED)
    return false;
  // Shared for reading only, as OpenForReading: while it is open nobody writes the file.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Stored at once so that the destructor closes it if a later step fails.
  file_ = file;
  LARGE_INTEGER size;
  // A file shorter than bytes is refused, so every byte of the view lies inside the file.
  if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) < bytes) return false;
  // Sizes of 0 and 0 cover the whole file; the view then takes only the first bytes.
  mapping_ = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping_) return false;
  view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(bytes));
  if (!view_) return false;
  size_ = static_cast<size_t>(bytes);
  return true;
}

TFileLayer& SystemFileLayer() {
  // A single layer for the program, built on the first call.
  static WinLayer layer;
  return layer;
}

}  // namespace sleevo
