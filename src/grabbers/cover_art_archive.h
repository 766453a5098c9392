// The MusicBrainz web service, searched for the album's release group, and the Cover Art Archive,
// which holds the pictures of release groups: a source with wide coverage and a documented,
// stable interface, reached over HTTPS only.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "grabbers/ServiceGrabber.h"

class TCoverArtArchiveGrabber : public TServiceGrabber {
public:
  static constexpr const char* kSiteName = "coverartarchive.org";
  static constexpr const char* kHost = "musicbrainz.org";          // the search
  static constexpr const char* kImageHost = "coverartarchive.org";  // the pictures
  // The search service asks every client for no more than one request a second.
  static constexpr int kSearchIntervalMs = 1000;
  static constexpr int kSearchLimit = 25;

  // thumbnailSize: 500 or 1200 (the sizes of the archive's thumbnails); any other value is 1200.
  explicit TCoverArtArchiveGrabber(int thumbnailSize = 1200);

  std::string ClassName() const override { return "TCoverArtArchiveGrabber"; }
  std::string Host() const override { return kHost; }
  std::string ImageHost() const override { return kImageHost; }

  int ThumbnailSize() const { return thumbnailSize_.load(); }
  void SetThumbnailSize(int size);

  // Lists the release groups of the last search answer (ListCovers).
  int SetCoversList() override;
  // Fills Covers from a search answer with the release groups that match artist and album (system
  // code page), best first and by score among equals; each candidate logged. Raises
  // EGrabberError when the answer is not JSON.
  int ListCovers(std::string_view answer, const std::string& artist, const std::string& album);
  // A front address is the picture's; a back address is the release group's listing, which
  // names the release whose back picture is then fetched.
  void DownloadPicture(const std::string& url, const std::string& fileName) override;
  TListaOkladek GetCoversList(const std::string& artist, const std::string& album) override;

  // Text with every character that the search's query syntax treats as an operator escaped.
  static std::string LuceneEscape(std::string_view text);
  // The search for the release group of album by artist (system code page), and its address.
  static std::string SearchQuery(const std::string& artist, const std::string& album);
  static std::string SearchAddress(const std::string& query);

  // The one gate of the process for the search service.
  static TRateGate& SearchGate();

private:
  std::atomic<int> thumbnailSize_;
};
