// A German cover site: searched by artist and album; each row leads to download addresses
// that deliver the front or back picture directly.
#pragma once

#include <string>

#include "grabbers/DownloadCoverInterface.h"

class TGermanSiteGrabber : public TCustomAudioCoverGrabber {
public:
  static constexpr const char* kHost = "cover-archiv.example";

  TGermanSiteGrabber();

  std::string ClassName() const override { return "TGermanSiteGrabber"; }
  std::string Host() const override { return kHost; }

  int SetCoversList() override;
  void DownloadPicture(const std::string& url, const std::string& fileName) override;
  TListaOkladek GetCoversList(const std::string& artist, const std::string& album) override;

};
