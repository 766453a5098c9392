#include "support/jHTML.h"

#include "support/jString.h"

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
  s = Trim(out);
}
