/*
 * Common base for grabbers that query a web service. The constructor sets up the HTTP client.
 * Search takes a turn from the service's TRateGate and fetches the page, and CheckStatus turns any
 * answer other than 200 into EServiceRefused, also holding the gate off after 429 or 503.
 * ListMatches judges and ranks the parsed candidates and adds their covers best first, which
 * MatchCover relies on when it takes the front cover.
 */
#include "grabbers/ServiceGrabber.h"

#include <algorithm>

#include "support/sysutils.h"

namespace {

// A log line's worth of an error answer: printable ASCII, runs of anything else as one space.
std::string Excerpt(std::string_view body) {
  // At most 120 characters are kept. The space itself counts as non-printable, so blanks, newlines
  // and other bytes all collapse into single spaces; a leading run adds nothing, and a trailing
  // space is trimmed.
  constexpr size_t kMax = 120;
  std::string out;
  for (unsigned char c : body) {
    if (out.size() >= kMax) break;
    if (c > 0x20 && c < 0x7F)
      out.push_back(char(c));
    else if (!out.empty() && out.back() != ' ')
      out.push_back(' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

TServiceGrabber::TServiceGrabber(std::string siteName) : TCustomAudioCoverGrabber(std::move(siteName)) {
  HTTP.UserAgent = kUserAgent;
  // Query values are escaped here; the client must not undo it.
  HTTP.KeepEscapes = true;
  // Redirects are bounded, and once on HTTPS a request does not leave it.
  HTTP.Redirects.Own = true;
  HTTP.Redirects.Max = 5;
  HTTP.Redirects.HttpsOnly = true;
}

// The album argument is unused; Covers is already in ranked order.
bool TServiceGrabber::MatchCover(TOkladka& cover, const std::string&) {
  if (Covers.empty()) return false;
  cover = Covers.front();
  return true;
}

// Only the unreserved URI characters stay as they are. Each other byte becomes %XY in upper-case
// hex, so a space gives %20 and the UTF-8 bytes C3 A9 give %C3%A9.
std::string TServiceGrabber::PercentEncode(std::string_view text) {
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

std::string TServiceGrabber::SystemToUtf8(const std::string& text) {
  return sleevo::Utf16ToUtf8(sleevo::SystemToWide(text));
}

// The pause is checked here, before Wait books a turn, so that a held gate is logged and raised as
// EServiceRefused rather than the EGrabberError Wait would raise. The cancel test polls the HTTP
// client so that closing the player ends the wait.
void TServiceGrabber::Search(TRateGate& gate, const std::string& address) {
  std::string held;
  if (gate.HeldOff(gate.Now(), nullptr, &held)) {
    AddLog(held);
    throw EServiceRefused(held);
  }
  gate.Wait([this] { return HTTP.Cancelled(); });
  HTTP.SetRequestMethod("GET");
  Fire(OnSearching);
  HTTP.ExecuteURL(address);
  CheckStatus(gate);
}

TListaOkladek TServiceGrabber::SearchAndList(TRateGate& gate, const std::string& address) {
  Search(gate, address);
  AddLog("grabbing finish");
  // PageCount takes whatever SetCoversList returns after parsing the fetched page.
  PageCount = SetCoversList();
  Fire(OnPageLoaded);
  return Covers;
}

void TServiceGrabber::CheckStatus(TRateGate& gate) {
  const int status = HTTP.Status();
  if (status == 200) return;
  std::string reason = "HTTP " + std::to_string(status);
  // The fallback is one window plus a second. Example: a 1000 ms window gives 2 s, and
  // "Retry-After: 30" gives 30 s unless kMaxHoldOffSeconds is lower.
  if (status == 429 || status == 503) {
    const std::chrono::seconds fallback =
        std::chrono::duration_cast<std::chrono::seconds>(gate.Window()) + std::chrono::seconds(1);
    const std::chrono::seconds delay =
        RetryAfterDelay(HTTP.RetryAfter(), fallback, std::chrono::seconds(kMaxHoldOffSeconds));
    reason += ", retry after " + std::to_string(delay.count()) + " s";
    const std::string excerpt = Excerpt(HTTP.Stream());
    if (!excerpt.empty()) reason += ": " + excerpt;
    const std::string message = ClassName() + ": " + Host() + " refused the search (" + reason + ")";
    // The pause's own text says "asked to wait", so that later searches report it while it lasts,
    // and this failure says "refused".
    gate.HoldOff(gate.Now() + delay, ClassName() + ": " + Host() + " asked to wait (" + reason + ")");
    AddLog(message);
    throw EServiceRefused(message);
  }
  const std::string excerpt = Excerpt(HTTP.Stream());
  if (!excerpt.empty()) reason += ": " + excerpt;
  // Only 403 is worded as a refusal, and no status in this branch holds the gate off.
  const std::string message = ClassName() + ": " + Host() +
                              (status == 403 ? " refused the search (" : " failed the search (") + reason + ")";
  AddLog(message);
  throw EServiceRefused(message);
}

// This is for refusals found in the body of an answer. They pause the gate for one window, with no
// Retry-After to read.
void TServiceGrabber::Refused(TRateGate& gate, const std::string& reason) {
  const std::string message = ClassName() + ": " + Host() + " refused the search (" + reason + ")";
  gate.HoldOff(gate.Now() + std::chrono::duration_cast<TRateGate::Clock::duration>(gate.Window()), message);
  AddLog(message);
  throw EServiceRefused(message);
}

// candidates, covers and verdicts are parallel by index. covers is taken by value so its entries
// can be moved out in ranked order. Every verdict is logged in input order, and adding stops at
// the first cover AddCover rejects.
void TServiceGrabber::ListMatches(const std::vector<TMatchCandidate>& candidates, std::vector<TOkladka> covers,
                                  const std::string& artist, const std::string& album) {
  ClearCovers();
  const std::vector<TMatchVerdict> verdicts =
      JudgeMatches(candidates, sleevo::SystemToWide(artist), sleevo::SystemToWide(album));
  const std::vector<size_t> order = RankMatches(candidates, verdicts);
  AddLog("-------");
  for (size_t i = 0; i < candidates.size(); ++i) {
    const TMatchVerdict& v = verdicts[i];
    AddLog(covers[i].Title + " [" + ReleaseKindName(candidates[i].Kind) + ", " +
           std::to_string(candidates[i].PictureSize) + " px]: " +
           (v.Matches ? "matches (" + std::to_string(v.Closeness) + "%)" : std::string("not this album (") + v.Reason + ")"));
  }
  AddLog("-------");
  for (size_t i : order)
    if (!AddCover(std::move(covers[i]))) break;
  AddLog("matching albums: " + std::to_string(Covers.size()));
}

bool TServiceGrabber::OnHosts(const std::string& url, std::initializer_list<std::string_view> domains) {
  constexpr std::string_view kScheme = "https://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return false;
  const size_t end = url.find_first_of("/?#:@\\", kScheme.size());
  const std::string_view host = std::string_view(url).substr(kScheme.size(), end == std::string::npos ? std::string::npos
                                                                                                      : end - kScheme.size());
  if (end != std::string::npos && url[end] != '/') return false;  // no user part, port or odd authority
  for (std::string_view d : domains) {
    if (host == d) return true;
    if (host.size() > d.size() + 1 && host.substr(host.size() - d.size()) == d && host[host.size() - d.size() - 1] == '.')
      return true;
  }
  return false;
}
