// The ID3v2 tag object the rest of the program uses: a controller with the text frames offered
// by name.
#pragma once

#include <string>
#include <vector>

#include "tags/ID3v2Base.h"
#include "tags/ID3v2Frames.h"

namespace sleevo {

class TID3v2;

// Text frames by name.
class TID3Text {
public:
  explicit TID3Text(TID3v2& owner) : owner_(owner) {}
  // Items of the first lead-artist frame. While active and without one, an empty TPE1 frame is
  // appended to the in-memory list first; while inactive, an empty list.
  std::vector<std::string> LeadArtist();
  // Text of the first album frame, or empty.
  std::string Album() const;

private:
  TID3v2& owner_;
};

class TID3v2 : public TID3Controller {
public:
  TID3v2() : Texts(*this) {}
  ~TID3v2() override { Close(); }

  TID3Text Texts;
};

}  // namespace sleevo
