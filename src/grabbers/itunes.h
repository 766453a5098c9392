// The iTunes Search API: an album search by artist and album terms, no key needed; its artwork
// is listed small and served at larger sizes from the same address pattern.
#pragma once

#include <string>
#include <string_view>

#include "grabbers/ServiceGrabber.h"

class TITunesGrabber : public TServiceGrabber {
public:
  static constexpr const char* kSiteName = "itunes.apple.com";
  static constexpr const char* kHost = "itunes.apple.com";
  static constexpr const char* kImageHost = "mzstatic.com";
  // The service asks for no more than about 20 calls a minute.
  static constexpr int kSearchesPerWindow = 20;
  static constexpr int kSearchWindowMs = 60000;
  static constexpr int kSearchLimit = 25;
  // The artwork size asked for in place of the listed one.
  static constexpr int kArtworkSize = 1200;

  TITunesGrabber();

  std::string ClassName() const override { return "TITunesGrabber"; }
  std::string Host() const override { return kHost; }
  std::string ImageHost() const override { return kImageHost; }

  int SetCoversList() override;
  // Fills Covers with the answer's albums that match artist and album (system code page).
  int ListCovers(std::string_view answer, const std::string& artist, const std::string& album);
  // Fetches the artwork at kArtworkSize, and as listed when that size answers 404.
  void DownloadPicture(const std::string& url, const std::string& fileName) override;
  TListaOkladek GetCoversList(const std::string& artist, const std::string& album) override;

  static std::string SearchAddress(const std::string& artist, const std::string& album);
  // The listed artwork address with its size part ("100x100bb.jpg") raised to size; "" when the
  // address has no such part.
  static std::string RaiseArtworkSize(const std::string& url, int size);

  // The one gate of the process for this service.
  static TRateGate& SearchGate();
};
