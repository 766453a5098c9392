// Shared by the tag writing tests: tracks built in code and a file layer that counts what is
// written and can run out of room or fail the final exchange.
#pragma once

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/TestUtil.h"
#include "support/FileLayer.h"
#include "tags/ID3v2.h"
#include "tags/TagBytes.h"
#include "tags/TagCover.h"

namespace tagwrite {

// Audio-like bytes (an MPEG frame header and varied filler) and an ID3v1 tag at the end.
inline std::string Audio(size_t size) {
  std::string a = tagbytes::MpegFrame();
  uint32_t x = 12345;
  while (a.size() < size) {
    x = x * 1103515245u + 12345u;
    a.push_back(static_cast<char>(x >> 16));
  }
  return a + tagbytes::Id3v1("Title", "Artist", "Album", "2001", "", 3, 12);
}

inline std::string Picture(size_t size, char fill = 'p') {
  std::string p = "\xFF\xD8\xFF\xE0";
  p.resize(size, fill);
  return p;
}

class CountingLayer : public sleevo::TFileLayer {
public:
  int64_t written = 0;
  int64_t budget = -1;  // bytes that may still be written; -1: no limit
  bool failReplace = false;
  int replaces = 0;

  std::unique_ptr<sleevo::TFileHandle> OpenExclusive(const std::string& path, bool forWriting,
                                                     std::string& reason) override {
    auto h = Wrap(real_.OpenExclusive(path, forWriting, reason), path);
    failureCode_ = real_.LastFailureCode();
    return h;
  }
  std::unique_ptr<sleevo::TFileHandle> CreateNew(const std::string& path, std::string& reason) override {
    auto h = Wrap(real_.CreateNew(path, reason), path);
    failureCode_ = real_.LastFailureCode();
    return h;
  }
  bool Replace(const std::string& source, const std::string& target, std::string& reason) override {
    if (failReplace) {
      failureCode_ = EXDEV;
      reason = std::strerror(EXDEV);
      errno = 0;  // the code is the one recorded here, not whatever the system says later
      return false;
    }
    ++replaces;
    const bool done = real_.Replace(source, target, reason);
    failureCode_ = real_.LastFailureCode();
    return done;
  }
  bool Remove(const std::string& path) override { return real_.Remove(path); }
  std::string ResolvedPath(const std::string& path) override { return real_.ResolvedPath(path); }
  std::vector<std::string> ListPrefixed(const std::string& dir, const std::string& prefix) override {
    return real_.ListPrefixed(dir, prefix);
  }

private:
  class Handle : public sleevo::TFileHandle {
  public:
    Handle(std::unique_ptr<sleevo::TFileHandle> h, CountingLayer& owner, std::string path)
        : h_(std::move(h)), owner_(owner), path_(std::move(path)) {}
    int64_t Size() override { return h_->Size(); }
    void ReadAt(int64_t o, void* b, size_t n) override { h_->ReadAt(o, b, n); }
    void WriteAt(int64_t o, const void* b, size_t n) override {
      if (owner_.budget >= 0 && int64_t(n) > owner_.budget) {
        // As a full disk does: what fits is written, then the write fails.
        h_->WriteAt(o, b, size_t(owner_.budget));
        owner_.written += owner_.budget;
        owner_.budget = 0;
        throw sleevo::EInOutError("Cannot write \"" + path_ + "\": " + std::strerror(ENOSPC), "write", path_,
                                  std::strerror(ENOSPC), ENOSPC);
      }
      h_->WriteAt(o, b, n);
      owner_.written += int64_t(n);
      if (owner_.budget >= 0) owner_.budget -= int64_t(n);
    }
    void SetSize(int64_t s) override { h_->SetSize(s); }
    void Sync() override { h_->Sync(); }

  private:
    std::unique_ptr<sleevo::TFileHandle> h_;
    CountingLayer& owner_;
    std::string path_;
  };
  std::unique_ptr<sleevo::TFileHandle> Wrap(std::unique_ptr<sleevo::TFileHandle> h, const std::string& path) {
    if (!h) return nullptr;
    return std::make_unique<Handle>(std::move(h), *this, path);
  }
  sleevo::TFileLayer& real_ = sleevo::SystemFileLayer();
};

// The attach command's calling order.
inline void AttachPicture(const std::string& track, const std::string& data,
                          sleevo::TFileLayer& layer = sleevo::SystemFileLayer(),
                          sleevo::TID3PictureType type = sleevo::ptCoverFront) {
  sleevo::TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  auto* f = static_cast<sleevo::TID3PictureFrame*>(tag.AppendFrame(sleevo::TID3FrameID::fiPicture));
  f->MIMEType = "image/jpeg";
  f->PictureType = type;
  f->Data = data;
  tag.DropEmptyFrames();
  tag.WriteTag(layer);
}

// The detach command's path.
inline void DetachPicture(const std::string& track) { sleevo::DetachFirstPictureFromTrack(track); }

}  // namespace tagwrite
