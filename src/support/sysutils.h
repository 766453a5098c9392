// Portable file, path and code-page helpers. Strings hold 8-bit text in the system code page:
// the ANSI code page on Windows, UTF-8 elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <string_view>

namespace sleevo {

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// An input/output failure; what() names the path and the system's reason. Where it is raised
// with its details, they are recorded there: what failed ("open", "create", "read", "write",
// "replace"), on which path, and the system's reason and code, which a later call cannot change.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  EInOutError(const std::string& message, std::string operation, std::string path, std::string reason, int code)
      : std::runtime_error(message), Operation(std::move(operation)), Path(std::move(path)),
        Reason(std::move(reason)), Code(code) {}
  std::string Operation;  // empty when not recorded
  std::string Path;
  std::string Reason;
  int Code = 0;
};

// Code-page conversions into and out of the system code page.
std::string WideToSystem(std::u16string_view text);
std::u16string SystemToWide(std::string_view text);
// ISO-8859-1 bytes as the system holds them: kept as they are on Windows (the ANSI code page
// takes them as its own), decoded to UTF-8 elsewhere.
std::string Latin1ToSystem(std::string_view text);
std::string Utf8ToSystem(std::string_view text);
// True when every character of the system-code-page text is also in ISO-8859-1, so that the
// result of SystemToLatin1 stands for it exactly.
bool SystemFitsLatin1(std::string_view text);
std::string SystemToLatin1(std::string_view text);

// Equal regardless of letter case by the system's rules: the user's locale on Windows, Unicode
// simple case folding of the UTF-8 text elsewhere.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// UTF-8 <-> UTF-16, both platforms; invalid UTF-8 bytes decode as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Files, by system-code-page path. Every open and every look at a file's existence or size
// counts, so that a test can see that a code path touches no file.
uint64_t FileAccessCount();
void CountFileAccess();
FILE* OpenFile(const std::string& path, const char* mode);
bool FileExists(const std::string& path);
// A regular file, links followed: not a folder, FIFO, device or socket, whose open may block or
// whose read may never end. On Windows, a non-directory that is not a device.
bool IsRegularFile(const std::string& path);
// Opens an existing regular file for reading, never blocking on a FIFO on the way. Null when the
// path cannot be opened or is no regular file; *notRegular then tells which.
FILE* OpenRegularFile(const std::string& path, bool* notRegular = nullptr);
// Creates a file for writing that did not exist: fails when any entry, a link included, holds
// the name already, so that nothing is ever written through a link planted there.
FILE* CreateNewFile(const std::string& path);
// CreateNewFile after removing what holds the name, so that a link planted there is replaced,
// never written through.
FILE* RecreateFile(const std::string& path);
bool DirectoryExists(const std::string& path);
bool RemoveFile(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// Size of the file in bytes, or -1 when it cannot be read.
int64_t FileSize(const std::string& path);
// Size and last write time (in the system's own units) in one look; false when it cannot be read.
bool FileSizeAndTime(const std::string& path, int64_t& size, int64_t& time);
// The short (8.3) form of a wide path, which 8-bit file calls can open whatever characters the
// long one has; empty when the system has none (and always natively).
std::string ShortPathOf(std::u16string_view path);
// The file named name in folder dir, found regardless of letter case where the file system
// tells case apart (Windows' does not); empty when there is none.
std::string FindFileIgnoringCase(const std::string& dir, const std::string& name);
// The path made absolute against the current directory.
std::string ExpandFileName(const std::string& path);
std::string ExtractFileDir(const std::string& path);   // without trailing delimiter
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);   // with the dot, or empty
std::string IncludeTrailingDelimiter(const std::string& path);
std::string LastSystemError();                          // text of errno / GetLastError()

// 64-bit positions in an open file; FileSizeOf leaves the position at the end (-1 on failure).
bool SeekFile(FILE* file, int64_t position);
int64_t FileSizeOf(FILE* file);

// Flushes the file's buffers and makes the system write its data to the disk; false on failure.
// Counted, so that a test can see a write reach the disk before it replaces anything.
bool SyncFile(FILE* file);
bool SyncFileToDisk(FILE* file);  // the platform's half of SyncFile
uint64_t FileSyncCount();

// Whole-file reads and writes. ReadWholeFile reads regular files only and throws EInOutError.
std::string ReadWholeFile(const std::string& path);
// Writes data beside path, makes it reach the disk, and then replaces path in one step, so that
// a reader, or the disk after a power cut, has either the whole old file or the whole new one. Throws EInOutError; on failure path is untouched.
void WriteFileAtomic(const std::string& path, std::string_view data);
// Puts data under path for the program's own temporary and scratch files: written to a name
// beside it that is created new, then renamed over path, so that a link planted at either name
// is replaced and its target never written. Not forced to the disk. Throws EInOutError.
void WriteNewFile(const std::string& path, std::string_view data);
// Replaces target by source in one step (rename over it); keeps nothing of source on success.
bool ReplaceFileWith(const std::string& source, const std::string& target, std::string* error = nullptr);

// The system's temporary folder, with its trailing delimiter.
std::string SystemTempDir();
// Where the plug-in keeps its temporary files, with its trailing delimiter. Where the system's
// temporary folder is shared between users (POSIX), a folder under it that only we may enter:
// "sleevo-<uid>", made 0700 and taken only when it is a real folder of ours that nobody else can
// reach, otherwise a fresh unique one. On Windows the user's own temporary folder.
std::string OwnTempDir();
// The file exists and carries the read-only attribute (no write permission bit on POSIX).
bool FileIsReadOnly(const std::string& path);

}  // namespace sleevo
