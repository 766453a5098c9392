/*
 * Maps each short site name to a factory that builds its grabber, and finds a grabber by name.
 */
#include "grabbers/Sites.h"

#include "grabbers/audio_site.h"
#include "grabbers/cover_art_archive.h"
#include "grabbers/deezer.h"
#include "grabbers/german_site.h"
#include "grabbers/itunes.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"

namespace {

template <class T>
std::unique_ptr<TCustomAudioCoverGrabber> Make() {
  // One instantiation per grabber type gives the plain function pointer that TSiteEntry stores.
  return std::make_unique<T>();
}

}  // namespace

const std::vector<TSiteEntry>& RegisteredSites() {
  // Built once on the first call and then shared; the order here is the registration order.
  static const std::vector<TSiteEntry> sites = {
      {"audio", &Make<TAudioSiteGrabber>},
      {"german", &Make<TGermanSiteGrabber>},
      {"metal", &Make<TMetalSiteGrabber>},
      {"polish", &Make<TPolishSiteGrabber>},
      {"cover-art-archive", &Make<TCoverArtArchiveGrabber>},
      {"itunes", &Make<TITunesGrabber>},
      {"deezer", &Make<TDeezerGrabber>},
  };
  return sites;
}

std::unique_ptr<TCustomAudioCoverGrabber> CreateSiteGrabber(const std::string& name) {
  // A linear search for the exact name; an unknown name yields null.
  for (const TSiteEntry& s : RegisteredSites())
    if (name == s.Name) return s.Create();
  return nullptr;
}
