// A Polish cover site: searched by artist over several result pages; each row is one side of
// one album and leads to a cover page that holds the picture.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "grabbers/DownloadCoverInterface.h"

class TPolishSiteGrabber : public TCustomAudioCoverGrabber {
public:
  static constexpr const char* kHost = "okladki.example";
  // Result pages asked for after the first, however many the site lists.
  static constexpr int kMaxFurtherPages = 50;

  TPolishSiteGrabber();

  std::string ClassName() const override { return "TPolishSiteGrabber"; }
  std::string Host() const override { return kHost; }

  int SetCoversList() override;
  void DownloadPicture(const std::string& url, const std::string& fileName) override;
  TListaOkladek GetCoversList(const std::string& artist, const std::string& album) override;

  // The address a row of the given side (1 front, 2 back, 3 CD) sets; raises for any other side.
  static void SetSideURL(TOkladka& cover, int side, const std::string& url);
  // The picture address on a re-flowed picture page, or empty.
  std::string PictureAddress(std::string_view reflowedPage) const;

private:
  // Title -> its entry in Covers, over every page of a search; valid while it indexes as many
  // entries as Covers holds (a new search empties both).
  static constexpr size_t kStale = size_t(-1);
  std::unordered_map<std::string, size_t> byTitle_;
  size_t indexed_ = kStale;
};
