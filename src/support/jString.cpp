#include "support/jString.h"

#include <algorithm>

void TrimLine(std::string& s) {
  if (s.empty()) return;
  size_t lead = 0;
  while (lead < s.size() && (s[lead] == ' ' || s[lead] == '.' || s[lead] == '\t')) ++lead;
  s.erase(0, lead);
  if (s.size() < 2) return;
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  s.resize(end);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

std::string ReplaceAll(std::string& s, const std::string& find, const std::string& replace) {
  if (find.empty()) return s;
  if (replace.find(find) != std::string::npos) {
    // Searching again from the start would never end; one pass from left to right does.
    std::string out;
    size_t from = 0, p;
    while ((p = s.find(find, from)) != std::string::npos) {
      out.append(s, from, p - from).append(replace);
      from = p + find.size();
    }
    out.append(s, from, std::string::npos);
    s = std::move(out);
    return s;
  }
  // An occurrence that a replacement creates can start no earlier than find.size() - 1 bytes
  // before it, so the search resumes there rather than at the start: same result, linear time.
  size_t p = s.find(find);
  while (p != std::string::npos) {
    s.replace(p, find.size(), replace);
    const size_t back = find.size() - 1;
    p = s.find(find, p > back ? p - back : 0);
  }
  return s;
}

std::string ReplaceChar(const std::string& s, char fromChar, char toChar) {
  std::string out = s;
  std::replace(out.begin(), out.end(), fromChar, toChar);
  return out;
}

void Latin2ToWin1250(std::string& s) {
  for (char& ch : s) {
    switch (static_cast<unsigned char>(ch)) {
      case 0xA1: ch = char(0xA5); break;
      case 0xA6: ch = char(0x8C); break;
      case 0xAC: ch = char(0x8F); break;
      case 0xB1: ch = char(0xB9); break;
      case 0xB6: ch = char(0x9C); break;
      case 0xBC: ch = char(0x9F); break;
      default: break;
    }
  }
}
