#include "support/FileLayer.h"

#include <random>
#include <vector>

namespace sleevo {

namespace {

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 10; ++i) s.push_back(digits[rng() % 36]);
  return s;
}

}  // namespace

void ReplaceHeadThroughCopy(TFileLayer& layer, const std::string& track, int64_t oldHeadSize,
                            std::string_view newHead) {
  const std::string dir = ExtractFileDir(track);
  const std::string name = ExtractFileName(track);
  const std::string prefix = name + std::string(kRewriteCopyMarker);
  for (const auto& stale : layer.ListPrefixed(dir, prefix)) layer.Remove(IncludeTrailingDelimiter(dir) + stale);

  std::string reason;
  auto source = layer.OpenExclusive(track, false, reason);
  if (!source) throw EInOutError("Cannot open file \"" + track + "\". " + reason);
  const int64_t size = source->Size();
  if (oldHeadSize < 0 || oldHeadSize > size) oldHeadSize = size;

  std::string copyPath;
  std::unique_ptr<TFileHandle> copy;
  for (int attempt = 0; attempt < 16 && !copy; ++attempt) {
    copyPath = (dir.empty() ? std::string() : IncludeTrailingDelimiter(dir)) + prefix + RandomSuffix();
    copy = layer.CreateNew(copyPath, reason);
  }
  if (!copy) throw EInOutError("Cannot create file \"" + copyPath + "\". " + reason);

  try {
    // The head goes in first, so that the copy is complete before it takes the track's name.
    copy->WriteAt(0, newHead.data(), newHead.size());
    std::vector<char> buffer(size_t(1) << 20);
    int64_t from = oldHeadSize, to = int64_t(newHead.size());
    while (from < size) {
      const size_t n = size_t(std::min<int64_t>(int64_t(buffer.size()), size - from));
      if (!copy->CopyRangeFrom(*source, from, to, n)) {
        source->ReadAt(from, buffer.data(), n);
        copy->WriteAt(to, buffer.data(), n);
      }
      copy->StartWriteback(to, int64_t(n));
      from += int64_t(n);
      to += int64_t(n);
    }
    copy->Sync();
    copy.reset();
    source.reset();
    if (!layer.Replace(copyPath, track, reason))
      throw EInOutError("Cannot replace \"" + track + "\". " + reason);
  } catch (...) {
    copy.reset();
    layer.Remove(copyPath);
    throw;
  }
}

}  // namespace sleevo
