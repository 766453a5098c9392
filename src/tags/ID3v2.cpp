/*
 * Answers lead-artist and album lookups by searching the owning controller's frames, and returns
 * empty while the controller is inactive.
 */
#include "tags/ID3v2.h"

namespace sleevo {

std::vector<std::string> TID3Text::LeadArtist() {
  if (!owner_.Active()) return {};
  TID3Frame* frame = nullptr;
  // Appends an empty frame, so a call on a tag without one changes its frame list.
  if (!owner_.FindFrame(TID3FrameID::fiLeadArtist, frame))
    frame = owner_.AppendNewFrame(TID3FrameID::fiLeadArtist);
  auto* list = dynamic_cast<TID3SimpleListFrame*>(frame);
  return list ? list->Items : std::vector<std::string>();
}

std::string TID3Text::Album() const {
  if (!owner_.Active()) return {};
  for (const auto& f : owner_.Frames())
    if (f->FrameID == TID3FrameID::fiAlbum)
      if (auto* text = dynamic_cast<const TID3TextFrame*>(f.get())) return text->Text;
  return {};
}

}  // namespace sleevo
