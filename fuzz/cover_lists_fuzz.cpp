// A result page, re-flowed and parsed by one site's list parser (the first byte picks the site).
// Sites raise their own errors for rows they cannot read; anything else is a finding.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Scratch.h"
#include "grabbers/audio_site.h"
#include "grabbers/german_site.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "support/jUtils.h"
#include "support/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TPolishSiteGrabber polish;
  static TGermanSiteGrabber german;
  static TAudioSiteGrabber audio;
  static TMetalSiteGrabber metal;
  TCustomAudioCoverGrabber* sites[] = {&polish, &german, &audio, &metal};
  TCustomAudioCoverGrabber& g = *sites[data[0] % 4];
  g.SetTempPath(ScratchDir());
  g.Covers.clear();
  g.Query = "Abba Gold";
  const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
  sleevo::WriteFileAtomic(g.ScratchFile("1.html"), page);
  ReflowHtml(g.ScratchFile("1.html"), g.ScratchFile("2.html"));
  try {
    g.SetCoversList();
  } catch (const EGrabberError&) {
  }
  TOkladka cover;
  g.MatchCover(cover, "Gold");
  return 0;
}
