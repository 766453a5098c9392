// An answer of a documented service as it might be sent; the first byte picks which: the
// MusicBrainz search, a Cover Art Archive listing, an iTunes search, a Deezer search. Answers
// that are not JSON raise the grabber's error; anything else is a finding, and so are a kept
// text longer than the answer, a listed picture off the service's own HTTPS host and a ranking of
// the match check that is not a list of distinct candidates.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "grabbers/AlbumMatch.h"
#include "grabbers/ServiceJson.h"
#include "grabbers/cover_art_archive.h"
#include "grabbers/deezer.h"
#include "grabbers/itunes.h"
#include "support/sysutils.h"

namespace {

void CheckAlbums(const TServiceAnswer& answer, std::string_view body) {
  if (answer.Albums.size() > kMaxServiceAlbums || answer.Error.size() > body.size()) std::abort();
  for (const TServiceAlbum& a : answer.Albums)
    if (a.Artist.size() > body.size() || a.Title.size() > body.size() || a.Picture.size() > body.size() ||
        a.SmallPicture.size() > body.size() || a.Title.empty())
      std::abort();
}

// The match check with hostile text on both sides: the first album's names stand for the
// track's tag against every album listed.
void CheckMatch(const TServiceAnswer& answer) {
  if (answer.Albums.empty()) return;
  std::vector<TMatchCandidate> candidates;
  for (const TServiceAlbum& a : answer.Albums)
    candidates.push_back({sleevo::Utf8ToUtf16(a.Artist), sleevo::Utf8ToUtf16(a.Title), TReleaseKind::Album, 0});
  const std::vector<size_t> order = RankMatches(candidates, candidates[0].Artist, candidates[0].Album);
  std::vector<bool> seen(candidates.size());
  for (size_t i : order) {
    if (i >= candidates.size() || seen[i]) std::abort();
    seen[i] = true;
  }
}

void CheckCovers(const TCustomAudioCoverGrabber& grabber, std::string_view domain) {
  for (const TOkladka& c : grabber.Covers) {
    const std::string& url = c.FrontURL;
    if (url.rfind("https://", 0) != 0) std::abort();
    const size_t end = url.find('/', 8);
    const std::string host = url.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    if (host != domain && (host.size() <= domain.size() || host.compare(host.size() - domain.size(), domain.size(), domain) != 0 ||
                           host[host.size() - domain.size() - 1] != '.'))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0: {
        static TCoverArtArchiveGrabber grabber;
        grabber.ListCovers(body, "Abba", "Gold");
        for (const TReleaseGroup& g : ParseReleaseGroupSearch(body)) {
          if (g.Id.size() > body.size() || g.Title.size() > body.size() || g.Artist.size() > body.size() ||
              g.PrimaryType.size() > body.size() || g.Score < 0 || g.Score > 100)
            std::abort();
        }
        for (const TOkladka& c : grabber.Covers)
          if (c.FrontURL.rfind("https://coverartarchive.org/release-group/", 0) != 0) std::abort();
        break;
      }
      case 1: {
        const TCoverListing listing = ParseCoverListing(body);
        if (!listing.ReleaseId.empty() && !IsMbid(listing.ReleaseId)) std::abort();
        break;
      }
      case 2: {
        CheckAlbums(ParseITunesSearch(body), body);
        CheckMatch(ParseITunesSearch(body));
        static TITunesGrabber grabber;
        grabber.ListCovers(body, "Abba", "Gold");
        CheckCovers(grabber, TITunesGrabber::kImageHost);
        break;
      }
      default: {
        CheckAlbums(ParseDeezerSearch(body), body);
        CheckMatch(ParseDeezerSearch(body));
        static TDeezerGrabber grabber;
        grabber.ListCovers(body, "Abba", "Gold");
        CheckCovers(grabber, TDeezerGrabber::kImageHost);
        break;
      }
    }
  } catch (const EGrabberError&) {
  }
  return 0;
}
