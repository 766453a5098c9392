/*
 * Finds an album's release group through the MusicBrainz search and points its covers at the Cover
 * Art Archive. GetCoversList builds a Lucene query, waits on the process-wide search gate, and
 * lists the answer through ListCovers. ListCovers turns each release group into a match candidate
 * and a cover for ListMatches. A back address ends in "/", and DownloadPicture resolves it through
 * the group's listing to a release's back picture.
 */
#include "grabbers/cover_art_archive.h"

#include <algorithm>
#include <chrono>

#include "grabbers/ServiceJson.h"
#include "support/sysutils.h"

namespace {

const std::string kArchive = std::string("https://") + TCoverArtArchiveGrabber::kImageHost;

}  // namespace

TCoverArtArchiveGrabber::TCoverArtArchiveGrabber(int thumbnailSize)
    : TServiceGrabber(kSiteName), thumbnailSize_(1200) {
  SetThumbnailSize(thumbnailSize);
}

TRateGate& TCoverArtArchiveGrabber::SearchGate() {
  // A function-local static, so every instance shares one gate that allows one search per
  // kSearchIntervalMs.
  static TRateGate gate(1, std::chrono::milliseconds(kSearchIntervalMs));
  return gate;
}

void TCoverArtArchiveGrabber::SetThumbnailSize(int size) { thumbnailSize_.store(size == 500 ? 500 : 1200); }

std::string TCoverArtArchiveGrabber::LuceneEscape(std::string_view text) {
  static const std::string_view special = "+-&|!(){}[]^\"~*?:\\/";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    // Each special character gets a backslash so it is searched as text; "AC/DC" becomes "AC\/DC".
    if (special.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string TCoverArtArchiveGrabber::SearchQuery(const std::string& artist, const std::string& album) {
  // Both values are quoted and escaped: artist Foo and album Bar give releasegroup:"Bar" AND
  // artist:"Foo".
  return "releasegroup:\"" + LuceneEscape(album) + "\" AND artist:\"" + LuceneEscape(artist) + "\"";
}

std::string TCoverArtArchiveGrabber::SearchAddress(const std::string& query) {
  // The query is converted from the system code page to UTF-8 and then percent-encoded.
  return std::string("https://") + kHost + "/ws/2/release-group/?query=" + PercentEncode(SystemToUtf8(query)) +
         "&limit=" + std::to_string(kSearchLimit) + "&fmt=json";
}

TListaOkladek TCoverArtArchiveGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  Query = SearchQuery(artist, album);
  AddLog("searching:" + Query);
  return SearchAndList(SearchGate(), SearchAddress(Query));
}

int TCoverArtArchiveGrabber::SetCoversList() { return ListCovers(HTTP.Stream(), Artist(), Album()); }

int TCoverArtArchiveGrabber::ListCovers(std::string_view answer, const std::string& artist, const std::string& album) {
  std::vector<TReleaseGroup> groups = ParseReleaseGroupSearch(answer);
  // The service's best guesses first: the match check keeps that order among equals.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const TReleaseGroup& a, const TReleaseGroup& b) { return a.Score > b.Score; });
  const std::string size = std::to_string(ThumbnailSize());
  std::vector<TMatchCandidate> candidates;
  std::vector<TOkladka> covers;
  for (const TReleaseGroup& g : groups) {
    TMatchCandidate c;
    c.Artist = sleevo::Utf8ToUtf16(g.Artist);
    c.Album = sleevo::Utf8ToUtf16(g.Title);
    // Compilation is checked first, so a compilation that is also a single counts as a
    // compilation; other types keep the candidate's default kind.
    if (g.Compilation)
      c.Kind = TReleaseKind::Compilation;
    else if (g.PrimaryType == "Single" || g.PrimaryType == "EP")
      c.Kind = TReleaseKind::Single;
    c.PictureSize = ThumbnailSize();
    TOkladka cover;
    cover.Title = sleevo::Utf8ToSystem(g.Artist) + " - " + sleevo::Utf8ToSystem(g.Title);
    cover.FrontURL = kArchive + "/release-group/" + g.Id + "/front-" + size;
    // The trailing "/" marks a back address, and DownloadPicture must first fetch this listing to
    // resolve it.
    cover.BackURL = kArchive + "/release-group/" + g.Id + "/";
    candidates.push_back(std::move(c));
    covers.push_back(std::move(cover));
  }
  ListMatches(candidates, std::move(covers), artist, album);
  return 1;
}

void TCoverArtArchiveGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  if (url.empty()) {
    AddLog("cover not exists!");
    return;
  }
  std::string address = url;
  // address is not empty here, so back() is defined.
  if (address.back() == '/') {
    AddLog("downloading cover listing: " + address);
    HTTP.SetRequestMethod("GET");
    HTTP.ExecuteURL(address);
    const TCoverListing listing = ParseCoverListing(HTTP.Stream());
    // Nothing is downloaded when the listing has no back picture or no valid release identifier.
    if (!listing.HasBack || listing.ReleaseId.empty()) {
      AddLog("cover not exists!");
      return;
    }
    // The back picture comes from the release the listing names, at the current thumbnail size.
    address = kArchive + "/release/" + listing.ReleaseId + "/back-" + std::to_string(ThumbnailSize());
  }
  AddLog("downloading: " + address);
  DownloadToFile(address, fileName, "GET");
}
