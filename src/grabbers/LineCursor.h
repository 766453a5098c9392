// Walks the lines of a re-flowed page the way the scrapers read a text file: reading past the
// end gives empty lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/TextFile.h"
#include "support/sysutils.h"

class TLineCursor {
public:
  explicit TLineCursor(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // The lines of a file; raises sleevo::EInOutError when it cannot be read.
  static TLineCursor FromFile(const std::string& path) { return TLineCursor(Split(sleevo::ReadWholeFile(path))); }

  // Lines by the text-file rules (LF or CR LF ends a line, a lone CR is dropped, Ctrl-Z ends the
  // text).
  static std::vector<std::string> Split(std::string_view text) { return sleevo::SplitTextLines(text); }

  bool Eof() const { return next_ >= lines_.size(); }
  const std::string& Next() {
    static const std::string empty;
    return next_ < lines_.size() ? lines_[next_++] : (++next_, empty);
  }
  // Reads count lines and returns the last of them.
  std::string Skip(int count) {
    std::string line;
    for (int i = 0; i < count; ++i) line = Next();
    return line;
  }
  // Reads up to and including the first line that contains text; false at the end of the lines.
  bool SkipPast(const std::string& text, std::string* found = nullptr) {
    while (!Eof()) {
      const std::string& line = Next();
      if (line.find(text) != std::string::npos) {
        if (found) *found = line;
        return true;
      }
    }
    return false;
  }
  // The same, testing the ASCII upper-cased form of each line.
  bool SkipPastUpper(const std::string& upperText, std::string* found = nullptr) {
    while (!Eof()) {
      const std::string& line = Next();
      if (ContainsUpper(line, upperText)) {
        if (found) *found = line;
        return true;
      }
    }
    return false;
  }

  // Whether the ASCII upper-cased form of line contains upperText (given in upper case), without
  // making that form.
  static bool ContainsUpper(const std::string& line, const std::string& upperText) {
    const size_t n = upperText.size();
    if (n == 0) return true;
    if (line.size() < n) return false;
    const char first = upperText[0];
    for (size_t i = 0; i + n <= line.size(); ++i) {
      if (UpperChar(line[i]) != first) continue;
      size_t k = 1;
      while (k < n && UpperChar(line[i + k]) == upperText[k]) ++k;
      if (k == n) return true;
    }
    return false;
  }
  static char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

  static std::string Upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  }

private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};
