#include "support/jUtils.h"

#include <cstring>

#include "support/sysutils.h"

std::string IntToBin(int32_t value, uint16_t digits) {
  // The magnitude of a negative value; int64 so that INT32_MIN has one.
  int64_t v = value < 0 ? -int64_t(value) : int64_t(value);
  std::string out;
  do {
    out.insert(out.begin(), (v & 1) ? '1' : '0');
    v /= 2;
  } while (v != 0);
  if (digits > out.size()) out.insert(0, digits - out.size(), '0');
  return out;
}

uint8_t GetBits(uint8_t start, uint8_t count, uint8_t value) {
  unsigned v = value;
  if (start > 1) v = (v << (start - 1)) & 0xFF;
  if (count < 8) v >>= (8 - count);
  return uint8_t(v);
}

std::string ReflowHtmlText(std::string_view page) {
  // Equivalent to the two passes over a scratch file: a line break after every ">", then each
  // line trimmed and joined to the previous one unless it starts with "<". Lines end at LF
  // (CRs are dropped) and at the break after ">"; Ctrl-Z ends the page.
  if (const auto eof = page.find('\x1a'); eof != std::string_view::npos) page = page.substr(0, eof);
  static const auto isEnd = [] {
    struct Table { bool v[256]{}; } t;
    t.v[uint8_t('>')] = t.v[uint8_t('\n')] = t.v[uint8_t('\r')] = true;
    return t;
  }();
  std::string out;
  out.reserve(page.size() + page.size() / 8);
  std::string scratch;
  const char* p = page.data();
  const char* const end = p + page.size();
  while (p < end) {
    // One line of the scratch file: up to and including ">", or up to "\n" (excluded).
    const char* q = p;
    bool hasCr = false;
    for (;;) {
      while (q < end && !isEnd.v[uint8_t(*q)]) ++q;
      if (q < end && *q == '\r') { hasCr = true; ++q; continue; }
      break;
    }
    const char* lineEnd;
    const char* next;
    if (q == end) { lineEnd = next = end; }
    else if (*q == '>') { lineEnd = next = q + 1; }
    else { lineEnd = q; next = q + 1; }  // '\n'
    const char* b = p;
    const char* e = lineEnd;
    if (hasCr) {
      scratch.clear();
      for (const char* r = b; r < e; ++r)
        if (*r != '\r') scratch.push_back(*r);
      b = scratch.data();
      e = b + scratch.size();
    }
    // TrimLine: leading blanks, dots and tabs; then, for two or more left, trailing blanks.
    while (b < e && (*b == ' ' || *b == '.' || *b == '\t')) ++b;
    if (e - b >= 2)
      while (e > b && e[-1] == ' ') --e;
    if (b < e) {
      if (*b == '<') out.append("\r\n", 2);
      out.append(b, size_t(e - b));
    }
    p = next;
  }
  return out;
}

void ReflowHtml(const std::string& sourceFile, const std::string& destFile) {
  using namespace sleevo;
  if (!FileExists(sourceFile)) return;
  const std::string page = ReadWholeFile(sourceFile);
  const std::string text = ReflowHtmlText(page);
  FILE* f = RecreateFile(destFile);
  if (!f) throw EInOutError("Cannot create \"" + destFile + "\": " + LastSystemError());
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  const std::string why = ok ? std::string() : LastSystemError();
  if (fclose(f) != 0 || !ok)
    throw EInOutError("Cannot write \"" + destFile + "\": " + (why.empty() ? LastSystemError() : why));
}

std::string GetTempDir() { return sleevo::SystemTempDir(); }

bool IsFileReadOnly(const std::string& fileName) { return sleevo::FileIsReadOnly(fileName); }
