/*
 * Sends an artist and album to Deezer's album search, behind one rate gate per process, and turns
 * the albums of its answer into match candidates and front-only covers for ListMatches.
 */
#include "grabbers/deezer.h"

#include "grabbers/ServiceJson.h"
#include "support/sysutils.h"

TDeezerGrabber::TDeezerGrabber() : TServiceGrabber(kSiteName) {}

TRateGate& TDeezerGrabber::SearchGate() {
  // Shared by every instance: kSearchesPerWindow searches per kSearchWindowMs.
  static TRateGate gate(kSearchesPerWindow, std::chrono::milliseconds(kSearchWindowMs));
  return gate;
}

std::string TDeezerGrabber::SearchQuery(const std::string& artist, const std::string& album) {
  const auto field = [](const std::string& text) {
    std::string value = SystemToUtf8(text);
    for (char& c : value)
      if (c == '"') c = ' ';
    return "\"" + value + "\"";
  };
  return "artist:" + field(artist) + " album:" + field(album);
}

std::string TDeezerGrabber::SearchAddress(const std::string& query) {
  return std::string("https://") + kHost + "/search/album?q=" + PercentEncode(query) +
         "&limit=" + std::to_string(kSearchLimit);
}

TListaOkladek TDeezerGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  const std::string query = SearchQuery(artist, album);
  // Query holds the system code page text for the log, while the address is built from the UTF-8
  // text.
  Query = sleevo::Utf8ToSystem(query);
  AddLog("searching:" + Query);
  return SearchAndList(SearchGate(), SearchAddress(query));
}

int TDeezerGrabber::SetCoversList() { return ListCovers(HTTP.Stream(), Artist(), Album()); }

int TDeezerGrabber::ListCovers(std::string_view answer, const std::string& artist, const std::string& album) {
  const TServiceAnswer parsed = ParseDeezerSearch(answer);
  // The service reports its limits and faults inside answers of status 200.
  if (!parsed.Error.empty()) Refused(SearchGate(), parsed.Error);
  std::vector<TMatchCandidate> candidates;
  std::vector<TOkladka> covers;
  for (const TServiceAlbum& a : parsed.Albums) {
    // The largest listed size on the service's own picture host, over HTTPS.
    const bool xl = OnHosts(a.Picture, {kImageHost});
    // Falls back to cover_big when cover_xl is not on the picture host; an album with neither is
    // skipped.
    if (!xl && !OnHosts(a.SmallPicture, {kImageHost})) continue;
    TMatchCandidate c;
    c.Artist = sleevo::Utf8ToUtf16(a.Artist);
    c.Album = sleevo::Utf8ToUtf16(a.Title);
    // Deezer's record types map to kinds; any other type keeps the default kind.
    if (a.Type == "single" || a.Type == "ep")
      c.Kind = TReleaseKind::Single;
    else if (a.Type == "compile")
      c.Kind = TReleaseKind::Compilation;
    // The size passed to the match check follows the picture that was chosen.
    c.PictureSize = xl ? kXlSize : kBigSize;
    TOkladka cover;
    cover.Title = sleevo::Utf8ToSystem(a.Artist) + " - " + sleevo::Utf8ToSystem(a.Title);
    cover.FrontURL = xl ? a.Picture : a.SmallPicture;
    candidates.push_back(std::move(c));
    covers.push_back(std::move(cover));
  }
  ListMatches(candidates, std::move(covers), artist, album);
  return 1;
}

void TDeezerGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  // An empty address means the cover has no picture, so nothing is fetched.
  if (url.empty()) {
    AddLog("cover not exists!");
    return;
  }
  AddLog("downloading: " + url);
  DownloadToFile(url, fileName, "GET");
}
