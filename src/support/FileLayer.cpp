/*
 * Rewrites a track by building a full copy next to it and exchanging the copy with the original,
 * so the track's name only ever holds a complete file. TCopyBuilder fills the copy in order from
 * buffered new bytes and ranges of the source. RewriteThroughCopy opens both files, runs the
 * caller's build, closes the files and then exchanges them, restoring or keeping files when the
 * exchange fails. ReadFileUpTo is a separate bounded whole-file reader.
 */
#include "support/FileLayer.h"

#include <algorithm>
#include <random>
#include <vector>

namespace sleevo {

namespace {

std::string RandomSuffix() {
  // Each thread seeds its own generator once, so concurrent rewrites need no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  // Ten characters from 36 give the temporary and backup names their random ends.
  for (int i = 0; i < 10; ++i) s.push_back(digits[rng() % 36]);
  return s;
}

}  // namespace

void TCopyBuilder::Bytes(std::string_view bytes) {
  pending_.append(bytes);
  // Pending bytes are written once they reach 1 MiB, so memory use stays bounded.
  if (pending_.size() >= (size_t(1) << 20)) Flush();
}

void TCopyBuilder::Flush() {
  if (pending_.empty()) return;
  copy_.WriteAt(to_, pending_.data(), pending_.size());
  // The offset passed is the start of the bytes just written, taken before to_ advances.
  copy_.StartWriteback(to_, int64_t(pending_.size()));
  to_ += int64_t(pending_.size());
  pending_.clear();
}

void TCopyBuilder::Copy(int64_t from, int64_t count) {
  // Written so that no sum can overflow: count is compared against size_ - from rather than adding
  // from + count.
  if (from < 0 || count < 0 || from > size_ || count > size_ - from)
    throw EInOutError("Cannot copy beyond the end of the track", "read", "", "", 0);
  // Pending bytes must land before the copied range, or the output would be out of order.
  Flush();
  // Copied inside the system in large steps where it can, else through a buffer.
  constexpr int64_t kRangeStep = int64_t(8) << 20, kBufferStep = int64_t(1) << 20;
  const int64_t end = from + count;
  while (from < end) {
    // For example, 20 MiB with ranges available go in steps of 8, 8 and 4 MiB.
    size_t n = size_t(std::min<int64_t>(ranges_ ? kRangeStep : kBufferStep, end - from));
    // Once a range copy fails, ranges_ stays false, and this step and all later ones go through
    // the 1 MiB buffer.
    if (!ranges_ || !copy_.CopyRangeFrom(source_, from, to_, n)) {
      ranges_ = false;
      n = size_t(std::min<int64_t>(kBufferStep, end - from));
      buffer_.resize(size_t(kBufferStep));
      source_.ReadAt(from, buffer_.data(), n);
      copy_.WriteAt(to_, buffer_.data(), n);
    }
    copy_.StartWriteback(to_, int64_t(n));
    from += int64_t(n);
    to_ += int64_t(n);
  }
}

void TCopyBuilder::Finish() {
  Flush();
  copy_.Sync();
}

void ReplaceHeadThroughCopy(TFileLayer& layer, const std::string& track, int64_t oldHeadSize,
                            std::string_view newHead) {
  RewriteThroughCopy(layer, track, [&](TCopyBuilder& b) {
    const int64_t size = b.SourceSize();
    // A negative or oversized oldHeadSize drops the whole old file; for example, -1 leaves a copy
    // holding only newHead.
    const int64_t head = oldHeadSize < 0 || oldHeadSize > size ? size : oldHeadSize;
    // The head goes in first, so that the copy is complete before it takes the track's name.
    b.Bytes(newHead);
    b.Copy(head, size - head);
  });
}

void RewriteThroughCopy(TFileLayer& layer, const std::string& trackName,
                        const std::function<void(TCopyBuilder&)>& build) {
  // A track reached through a symbolic link is replaced where it lies, so the link stays a link.
  const std::string track = layer.ResolvedPath(trackName);
  const std::string dir = ExtractFileDir(track);
  const std::string name = ExtractFileName(track);
  const std::string prefix = name + std::string(kRewriteCopyMarker);
  // Removes copies that earlier runs left behind under this track's prefix before a new one is
  // made.
  for (const auto& stale : layer.ListPrefixed(dir, prefix)) layer.Remove(IncludeTrailingDelimiter(dir) + stale);

  std::string reason;
  auto source = layer.OpenExclusive(track, false, reason);
  if (!source)
    throw EInOutError("Cannot open file \"" + track + "\". " + reason, "open", track, reason, layer.LastFailureCode());

  std::string copyPath;
  std::unique_ptr<TFileHandle> copy;
  // Up to 16 random names are tried; if all 16 fail, the last name and reason go into the error.
  for (int attempt = 0; attempt < 16 && !copy; ++attempt) {
    copyPath = (dir.empty() ? std::string() : IncludeTrailingDelimiter(dir)) + prefix + RandomSuffix();
    copy = layer.CreateNew(copyPath, reason);
  }
  if (!copy)
    throw EInOutError("Cannot create file \"" + copyPath + "\". " + reason, "create", copyPath, reason,
                      layer.LastFailureCode());

  bool keepCopy = false;
  try {
    {
      TCopyBuilder builder(*source, *copy);
      build(builder);
      builder.Finish();
    }
    // Both files are closed before the exchange, which renames them.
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
        // After a full exchange the backup holds the old track and is no longer needed.
        layer.Remove(backup);
        return;
      case TExchange::TargetKept:
        // The track is untouched, so the copy is removed in the catch below.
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
        // The old track is back under its name; the throw below reports the failure.
        break;
      case TExchange::TargetGone:
        // When there is no old track to restore, a copy that cannot take the name is kept and
        // named in the error.
        if (layer.Move(copyPath, track, more)) return;
        keepCopy = true;
        throw failed("Cannot replace \"" + track + "\". " + reason + " The new track is \"" + copyPath + "\".");
    }
    throw failed("Cannot replace \"" + track + "\". " + reason);
  } catch (...) {
    copy.reset();
    // A kept copy is the only full new track, so only it survives a failure.
    if (!keepCopy) layer.Remove(copyPath);
    throw;
  }
}

std::string ReadFileUpTo(const std::string& path, size_t limit) {
  std::string why;
  std::FILE* f = OpenForReading(path, &why);
  if (!f) throw EInOutError("Cannot open \"" + path + "\": " + why);
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() <= limit) data.append(buf, n);
  // The error flag is read before fclose, which invalidates the stream.
  const bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) throw EInOutError("Cannot read \"" + path + "\": " + LastSystemError());
  return data;
}

}  // namespace sleevo
