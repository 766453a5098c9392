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

void ReplaceHeadThroughCopy(TFileLayer& layer, const std::string& trackName, int64_t oldHeadSize,
                            std::string_view newHead) {
  // A track reached through a symbolic link is replaced where it lies, so the link stays a link.
  const std::string track = layer.ResolvedPath(trackName);
  const std::string dir = ExtractFileDir(track);
  const std::string name = ExtractFileName(track);
  const std::string prefix = name + std::string(kRewriteCopyMarker);
  for (const auto& stale : layer.ListPrefixed(dir, prefix)) layer.Remove(IncludeTrailingDelimiter(dir) + stale);

  std::string reason;
  auto source = layer.OpenExclusive(track, false, reason);
  if (!source)
    throw EInOutError("Cannot open file \"" + track + "\". " + reason, "open", track, reason, layer.LastFailureCode());
  const int64_t size = source->Size();
  if (oldHeadSize < 0 || oldHeadSize > size) oldHeadSize = size;

  std::string copyPath;
  std::unique_ptr<TFileHandle> copy;
  for (int attempt = 0; attempt < 16 && !copy; ++attempt) {
    copyPath = (dir.empty() ? std::string() : IncludeTrailingDelimiter(dir)) + prefix + RandomSuffix();
    copy = layer.CreateNew(copyPath, reason);
  }
  if (!copy)
    throw EInOutError("Cannot create file \"" + copyPath + "\". " + reason, "create", copyPath, reason,
                      layer.LastFailureCode());

  bool keepCopy = false;
  try {
    // The head goes in first, so that the copy is complete before it takes the track's name.
    copy->WriteAt(0, newHead.data(), newHead.size());
    // Copied inside the system in large steps where it can, else through a buffer.
    constexpr int64_t kRangeStep = int64_t(8) << 20, kBufferStep = int64_t(1) << 20;
    std::vector<char> buffer;
    bool ranges = true;
    int64_t from = oldHeadSize, to = int64_t(newHead.size());
    while (from < size) {
      size_t n = size_t(std::min<int64_t>(ranges ? kRangeStep : kBufferStep, size - from));
      if (!ranges || !copy->CopyRangeFrom(*source, from, to, n)) {
        ranges = false;
        n = size_t(std::min<int64_t>(kBufferStep, size - from));
        buffer.resize(size_t(kBufferStep));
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
    const std::string backup = (dir.empty() ? std::string() : IncludeTrailingDelimiter(dir)) + name +
                               std::string(kRewriteBackupMarker) + RandomSuffix();
    std::string more;
    const TExchange exchanged = layer.Exchange(copyPath, track, backup, reason);
    // Taken now: the moves below may fail for reasons of their own.
    const int code = layer.LastFailureCode();
    auto failed = [&](const std::string& message) {
      return EInOutError(message, "replace", track, reason, code);
    };
    switch (exchanged) {
      case TExchange::Done:
        layer.Remove(backup);
        return;
      case TExchange::TargetKept:
        break;
      case TExchange::TargetAtBackup:
        // The track's name is free: the new file takes it, else the old one goes back.
        if (layer.Move(copyPath, track, more)) {
          layer.Remove(backup);
          return;
        }
        if (!layer.Move(backup, track, more)) {
          keepCopy = true;
          throw failed("Cannot replace \"" + track + "\". " + reason + " The old track is \"" + backup +
                       "\", the new one \"" + copyPath + "\".");
        }
        break;
      case TExchange::TargetGone:
        if (layer.Move(copyPath, track, more)) return;
        keepCopy = true;
        throw failed("Cannot replace \"" + track + "\". " + reason + " The new track is \"" + copyPath + "\".");
    }
    throw failed("Cannot replace \"" + track + "\". " + reason);
  } catch (...) {
    copy.reset();
    if (!keepCopy) layer.Remove(copyPath);
    throw;
  }
}

}  // namespace sleevo
