// Walks the lines of a re-flowed page the way the scrapers read a text file: reading past the
// end gives empty lines.
#pragma once

#include <string>
#include <vector>

#include "support/TextFile.h"
#include "support/sysutils.h"

class TLineCursor {
public:
  explicit TLineCursor(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // The lines of a file; raises sleevo::EInOutError when it cannot be read.
  static TLineCursor FromFile(const std::string& path) {
    std::vector<std::string> lines;
    if (!sleevo::ReadTextFileLines(path, lines))
      throw sleevo::EInOutError("Cannot read \"" + path + "\": " + sleevo::LastSystemError());
    return TLineCursor(std::move(lines));
  }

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
      if (Upper(line).find(upperText) != std::string::npos) {
        if (found) *found = line;
        return true;
      }
    }
    return false;
  }

  static std::string Upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  }

private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};
