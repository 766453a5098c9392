// sleevo attach TRACK PICTURE: stores the picture as the track's front cover.
// sleevo detach TRACK: removes the track's first picture, whatever its type.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli/Commands.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/ID3v2Writer.h"

namespace sleevo {
namespace {

[[noreturn]] void Fail(const std::exception& e) {
  std::fprintf(stderr, "sleevo: %s\n", e.what());
  throw CommandExit{1};
}

bool StillListed(const TID3v2& tag, const TID3Frame* frame) {
  for (const auto& f : tag.Frames())
    if (f.get() == frame) return true;
  return false;
}

[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "sleevo: %s\n", message.c_str());
  throw CommandExit{1};
}

bool IsMp3(const std::string& track) {
  std::string ext = ExtractFileExt(track);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext == ".mp3";
}

// By the bytes, not the name: the signatures of JPEG (a start-of-image marker and the next
// marker's FF) and PNG.
bool IsJpegOrPng(std::string_view data) {
  return data.starts_with("\xFF\xD8\xFF") || data.starts_with("\x89PNG\r\n\x1A\n");
}

void RunAttach(const std::string& track, const std::string& picture) {
  // The same checks as the cover window's command, before anything is read or written.
  if (!IsMp3(track)) Refuse("You can attach cover only to mp3 file!");
  std::string pictureData;
  try {
    pictureData = ReadWholeFile(picture);
  } catch (const std::exception& e) {
    Fail(e);
  }
  if (!IsJpegOrPng(pictureData)) Refuse(picture + " is neither a JPEG nor a PNG picture; nothing written");
  TID3v2 tag;
  tag.SetFileName(track);
  try {
    tag.SetActive(true);
  } catch (const std::exception& e) {
    if (!tag.RewriteRefusal().empty()) Refuse(tag.RewriteRefusal());
    Fail(e);
  }
  const TID3PictureFrame* added = nullptr;
  size_t bytes = 0;
  std::string mime;
  try {
    auto* frame = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
    frame->Description.clear();
    frame->MIMEType = MimeTypeForExtension(ExtractFileExt(picture));
    frame->PictureType = ptCoverFront;
    frame->Data = std::move(pictureData);
    added = frame;
    bytes = frame->DataLength();
    mime = frame->MIMEType;
    tag.DropEmptyFrames();
    tag.WriteTag();
  } catch (const std::exception& e) {
    Fail(e);
  }
  if (StillListed(tag, added))
    std::printf("attached %s (%zu bytes, %s) to %s as its front cover\n", picture.c_str(), bytes,
                mime.c_str(), track.c_str());
  else
    std::printf("%s already holds a front cover without description; it was kept and the tag "
                "rewritten\n", track.c_str());
  tag.SetActive(false);
}

void RunDetach(const std::string& track) {
  TID3v2 tag;
  tag.SetFileName(track);
  try {
    tag.SetActive(true);
  } catch (const std::exception& e) {
    if (!tag.RewriteRefusal().empty()) Refuse(tag.RewriteRefusal());
    Fail(e);
  }
  // A tag read only in part may hold pictures the reader never saw.
  if (!tag.RewriteRefusal().empty()) Refuse(tag.RewriteRefusal());
  TID3Frame* frame = nullptr;
  if (!tag.FindFrame(TID3FrameID::fiPicture, frame)) {
    std::printf("%s holds no picture; nothing written\n", track.c_str());
    return;
  }
  const auto* picture = static_cast<const TID3PictureFrame*>(frame);
  const unsigned type = picture->PictureType;
  const size_t bytes = picture->DataLength();
  try {
    tag.DetachFrame(frame);
    tag.DropEmptyFrames();
    tag.WriteTag();
  } catch (const std::exception& e) {
    Fail(e);
  }
  std::printf("removed the first picture (type %u, %zu bytes) from %s\n", type, bytes, track.c_str());
  tag.SetActive(false);
}

static CommandRegistrar reg([](CLI::App& app) {
  auto* attach = app.add_subcommand("attach", "Store a picture in an MP3 track's ID3v2 tag as its front cover");
  static std::string track, picture, detachTrack;
  attach->add_option("TRACK", track, "the MP3 track")->required();
  attach->add_option("PICTURE", picture, "the picture file (its bytes are stored unchanged)")->required();
  attach->callback([] { RunAttach(track, picture); });

  auto* detach = app.add_subcommand("detach", "Remove the first picture from an MP3 track's ID3v2 tag");
  detach->add_option("TRACK", detachTrack, "the MP3 track")->required();
  detach->callback([] { RunDetach(detachTrack); });
});

}  // namespace
}  // namespace sleevo
