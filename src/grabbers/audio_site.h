// A general audio cover site with Spanish page texts: searched by artist and album; each row
// carries the addresses of its front and back pictures.
#pragma once

#include <string>
#include <string_view>

#include "grabbers/DownloadCoverInterface.h"

class TAudioSiteGrabber : public TCustomAudioCoverGrabber {
public:
  static constexpr const char* kHost = "caratulas-audio.example";

  TAudioSiteGrabber();

  std::string ClassName() const override { return "TAudioSiteGrabber"; }
  std::string Host() const override { return kHost; }

  int SetCoversList() override;
  void DownloadPicture(const std::string& url, const std::string& fileName) override;
  TListaOkladek GetCoversList(const std::string& artist, const std::string& album) override;

  // The picture address in a row's front or back line, or empty.
  static std::string PictureAddress(std::string_view line);
};
