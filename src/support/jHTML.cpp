#include "support/jHTML.h"

void StripTags(std::string& s) {
  // A tag runs from a "<" to the first ">" after it. A ">" that stands before any "<" is text
  // (re-flowed pages carry such lines) and stays.
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t open = s.find('<', pos);
    const size_t close = open == std::string::npos ? open : s.find('>', open);
    if (close == std::string::npos) {
      out.append(s, pos, std::string::npos);
      break;
    }
    out.append(s, pos, open - pos);
    pos = close + 1;
  }
  size_t b = 0, e = out.size();
  while (b < e && static_cast<unsigned char>(out[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(out[e - 1]) <= 32) --e;
  s = out.substr(b, e - b);
}
