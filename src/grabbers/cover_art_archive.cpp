#include "grabbers/cover_art_archive.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "grabbers/ServiceJson.h"
#include "support/sysutils.h"

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string SystemToUtf8(const std::string& text) { return sleevo::Utf16ToUtf8(sleevo::SystemToWide(text)); }

// When this process last asked the search service: the limit is the service's, so every grabber
// object shares it.
std::mutex searchGateLock;
std::chrono::steady_clock::time_point lastSearch;
bool searched = false;

const std::string kArchive = std::string("https://") + TCoverArtArchiveGrabber::kImageHost;

}  // namespace

TCoverArtArchiveGrabber::TCoverArtArchiveGrabber(int thumbnailSize)
    : TCustomAudioCoverGrabber(kSiteName), thumbnailSize_(1200) {
  SetThumbnailSize(thumbnailSize);
  HTTP.UserAgent = kUserAgent;
  // Search values are escaped here; the client must not undo it.
  HTTP.KeepEscapes = true;
  // The archive answers with a redirect to the picture's host; a chain of them is bounded, and
  // once on HTTPS the picture does not leave it.
  HTTP.Redirects.Own = true;
  HTTP.Redirects.Max = 5;
  HTTP.Redirects.HttpsOnly = true;
}

void TCoverArtArchiveGrabber::SetThumbnailSize(int size) { thumbnailSize_.store(size == 500 ? 500 : 1200); }

std::string TCoverArtArchiveGrabber::LuceneEscape(std::string_view text) {
  static const std::string_view special = "+-&|!(){}[]^\"~*?:\\/";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string TCoverArtArchiveGrabber::PercentEncode(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::string TCoverArtArchiveGrabber::SearchQuery(const std::string& artist, const std::string& album) {
  return "releasegroup:\"" + LuceneEscape(album) + "\" AND artist:\"" + LuceneEscape(artist) + "\"";
}

std::string TCoverArtArchiveGrabber::SearchAddress(const std::string& query) {
  return std::string("https://") + kHost + "/ws/2/release-group/?query=" + PercentEncode(SystemToUtf8(query)) +
         "&limit=" + std::to_string(kSearchLimit) + "&fmt=json";
}

void TCoverArtArchiveGrabber::WaitForSearchTurn() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(searchGateLock);
      const auto now = std::chrono::steady_clock::now();
      if (!searched || now - lastSearch >= std::chrono::milliseconds(kSearchIntervalMs)) {
        lastSearch = now;
        searched = true;
        return;
      }
    }
    if (HTTP.Cancelled()) throw EHttpCancelled("THttpClient: request cancelled");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TListaOkladek TCoverArtArchiveGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  Query = SearchQuery(artist, album);
  AddLog("searching:" + Query);
  WaitForSearchTurn();
  HTTP.SetRequestMethod("GET");
  Fire(OnSearching);
  HTTP.ExecuteURL(SearchAddress(Query));
  AddLog("grabbing finish");
  PageCount = SetCoversList();
  Fire(OnPageLoaded);
  return Covers;
}

int TCoverArtArchiveGrabber::SetCoversList() { return ListCovers(HTTP.Stream(), Album()); }

int TCoverArtArchiveGrabber::ListCovers(std::string_view answer, const std::string& albumText) {
  ClearCovers();
  const std::vector<TReleaseGroup> groups = ParseReleaseGroupSearch(answer);
  const std::string album = UpperAscii(albumText);
  const std::string size = std::to_string(ThumbnailSize());
  struct Candidate {
    TOkladka cover;
    bool exact;
    int score;
  };
  std::vector<Candidate> found;
  for (const TReleaseGroup& g : groups) {
    const std::string title = sleevo::Utf8ToSystem(g.Title);
    Candidate c{{}, UpperAscii(title) == album, g.Score};
    c.cover.Title = sleevo::Utf8ToSystem(g.Artist) + " - " + title;
    c.cover.FrontURL = kArchive + "/release-group/" + g.Id + "/front-" + size;
    c.cover.BackURL = kArchive + "/release-group/" + g.Id + "/";
    found.push_back(std::move(c));
  }
  // The album's own title first, then the service's best guesses; the matching then takes the
  // first that fits, as with every site.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.exact != b.exact ? a.exact : a.score > b.score;
  });
  AddLog("-------");
  for (Candidate& c : found) {
    AddLog(c.cover.Title + ":" + std::to_string(c.score));
    if (!AddCover(std::move(c.cover))) break;
  }
  AddLog("-------");
  AddLog("release groups: " + std::to_string(Covers.size()));
  return 1;
}

void TCoverArtArchiveGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  if (url.empty()) {
    AddLog("cover not exists!");
    return;
  }
  std::string address = url;
  if (address.back() == '/') {
    AddLog("downloading cover listing: " + address);
    HTTP.SetRequestMethod("GET");
    HTTP.ExecuteURL(address);
    const TCoverListing listing = ParseCoverListing(HTTP.Stream());
    if (!listing.HasBack || listing.ReleaseId.empty()) {
      AddLog("cover not exists!");
      return;
    }
    address = kArchive + "/release/" + listing.ReleaseId + "/back-" + std::to_string(ThumbnailSize());
  }
  AddLog("downloading: " + address);
  DownloadToFile(address, fileName, "GET");
}
