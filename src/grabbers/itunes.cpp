/*
 * Queries the iTunes Search API for albums, lists the matches as covers, and downloads artwork at
 * a larger size than the one listed. GetCoversList builds the search address and passes it with
 * the process-wide rate gate to SearchAndList, unless the search repeats the last one.
 * SetCoversList hands HTTP's answer to ListCovers. ListCovers keeps albums served from the image
 * host, trims single and EP suffixes for matching, and passes candidates and covers in step to
 * ListMatches. DownloadPicture asks for the raised size first and takes the listed address when
 * that answers 404.
 */
#include "grabbers/itunes.h"

#include "grabbers/ServiceJson.h"
#include "support/sysutils.h"

TITunesGrabber::TITunesGrabber() : TServiceGrabber(kSiteName) {}

TRateGate& TITunesGrabber::SearchGate() {
  // The function-local static is built on the first call and shared by every instance, so all
  // searches count against one window of 20 a minute.
  static TRateGate gate(kSearchesPerWindow, std::chrono::milliseconds(kSearchWindowMs));
  return gate;
}

std::string TITunesGrabber::SearchAddress(const std::string& artist, const std::string& album) {
  // The documented form of a term: spaces as "+", everything else but unreserved characters
  // escaped.
  std::string term = PercentEncode(SystemToUtf8(artist + " " + album));
  // Spaces come out of the encoder as "%20", and each one becomes "+": "Abba Gold" is sent as
  // "Abba+Gold".
  for (size_t at = 0; (at = term.find("%20", at)) != std::string::npos;) term.replace(at, 3, "+");
  return std::string("https://") + kHost + "/search?term=" + term + "&media=music&entity=album&limit=" +
         std::to_string(kSearchLimit);
}

std::string TITunesGrabber::RaiseArtworkSize(const std::string& url, int size) {
  // ".../source/100x100bb.jpg": the last part starts with width "x" height.
  const size_t slash = url.rfind('/');
  if (slash == std::string::npos) return std::string();
  size_t i = slash + 1;
  const size_t widthStart = i;
  while (i < url.size() && url[i] >= '0' && url[i] <= '9') ++i;
  // At least one width digit must come directly before the "x". In "100x100bb.jpg", i stops at the
  // "x".
  if (i == widthStart || i >= url.size() || url[i] != 'x') return std::string();
  const size_t heightStart = ++i;
  while (i < url.size() && url[i] >= '0' && url[i] <= '9') ++i;
  if (i == heightStart) return std::string();
  const std::string s = std::to_string(size);
  // Only the two numbers change and the tail is kept: with size 1200, ".../100x100bb.jpg" becomes
  // ".../1200x1200bb.jpg".
  return url.substr(0, widthStart) + s + "x" + s + url.substr(i);
}

TListaOkladek TITunesGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  Query = artist + " " + album;
  AddLog("searching:" + Query);
  return SearchAndList(SearchGate(), SearchAddress(artist, album));
}

int TITunesGrabber::SetCoversList() { return ListCovers(HTTP.Stream(), Artist(), Album()); }

int TITunesGrabber::ListCovers(std::string_view answer, const std::string& artist, const std::string& album) {
  const TServiceAnswer parsed = ParseITunesSearch(answer);
  // An error text in the answer is reported through Refused against the search gate.
  if (!parsed.Error.empty()) Refused(SearchGate(), parsed.Error);
  std::vector<TMatchCandidate> candidates;
  std::vector<TOkladka> covers;
  for (const TServiceAlbum& a : parsed.Albums) {
    // Only the service's own picture host, over HTTPS.
    if (!OnHosts(a.Picture, {kImageHost})) continue;
    TMatchCandidate c;
    c.Artist = sleevo::Utf8ToUtf16(a.Artist);
    std::string title = a.Title;
    // The store names singles and EPs by a suffix of the title.
    for (const char* suffix : {" - Single", " - EP"}) {
      const size_t n = std::char_traits<char>::length(suffix);
      // The title must be longer than the suffix, so a title made up only of " - EP" keeps it.
      // "Hello - Single" becomes "Hello", marked Single.
      if (title.size() > n && title.compare(title.size() - n, n, suffix) == 0) {
        title.resize(title.size() - n);
        c.Kind = TReleaseKind::Single;
      }
    }
    // This test runs after the suffix check, so a compilation marked by its type wins over Single.
    if (a.Type == "Compilation") c.Kind = TReleaseKind::Compilation;
    c.Album = sleevo::Utf8ToUtf16(title);
    // The size is recorded as 1200 only when the address has a size part that can be raised.
    // Otherwise the listed 100 is kept.
    c.PictureSize = RaiseArtworkSize(a.Picture, kArtworkSize).empty() ? 100 : kArtworkSize;
    TOkladka cover;
    // The shown title keeps the untrimmed album title, while matching uses the trimmed one.
    cover.Title = sleevo::Utf8ToSystem(a.Artist) + " - " + sleevo::Utf8ToSystem(a.Title);
    cover.FrontURL = a.Picture;
    candidates.push_back(std::move(c));
    covers.push_back(std::move(cover));
  }
  // Both vectors grow together, so index i names the same album in each.
  ListMatches(candidates, std::move(covers), artist, album);
  return 1;
}

void TITunesGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  if (url.empty()) {
    AddLog("cover not exists!");
    return;
  }
  const std::string large = RaiseArtworkSize(url, kArtworkSize);
  if (!large.empty()) {
    AddLog("downloading: " + large);
    HTTP.SetRequestMethod("GET");
    HTTP.ExecuteURL(large);
    // A 404 means the raised size is absent, and the code falls through to the listed address. Any
    // status other than 200 raises.
    if (HTTP.Status() != 404) {
      if (HTTP.Status() != 200) throw EGrabberError("TITunesGrabber: the artwork answered HTTP " + std::to_string(HTTP.Status()));
      WriteResponse(fileName);
      return;
    }
    AddLog("no artwork at " + std::to_string(kArtworkSize) + " px, taking the listed size");
  }
  AddLog("downloading: " + url);
  DownloadToFile(url, fileName, "GET");
}
