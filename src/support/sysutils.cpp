// The portable half of sysutils: UTF conversions and path splitting.
#include "support/sysutils.h"

#include "support/FileLayer.h"

#include <atomic>

namespace sleevo {

namespace {
// Relaxed atomics: the totals are only counted and read, and they order no other memory access.
std::atomic<uint64_t> fileAccesses{0};
std::atomic<uint64_t> fileSyncs{0};
}

uint64_t FileSyncCount() { return fileSyncs.load(std::memory_order_relaxed); }

bool SyncFile(FILE* file) {
  // Counted before the flush, so a sync that fails still counts.
  fileSyncs.fetch_add(1, std::memory_order_relaxed);
  return fflush(file) == 0 && SyncFileToDisk(file);
}

uint64_t FileAccessCount() { return fileAccesses.load(std::memory_order_relaxed); }
void CountFileAccess() { fileAccesses.fetch_add(1, std::memory_order_relaxed); }

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  // cont checks the bound too, so a sequence cut off at the end falls to the last branch: its lead
  // byte alone becomes U+FFFD, and the bytes after it decode on their own.
  auto cont = [&](size_t k) { return k < n && (uint8_t(text[k]) & 0xC0) == 0x80; };
  while (i < n) {
    const uint8_t b = uint8_t(text[i]);
    uint32_t c;
    size_t len;
    // Lead bytes C0 and C1 are left out because they could only encode code points below 0x80.
    if (b < 0x80) { c = b; len = 1; }
    else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) { c = ((b & 0x1F) << 6) | (uint8_t(text[i + 1]) & 0x3F); len = 2; }
    else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
      c = ((b & 0x0F) << 12) | ((uint8_t(text[i + 1]) & 0x3F) << 6) | (uint8_t(text[i + 2]) & 0x3F);
      len = 3;
      // An overlong three-byte form or an encoded surrogate consumes all three bytes but becomes
      // U+FFFD.
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) { c = 0xFFFD; }
    } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      c = ((b & 0x07) << 18) | ((uint8_t(text[i + 1]) & 0x3F) << 12) | ((uint8_t(text[i + 2]) & 0x3F) << 6) |
          (uint8_t(text[i + 3]) & 0x3F);
      len = 4;
      // F4 90 80 80 would give 0x110000, beyond Unicode, and becomes U+FFFD.
      if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
    } else { c = 0xFFFD; len = 1; }
    // A code point above the BMP goes out as a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // giving D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i += len;
  }
  return out;
}

std::string ExtractFileDir(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  if (p == std::string::npos) return {};
  // A delimiter at position 0 is kept, so "/a" gives "/" rather than empty; "a/b" gives "a".
  return path.substr(0, p == 0 ? 1 : p);
}

std::string ExtractFileName(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFileExt(const std::string& path) {
  // Only the last path component is searched, so a dot in a folder name is never taken: "x.d/name"
  // gives empty, while "a.tar.gz" gives ".gz".
  const std::string name = ExtractFileName(path);
  const auto p = name.rfind('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string IncludeTrailingDelimiter(const std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return path;
  // An empty path becomes the delimiter alone.
  return path + PathDelim;
}

bool SeekFile(FILE* file, int64_t position) {
#ifdef _WIN32
  return _fseeki64(file, position, SEEK_SET) == 0;
#else
  return fseeko(file, position, SEEK_SET) == 0;
#endif
}

int64_t FileSizeOf(FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  // Seeking to the end moves the position; callers such as ReadFileUpTo seek back with SeekFile.
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
#endif
}

FILE* OpenRegularFile(const std::string& path, bool* notRegular) {
  CountFileAccess();
  std::string why;
  FILE* f = OpenForReading(path, &why);
  // Set only when the open failed, and then only for the not-a-regular-file reason; any other
  // failure leaves it false.
  if (notRegular) *notRegular = !f && why == kNotRegularFile;
  return f;
}

std::string ReadWholeFile(const std::string& path) {
  bool notRegular = false;
  FILE* f = OpenRegularFile(path, &notRegular);
  if (!f) throw EInOutError("Cannot open \"" + path + "\": " + (notRegular ? "not a regular file" : LastSystemError()));
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  const bool bad = ferror(f);
  fclose(f);
  if (bad) throw EInOutError("Cannot read \"" + path + "\": " + LastSystemError());
  return data;
}

FILE* RecreateFile(const std::string& path) {
  // The removal's result is not checked: CreateNewFile fails anyway if anything still holds the
  // name.
  RemoveFile(path);
  return CreateNewFile(path);
}

namespace {

// Writes data to aside, created anew, then renames it over path; aside is gone either way.
void WriteAsideThenReplace(const std::string& path, const std::string& aside, std::string_view data, bool sync) {
  FILE* f = RecreateFile(aside);
  if (!f) throw EInOutError("Cannot write \"" + path + "\": " + LastSystemError());
  const bool written = fwrite(data.data(), 1, data.size(), f) == data.size() && (!sync || SyncFile(f));
  // The reason is taken before fclose, which may set the system error again.
  const std::string reason = written ? std::string() : LastSystemError();
  if (fclose(f) != 0 || !written) {
    const std::string why = reason.empty() ? LastSystemError() : reason;
    RemoveFile(aside);
    throw EInOutError("Cannot write \"" + path + "\": " + why);
  }
  std::string error;
  if (!ReplaceFileWith(aside, path, &error)) {
    RemoveFile(aside);
    throw EInOutError("Cannot write \"" + path + "\": " + error);
  }
}

}  // namespace

// Passes sync, so the new bytes reach the disk before the rename replaces the old file.
void WriteFileAtomic(const std::string& path, std::string_view data) {
  // The copy stays in the target's folder so that the final rename never crosses volumes.
  WriteAsideThenReplace(path, path + ".sleevo-new", data, true);
}

void WriteNewFile(const std::string& path, std::string_view data) {
  // Unsynced, and with an aside suffix other than WriteFileAtomic's.
  WriteAsideThenReplace(path, path + ".new", data, false);
}

}  // namespace sleevo
