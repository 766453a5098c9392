// Walks the lines of a page the way the scrapers read a text file: a line ends at LF or CR LF, a
// CR elsewhere is dropped, Ctrl-Z ends the text, and reading past the end gives empty lines.
// Lines are views into one buffer found as they are read, so a page of millions of short lines
// costs no more memory than the page itself.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/sysutils.h"

class TLineCursor {
public:
  // Views text, which must outlive the cursor.
  explicit TLineCursor(std::string_view text) : text_(Cut(text)) {}
  // Owns text.
  explicit TLineCursor(std::string&& text) : owned_(std::move(text)), text_(Cut(owned_)) {}
  // Neither copied nor moved: the views point into owned_. FromFile returns a prvalue.
  TLineCursor(const TLineCursor&) = delete;
  TLineCursor& operator=(const TLineCursor&) = delete;

  // The lines of a file; raises sleevo::EInOutError when it cannot be read.
  static TLineCursor FromFile(const std::string& path) { return TLineCursor(sleevo::ReadWholeFile(path)); }

  // Every line as its own string; for tests and small texts only.
  static std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> out;
    for (TLineCursor c(text); !c.Eof();) out.emplace_back(c.Next());
    return out;
  }

  bool Eof() const { return pos_ >= text_.size(); }

  // The next line; valid until the next call.
  std::string_view Next() {
    if (Eof()) return std::string_view();
    const char* start = text_.data() + pos_;
    const size_t left = text_.size() - pos_;
    const void* nl = std::memchr(start, '\n', left);
    const size_t len = nl ? size_t(static_cast<const char*>(nl) - start) : left;
    pos_ += len + 1;
    std::string_view line(start, len);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') == std::string_view::npos) return line;
    line_.clear();
    for (char c : line)
      if (c != '\r') line_.push_back(c);
    return line_;
  }
  // Reads count lines and returns the last of them.
  std::string_view Skip(int count) {
    std::string_view line;
    for (int i = 0; i < count; ++i) line = Next();
    return line;
  }
  // Reads up to and including the first line that contains text; false at the end of the lines.
  bool SkipPast(std::string_view text, std::string* found = nullptr) {
    const TFinder finder(text);
    while (!Eof()) {
      const std::string_view line = Next();
      if (finder.In(line)) {
        if (found) found->assign(line);
        return true;
      }
    }
    return false;
  }
  // The same, testing the ASCII upper-cased form of each line.
  bool SkipPastUpper(std::string_view upperText, std::string* found = nullptr) {
    while (!Eof()) {
      const std::string_view line = Next();
      if (ContainsUpper(line, upperText)) {
        if (found) found->assign(line);
        return true;
      }
    }
    return false;
  }

  // Whether the ASCII upper-cased form of line contains upperText (given in upper case), without
  // making that form. Meant for the sites' short fixed markers.
  static bool ContainsUpper(std::string_view line, std::string_view upperText) {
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

  static std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperChar(c);
    return out;
  }

  // Substring search that stays linear in the line whatever the needle: a needle taken from tags
  // (the German site's echo of the search text) may be long and repetitive, where a plain search
  // could take the product of both lengths.
  class TFinder {
  public:
    explicit TFinder(std::string_view needle) : needle_(needle) {
      if (needle_.size() <= kShort) return;
      fail_.assign(needle_.size() + 1, 0);
      size_t k = 0;
      for (size_t i = 1; i < needle_.size(); ++i) {
        while (k > 0 && needle_[i] != needle_[k]) k = fail_[k];
        if (needle_[i] == needle_[k]) ++k;
        fail_[i + 1] = k;
      }
    }
    bool In(std::string_view hay) const {
      if (needle_.size() <= kShort) return hay.find(needle_) != std::string_view::npos;
      size_t k = 0;
      for (char c : hay) {
        while (k > 0 && c != needle_[k]) k = fail_[k];
        if (c == needle_[k] && ++k == needle_.size()) return true;
      }
      return false;
    }

  private:
    static constexpr size_t kShort = 32;
    std::string_view needle_;
    std::vector<size_t> fail_;
  };

private:
  static std::string_view Cut(std::string_view text) {
    if (const size_t eof = text.find('\x1a'); eof != std::string_view::npos) text = text.substr(0, eof);
    return text;
  }

  std::string owned_;
  std::string_view text_;
  size_t pos_ = 0;
  std::string line_;  // a line with CRs inside, without them
};
