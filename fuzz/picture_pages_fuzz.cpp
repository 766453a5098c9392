// Picture pages and row lines as the sites' pickers read them: the cover page of the Polish
// site, the picture page of the metal site, the audio site's script calls and the metal site's
// album text.
#include <cstdint>
#include <string>

#include "grabbers/audio_site.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "support/jUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TPolishSiteGrabber polish;
  static TMetalSiteGrabber metal;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string flowed = ReflowHtmlText(text);
  const std::string a = polish.PictureAddress(flowed);
  const std::string b = metal.PictureAddress(flowed);
  // Each picker returns a piece of one line of the page.
  if (a.size() > flowed.size() || b.size() > flowed.size()) __builtin_trap();
  TAudioSiteGrabber::PictureAddress(text);
  const std::string album = TMetalSiteGrabber::AlbumText(text);
  if (album.size() > text.size()) __builtin_trap();
  return 0;
}
