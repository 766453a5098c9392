/*
 * Implements the same text and file helpers for Windows, where the system encoding is the ANSI
 * code page (CP_ACP). Every 8-bit path is widened through that code page and handed to the wide
 * Win32 file calls. Conversions go through ToWide and FromWide, each asking for the length first
 * and then filling a buffer of that length. Latin-1 text passes through unchanged, and
 * case-insensitive matching leans on the system's string comparison and its file naming rather
 * than on loops of its own.
 */
#include <windows.h>
#include <io.h>
#include <fcntl.h>

#include <climits>

#include <vector>

#include "support/sysutils.h"

namespace sleevo {

namespace {

std::wstring ToWide(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  // With a null buffer the call returns the number of UTF-16 units needed; the second call fills
  // exactly that many.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

std::string FromWide(std::wstring_view text, UINT codePage) {
  if (text.empty()) return {};
  // A character the code page lacks becomes its default character, not a look-alike ("Ł" is
  // not "L"). UTF-8 takes no flags.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WidePath(const std::string& path) { return ToWide(path, CP_ACP); }

// wchar_t is 16-bit on Windows, so each char16_t unit copies over as it is.
std::wstring AsWstring(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

std::string WideToSystem(std::u16string_view text) { return FromWide(AsWstring(text), CP_ACP); }

std::u16string SystemToWide(std::string_view text) {
  const std::wstring w = ToWide(text, CP_ACP);
  return std::u16string(w.begin(), w.end());
}

std::string Utf8ToSystem(std::string_view text) { return FromWide(ToWide(text, CP_UTF8), CP_ACP); }

// The bytes are returned as they are, with no conversion.
std::string Latin1ToSystem(std::string_view text) { return std::string(text); }

bool SystemFitsLatin1(std::string_view text) {
  const std::wstring w = ToWide(text, CP_ACP);
  // Decoded through the ANSI code page; any unit above 0xFF is a character Latin-1 lacks.
  for (const wchar_t c : w)
    if (c > 0xFF) return false;
  return true;
}

std::string SystemToLatin1(std::string_view text) {
  std::string out;
  for (const wchar_t c : ToWide(text, CP_ACP)) out.push_back(c > 0xFF ? '?' : char(c));
  return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // CompareStringA takes int lengths, so longer texts are reported unequal rather than passed on.
  if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
  // Explicit lengths mean the views need no terminating NUL.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

FILE* OpenFile(const std::string& path, const char* mode) {
  CountFileAccess();
  // The mode string is widened too, since _wfopen wants both arguments wide.
  return _wfopen(WidePath(path).c_str(), ToWide(mode, CP_ACP).c_str());
}

bool FileExists(const std::string& path) {
  CountFileAccess();
  const DWORD a = GetFileAttributesW(WidePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRegularFile(const std::string& path) {
  CountFileAccess();
  const DWORD a = GetFileAttributesW(WidePath(path).c_str());
  // Devices answer GetFileAttributesW too; they are excluded here along with folders.
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

FILE* CreateNewFile(const std::string& path) {
  CountFileAccess();
  // CREATE_NEW fails on any entry of that name, a link too.
  const HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // On success the descriptor owns the handle, so closing fd later closes h; until then the handle
  // is closed by hand.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    CloseHandle(h);
    // The empty file just created is removed, so a failed call leaves no entry behind.
    DeleteFileW(WidePath(path).c_str());
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (!f) {
    _close(fd);
    DeleteFileW(WidePath(path).c_str());
  }
  return f;
}

bool DirectoryExists(const std::string& path) {
  CountFileAccess();
  const DWORD a = GetFileAttributesW(WidePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WidePath(path).c_str()) != 0; }

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (DirectoryExists(p)) return true;
  const std::string parent = ExtractFileDir(p);
  if (!parent.empty() && parent != p && !ForceDirectories(parent)) return false;
  // CreateDirectoryW failing still counts as success when the folder exists afterwards.
  return CreateDirectoryW(WidePath(p).c_str(), nullptr) || DirectoryExists(p);
}

int64_t FileSize(const std::string& path) {
  CountFileAccess();
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &d)) return -1;
  // The size is built from two 32-bit halves: high 1 and low 5 give 4294967301.
  return (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

bool FileSizeAndTime(const std::string& path, int64_t& size, int64_t& time) {
  CountFileAccess();
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &d)) return false;
  size = (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  // Last write time as FILETIME ticks of 100 ns since 1601, unlike the POSIX nanoseconds since
  // 1970, so values compare only with others from this platform.
  time = (int64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  return true;
}

std::string ExpandFileName(const std::string& path) {
  const std::wstring w = WidePath(path);
  // Called first with no buffer to get the size including the terminating NUL; the second call
  // returns the length without it, which the resize keeps.
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
  out.resize(got);
  return FromWide(out, CP_ACP);
}

std::string LastSystemError() {
  // Read before any other call so nothing in between can overwrite the thread's last error.
  const DWORD code = GetLastError();
  wchar_t* msg = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates msg, freed with LocalFree; an unknown
  // code gives "error " and its number.
  std::string text = msg ? FromWide(msg, CP_ACP) : "error " + std::to_string(code);
  if (msg) LocalFree(msg);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string ShortPathOf(std::u16string_view path) {
  const std::wstring wide(path.begin(), path.end());
  const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring shortPath(n, L'\0');
  const DWORD got = GetShortPathNameW(wide.c_str(), shortPath.data(), n);
  // got >= n means the buffer was too small for the second call, so nothing is returned.
  if (got == 0 || got >= n) return "";
  shortPath.resize(got);
  const std::u16string u(shortPath.begin(), shortPath.end());
  const std::string system = WideToSystem(u);
  // A volume without short names gives the long path back, which may not fit either.
  return SystemToWide(system) == u ? system : std::string();
}

std::string FindFileIgnoringCase(const std::string& dir, const std::string& name) {
  // Windows' file names are compared without regard to letter case already.
  const std::string path = IncludeTrailingDelimiter(dir) + name;
  return FileExists(path) ? path : std::string();
}

bool SyncFileToDisk(FILE* file) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  // FlushFileBuffers acts on the OS handle only; bytes still in the FILE's own buffer are not
  // written by this call.
  return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
}

bool ReplaceFileWith(const std::string& source, const std::string& target, std::string* error) {
  // MOVEFILE_REPLACE_EXISTING overwrites the target; MOVEFILE_WRITE_THROUGH makes the call return
  // only after the move is flushed to disk.
  if (MoveFileExW(WidePath(source).c_str(), WidePath(target).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  if (error) *error = LastSystemError();
  return false;
}

std::string SystemTempDir() {
  // Asked twice: first for the length, then with a buffer of that length.
  const DWORD n = GetTempPathA(0, nullptr);
  // One spare slot beyond the length asked for, and the buffer starts zeroed, so the text always
  // ends in a NUL.
  std::vector<char> buf(n + 1, '\0');
  GetTempPathA(n + 1, buf.data());
  return std::string(buf.data());  // cut at the first NUL
}

// The user's own temporary folder: no other user may create names in it.
std::string OwnTempDir() { return SystemTempDir(); }

bool FileIsReadOnly(const std::string& path) {
  WIN32_FIND_DATAW fd;
  // The attributes come from a directory search on the name; a missing entry reads as not
  // read-only.
  const HANDLE h = FindFirstFileW(WidePath(path).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace sleevo
