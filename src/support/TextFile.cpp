#include "support/TextFile.h"

#include "support/sysutils.h"

namespace sleevo {

std::vector<std::string> SplitTextLines(std::string_view data) {
  std::vector<std::string> lines;
  ForEachTextLine(data, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

TFileRead ReadFileUpTo(const std::string& path, uint64_t maxSize, std::string& data) {
  data.clear();
  FILE* f = OpenFile(path, "rb");
  if (!f) return TFileRead::Failed;
  // Where the size is known it decides before anything is read; elsewhere (a pipe) and for a
  // file that grows meanwhile the count of bytes read does.
  const int64_t size = FileSizeOf(f);
  if (size > 0 && uint64_t(size) > maxSize) {
    fclose(f);
    return TFileRead::TooLarge;
  }
  if (size >= 0 && !SeekFile(f, 0)) {
    fclose(f);
    return TFileRead::Failed;
  }
  if (size > 0) data.reserve(size_t(size));
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    if (data.size() + n > maxSize) {
      fclose(f);
      data = std::string();
      return TFileRead::TooLarge;
    }
    data.append(buf, n);
  }
  const bool ok = !ferror(f);
  fclose(f);
  return ok ? TFileRead::Whole : TFileRead::Failed;
}

}  // namespace sleevo
