// A search answer or a cover listing of the fifth source, as the services might send it (the
// first byte picks which). Answers that are not JSON raise the grabber's error; anything else is
// a finding, and so is a kept text longer than the answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "grabbers/ServiceJson.h"
#include "grabbers/cover_art_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      static TCoverArtArchiveGrabber grabber;
      grabber.ListCovers(body, "Gold");
      for (const TReleaseGroup& g : ParseReleaseGroupSearch(body)) {
        if (g.Id.size() > body.size() || g.Title.size() > body.size() || g.Artist.size() > body.size() ||
            g.PrimaryType.size() > body.size() || g.Score < 0 || g.Score > 100)
          std::abort();
      }
      for (const TOkladka& c : grabber.Covers)
        if (c.FrontURL.rfind("https://coverartarchive.org/release-group/", 0) != 0) std::abort();
    } else {
      const TCoverListing listing = ParseCoverListing(body);
      if (!listing.ReleaseId.empty() && !IsMbid(listing.ReleaseId)) std::abort();
    }
  } catch (const EGrabberError&) {
  }
  return 0;
}
