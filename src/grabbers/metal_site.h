// A Spanish heavy-metal cover site: searched by artist; each album table links to picture
// pages whose pictures lie on a separate image host.
#pragma once

#include <string>
#include <string_view>

#include "grabbers/DownloadCoverInterface.h"

class TMetalSiteGrabber : public TCustomAudioCoverGrabber {
public:
  static constexpr const char* kHost = "caratulas-metal.example";
  static constexpr const char* kImageHost = "imagenes-metal.example";

  TMetalSiteGrabber();

  std::string ClassName() const override { return "TMetalSiteGrabber"; }
  std::string Host() const override { return kHost; }
  std::string ImageHost() const override { return kImageHost; }

  int SetCoversList() override;
  void DownloadPicture(const std::string& url, const std::string& fileName) override;
  TListaOkladek GetCoversList(const std::string& artist, const std::string& album) override;

  // The picture address on a re-flowed picture page, or empty.
  std::string PictureAddress(std::string_view reflowedPage) const;
  // The album text of a table's title line, as the list shows it.
  static std::string AlbumText(std::string_view line);
};
