#include "tags/TagCover.h"

#include <exception>

#include "support/sysutils.h"
#include "tags/CoverWrite.h"
#include "tags/ID3v2.h"

namespace sleevo {

std::string MimeTypeForPicture(std::string_view data) {
  // A JPEG starts with its start-of-image marker and the next marker's FF.
  if (data.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (data.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  return {};
}

bool IsMp3Track(const std::string& path) {
  std::string ext = ExtractFileExt(path);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext == ".mp3";
}

bool IsCoverWritableTrack(const std::string& path) { return IsMp3Track(path) || CoverWritable(OtherFormatFor(path)); }

namespace {

// The picture file's bytes, no more than any track takes.
std::string LoadCoverPicture(const std::string& path) {
  std::string data = ReadFileUpTo(path, kMaxTagPictureBytes);
  if (data.size() > kMaxTagPictureBytes)
    throw ECoverWriteError(path + " is larger than " + std::to_string(kMaxTagPictureBytes) + " bytes; nothing written");
  return data;
}

// Opens the track's tag for a rewrite; a tag read only in part is refused with the reason.
void OpenForRewrite(TID3v2& tag, const std::string& track) {
  if (!IsMp3Track(track)) throw EID3Error(kOnlyMp3Text);
  tag.SetFileName(track);
  try {
    tag.SetActive(true);
  } catch (const std::exception&) {
    if (!tag.RewriteRefusal().empty()) throw EID3Error(tag.RewriteRefusal());
    throw;
  }
  if (!tag.RewriteRefusal().empty()) throw EID3Error(tag.RewriteRefusal());
}

// The frame added is the only one not read from the tag; the rewrite destroys it as a duplicate
// of a front cover already there.
bool AddedFrameKept(const TID3v2& tag) {
  for (const auto& f : tag.Frames())
    if (!f->FromTag) return true;
  return false;
}

}  // namespace

void CheckTagRewritable(const std::string& track) {
  if (!IsMp3Track(track) && CoverWritable(OtherFormatFor(track))) {
    CheckCoverWritable(track);
    return;
  }
  TID3v2 tag;
  OpenForRewrite(tag, track);
}

TAttachOutcome AttachPictureToTrack(const std::string& track, const std::string& picture, TFileLayer& layer) {
  if (!IsMp3Track(track) && CoverWritable(OtherFormatFor(track))) {
    const TOtherFormat format = CheckCoverWritable(track);
    TCoverEdit edit;
    edit.Attach = true;
    edit.Data = LoadCoverPicture(picture);
    edit.Mime = MimeTypeForPicture(edit.Data);
    if (edit.Mime.empty()) throw EID3Error(picture + " is neither a JPEG nor a PNG picture; nothing written");
    const TCoverEditResult done = EditTrackCover(track, edit, layer, format);
    return {done.Changed, edit.Data.size(), edit.Mime};
  }
  TID3v2 tag;
  OpenForRewrite(tag, track);
  auto* frame = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
  frame->LoadDataFromFile(picture);
  // The type is the picture's own, whatever its name says.
  const std::string mime = MimeTypeForPicture(frame->Data);
  if (mime.empty()) throw EID3Error(picture + " is neither a JPEG nor a PNG picture; nothing written");
  frame->Description.clear();
  frame->MIMEType = mime;
  frame->PictureType = ptCoverFront;
  TAttachOutcome outcome{true, frame->DataLength(), mime};
  tag.DropEmptyFrames();
  tag.WriteTag(layer);
  outcome.Stored = AddedFrameKept(tag);
  return outcome;
}

TDetachOutcome DetachFirstPictureFromTrack(const std::string& track, TFileLayer& layer) {
  if (!IsMp3Track(track) && CoverWritable(OtherFormatFor(track))) {
    const TCoverEditResult done = EditTrackCover(track, TCoverEdit{}, layer);
    return {done.Changed, done.PictureType, size_t(done.Bytes)};
  }
  TID3v2 tag;
  OpenForRewrite(tag, track);
  TID3Frame* frame = nullptr;
  if (!tag.FindFrame(TID3FrameID::fiPicture, frame)) return {};
  const auto* picture = static_cast<const TID3PictureFrame*>(frame);
  TDetachOutcome outcome{true, static_cast<int>(picture->PictureType), picture->DataLength()};
  tag.DetachFrame(frame);
  tag.DropEmptyFrames();
  tag.WriteTag(layer);
  return outcome;
}

}  // namespace sleevo
