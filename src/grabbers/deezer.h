// Deezer's public search: an album search with the artist and album fields of its query syntax,
// no key needed; each album lists its cover at several sizes.
#pragma once

#include <string>
#include <string_view>

#include "grabbers/ServiceGrabber.h"

class TDeezerGrabber : public TServiceGrabber {
public:
  static constexpr const char* kSiteName = "deezer.com";
  static constexpr const char* kHost = "api.deezer.com";
  static constexpr const char* kImageHost = "dzcdn.net";
  // The service allows 50 requests in 5 seconds.
  static constexpr int kSearchesPerWindow = 50;
  static constexpr int kSearchWindowMs = 5000;
  static constexpr int kSearchLimit = 25;
  // The sizes of "cover_xl" and "cover_big".
  static constexpr int kXlSize = 1000;
  static constexpr int kBigSize = 500;

  TDeezerGrabber();

  std::string ClassName() const override { return "TDeezerGrabber"; }
  std::string Host() const override { return kHost; }
  std::string ImageHost() const override { return kImageHost; }

  int SetCoversList() override;
  // Fills Covers with the answer's albums that match artist and album (system code page).
  int ListCovers(std::string_view answer, const std::string& artist, const std::string& album);
  void DownloadPicture(const std::string& url, const std::string& fileName) override;
  TListaOkladek GetCoversList(const std::string& artist, const std::string& album) override;

  // artist:"..." album:"..." (system code page in, UTF-8 out); the syntax has no escape for a
  // quotation mark, so one in the tags becomes a space.
  static std::string SearchQuery(const std::string& artist, const std::string& album);
  static std::string SearchAddress(const std::string& query);

  // The one gate of the process for this service.
  static TRateGate& SearchGate();
};
