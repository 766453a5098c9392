// URLs as the grabbers build them from tag text, and response bodies that look gzipped: the
// request never carries a byte that could split its line or add a header, and inflating stays
// within its bound.
#include <cstdint>
#include <string>

#include "grabbers/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    try {
      const std::string out = InflateGzip(input, 1 << 20);
      if (out.size() > (1u << 20)) __builtin_trap();
    } catch (const EHttpError&) {
    }
    return 0;
  }
  static THttpClient http;
  http.SetRequestMethod((data[0] & 2) ? "POST" : "GET");
  try {
    http.SetURL(input);
  } catch (const EHttpError&) {
    return 0;
  }
  const THttpRequest r = http.Request();
  for (unsigned char c : r.Target)
    if (c <= 0x20 || c >= 0x7F) __builtin_trap();
  for (unsigned char c : r.Host)
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '@') __builtin_trap();
  if (r.Port < 1 || r.Port > 65535 || r.Target.empty() || r.Target[0] != '/') __builtin_trap();
  return 0;
}
