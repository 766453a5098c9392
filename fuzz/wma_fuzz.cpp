// The ASF header walk over arbitrary bytes.
#include <cstdint>
#include <cstdio>

#include "tags/WMAfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  sleevo::TWMAfile wma;
  wma.ReadHeader(f);
  std::fclose(f);
  return 0;
}
