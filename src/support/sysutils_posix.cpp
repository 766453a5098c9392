/*
 * Implements the library's text-encoding and file-system helpers for POSIX systems, where the
 * system encoding is taken to be UTF-8. Text conversions pass through UTF-16 by way of Utf8ToUtf16
 * and Utf16ToUtf8, and Latin-1 text is widened byte by byte. Most file probes call CountFileAccess
 * before they touch the file system. The path helpers build on one another: ForceDirectories
 * recurses through parents, FindFileIgnoringCase falls back from an exact FileExists to a
 * directory scan, and OwnTempDir starts from SystemTempDir.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <locale.h>
#include <wctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/sysutils.h"

namespace sleevo {

std::string WideToSystem(std::u16string_view text) { return Utf16ToUtf8(text); }
std::u16string SystemToWide(std::string_view text) { return Utf8ToUtf16(text); }
// Decoded and re-encoded rather than copied, so the result holds only what Utf8ToUtf16 made of the
// input.
std::string Utf8ToSystem(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)); }

std::string Latin1ToSystem(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const uint8_t c = uint8_t(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      // Two-byte UTF-8 for bytes 0x80 to 0xFF: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool SystemFitsLatin1(std::string_view text) {
  for (const char16_t c : Utf8ToUtf16(text))
    if (c > 0xFF) return false;
  // Invalid UTF-8 decodes to U+FFFD above, so reaching here means the text round-trips.
  return true;
}

std::string SystemToLatin1(std::string_view text) {
  std::string out;
  // Every UTF-16 unit above 0xFF becomes '?'; lower units become the Latin-1 byte of the same
  // value, so U+00E9 gives 0xE9.
  for (const char16_t c : Utf8ToUtf16(text)) out.push_back(c > 0xFF ? '?' : char(c));
  return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // Case mapping by the C.UTF-8 locale's tables, whatever locale the process runs in.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // Lengths are compared in UTF-16 units after decoding, so texts of different byte lengths can
  // still match, and towlower maps one unit to one unit.
  const std::u16string wa = Utf8ToUtf16(a), wb = Utf8ToUtf16(b);
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i) {
    if (wa[i] == wb[i]) continue;
    // If newlocale failed, utf8 is null and the process's current locale decides the case mapping.
    const wint_t ca = utf8 ? towlower_l(wa[i], utf8) : towlower(wa[i]);
    const wint_t cb = utf8 ? towlower_l(wb[i], utf8) : towlower(wb[i]);
    if (ca != cb) return false;
  }
  return true;
}

FILE* OpenFile(const std::string& path, const char* mode) {
  CountFileAccess();
  return fopen(path.c_str(), mode);
}

bool FileExists(const std::string& path) {
  CountFileAccess();
  struct stat st;
  // True for anything stat reaches that is not a directory, so devices and FIFOs count too; stat
  // follows a symbolic link to its target.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  CountFileAccess();
  struct stat st;
  // Stricter than FileExists: only regular files pass.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* CreateNewFile(const std::string& path) {
  CountFileAccess();
  // O_EXCL fails on any entry of that name, a dangling link too.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    // errno is saved across close and unlink so the caller sees why fdopen failed, and the empty
    // file just created is removed.
    const int err = errno;
    close(fd);
    unlink(path.c_str());
    errno = err;
  }
  return f;
}

bool DirectoryExists(const std::string& path) {
  CountFileAccess();
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (DirectoryExists(p)) return true;
  const std::string parent = ExtractFileDir(p);
  if (!parent.empty() && parent != p && !ForceDirectories(parent)) return false;
  // mkdir failing still counts as success when the directory exists afterwards, for example if
  // another process made it in between.
  return mkdir(p.c_str(), 0777) == 0 || DirectoryExists(p);
}

int64_t FileSize(const std::string& path) {
  CountFileAccess();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool FileSizeAndTime(const std::string& path, int64_t& size, int64_t& time) {
  CountFileAccess();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  size = int64_t(st.st_size);
  // Nanoseconds since the epoch: seconds times 10^9 plus the nanosecond part.
  time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

std::string ExpandFileName(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  // If the working directory cannot be read, the relative path comes back unchanged.
  if (!getcwd(buf, sizeof buf)) return path;
  return IncludeTrailingDelimiter(buf) + path;
}

std::string LastSystemError() { return strerror(errno); }

// No short-name form on this platform: always empty.
std::string ShortPathOf(std::u16string_view) { return ""; }

std::string FindFileIgnoringCase(const std::string& dir, const std::string& name) {
  const std::string exact = IncludeTrailingDelimiter(dir) + name;
  if (FileExists(exact)) return exact;
  CountFileAccess();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string found;
  while (const dirent* e = readdir(d)) {
    // strcasecmp ignores case; the first matching entry in readdir's order that FileExists accepts
    // wins.
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    const std::string path = IncludeTrailingDelimiter(dir) + e->d_name;
    if (FileExists(path)) {
      found = path;
      break;
    }
  }
  closedir(d);
  return found;
}

// Only the descriptor is synced; bytes still in the FILE's stdio buffer are not written by this
// call.
bool SyncFileToDisk(FILE* file) { return fsync(fileno(file)) == 0; }

bool ReplaceFileWith(const std::string& source, const std::string& target, std::string* error) {
  // rename replaces an existing target in one step when both lie on the same file system;
  // otherwise it fails and the error text is handed back.
  if (rename(source.c_str(), target.c_str()) == 0) return true;
  if (error) *error = LastSystemError();
  return false;
}

std::string SystemTempDir() {
  const char* dir = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string d = dir && *dir ? dir : "/tmp";
  return IncludeTrailingDelimiter(d);
}

std::string OwnTempDir() {
  const std::string base = SystemTempDir();
  const uid_t uid = geteuid();
  const std::string dir = base + "sleevo-" + std::to_string(uid);
  // The mkdir result is ignored: an existing folder is checked below just like a new one.
  mkdir(dir.c_str(), 0700);
  // lstat: a link in its place, even to a folder of ours, is not taken.
  struct stat st;
  if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
    return dir + '/';
  // When the per-user name is taken or unfit, mkdtemp makes a fresh 0700 folder with the Xs
  // replaced; if that fails too, the shared base is returned.
  std::string unique = dir + "-XXXXXX";
  if (mkdtemp(unique.data())) return unique + '/';
  return base;
}

bool FileIsReadOnly(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // Read-only here means no write bit for owner, group or others; a missing file reads as not
  // read-only.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace sleevo
