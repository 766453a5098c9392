// What the documented services (the fifth source and those after it) share: HTTPS only, one
// User-Agent, a request limit per service kept across the process, refusals told apart from
// "not found", and the match check that lists only the track's own album.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "grabbers/AlbumMatch.h"
#include "grabbers/DownloadCoverInterface.h"
#include "grabbers/RateGate.h"

// A service that refused or failed a search (403, 429, 503, or any answer but 200, or an error
// the service wrote into its answer): an error of that search, never "not found".
class EServiceRefused : public EGrabberError {
public:
  using EGrabberError::EGrabberError;
};

class TServiceGrabber : public TCustomAudioCoverGrabber {
public:
  static constexpr const char* kUserAgent = "sleevo/1.0 ( https://sleevo.example/ )";
  // The longest pause a service's Retry-After holds its searches off: a hostile value must not
  // silence a source for the rest of the session.
  static constexpr int kMaxHoldOffSeconds = 3600;

  // The list holds the matches only, best first.
  bool MatchCover(TOkladka& cover, const std::string& album) override;

  // UTF-8 text as a query value: everything but unreserved characters as %XX.
  static std::string PercentEncode(std::string_view text);
  static std::string SystemToUtf8(const std::string& text);

protected:
  explicit TServiceGrabber(std::string siteName);

  // Waits for the service's turn, asks address and checks the answer's status.
  void Search(TRateGate& gate, const std::string& address);
  // Search, then lists the answer's covers (SetCoversList) as every site's search ends.
  TListaOkladek SearchAndList(TRateGate& gate, const std::string& address);
  // Raises EServiceRefused when the last answer is not a 200; a 429 or 503 holds the gate off for
  // as long as its Retry-After asks (a window of the gate without one).
  void CheckStatus(TRateGate& gate);
  // Raises EServiceRefused with the reason a service wrote into an answer of status 200.
  void Refused(TRateGate& gate, const std::string& reason);

  // Lists the covers whose candidate is the track's album, best first, and logs each candidate
  // with its verdict; artist and album in the system code page.
  void ListMatches(const std::vector<TMatchCandidate>& candidates, std::vector<TOkladka> covers,
                   const std::string& artist, const std::string& album);

  // True for an https:// address whose host is host or ends in "." + one of the domains.
  static bool OnHosts(const std::string& url, std::initializer_list<std::string_view> domains);
};
