// Settings and blacklist files as an attacker or a damaged disk would leave them, made in code.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace sleevo::testing {

inline std::string LineFeeds(size_t count) { return std::string(count, '\n'); }

// One section holding count keys K00000=0, K00001=1, ...
inline std::string IniWithKeys(int count) {
  std::string text = "[General]\r\n";
  char line[32];
  for (int i = 0; i < count; ++i) text.append(line, size_t(std::snprintf(line, sizeof line, "K%05d=%d\r\n", i, i)));
  return text;
}

// count sections [S00000], [S00001], ... with no lines of their own.
inline std::string IniWithSections(int count) {
  std::string text;
  char line[32];
  for (int i = 0; i < count; ++i) text.append(line, size_t(std::snprintf(line, sizeof line, "[S%05d]\r\n", i)));
  return text;
}

// count blacklist entries as the plug-in writes them.
inline std::string BlacklistWithEntries(int count) {
  std::string text;
  char line[64];
  for (int i = 0; i < count; ++i)
    text.append(line, size_t(std::snprintf(line, sizeof line, "ARTIST %d - ALBUM %d-FRONT\r\n", i, i)));
  return text;
}

// head, then copies of filler until the text is longer than size.
inline std::string PaddedBeyond(size_t size, std::string head, const std::string& filler) {
  while (head.size() <= size) head += filler;
  return head;
}

}  // namespace sleevo::testing
