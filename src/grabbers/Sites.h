// The site grabbers in the order the player registers them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grabbers/DownloadCoverInterface.h"

struct TSiteEntry {
  const char* Name;  // short name: "audio", "german", "metal", "polish", "cover-art-archive", "itunes",
                     // "deezer"
  std::unique_ptr<TCustomAudioCoverGrabber> (*Create)();
};

// audio, german, metal, polish, cover-art-archive, itunes, deezer.
const std::vector<TSiteEntry>& RegisteredSites();
// The grabber of the given short name, or null.
std::unique_ptr<TCustomAudioCoverGrabber> CreateSiteGrabber(const std::string& name);
