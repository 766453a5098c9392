/*
 * Searches a cover site by posting artist and album, then reads a scratch result page line by line
 * into covers that carry front and back picture addresses.
 */
#include "grabbers/audio_site.h"

#include "grabbers/LineCursor.h"
#include "support/jHTML.h"

TAudioSiteGrabber::TAudioSiteGrabber() : TCustomAudioCoverGrabber(kHost) {}

TListaOkladek TAudioSiteGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  // A repeated search returns the covers already listed, with no new request.
  if (SameSearch(artist, album)) return Covers;
  Query = artist + " " + album;
  AddLog("searching:" + Query);
  FetchPage(std::string("http://") + kHost + "/buscar.php?s=" + Query, "POST");
  return Covers;
}

std::string TAudioSiteGrabber::PictureAddress(std::string_view line) {
  const size_t at = line.find("muestra_imagen");
  if (at == std::string::npos) return std::string();
  // Past the word, "(" and the quote mark; a line that ends before them gives nothing.
  std::string_view address = at + 16 < line.size() ? line.substr(at + 16) : std::string_view();
  if (const size_t end = address.find('\''); end != std::string::npos) address = address.substr(0, end);
  return std::string(address);
}

int TAudioSiteGrabber::SetCoversList() {
  TLineCursor page = TLineCursor::FromFile(ScratchFile("2.html"));
  ClearCovers();
  page.SkipPast("Total Found:");
  AddLog("-------");
  while (!page.Eof()) {
    TOkladka cover;
    // Each row starts at a "<TR" line; the title, front and back are read at fixed line offsets
    // after it.
    if (!page.SkipPastUpper("<TR") || page.Eof()) break;
    cover.Title = std::string(page.Skip(2));
    StripTags(cover.Title);
    cover.FrontURL = PictureAddress(page.Skip(8));
    cover.BackURL = PictureAddress(page.Skip(3));
    if (!cover.Title.empty()) {
      AddLog(cover.Title);
      // Listing stops at the first cover that AddCover refuses.
      if (!AddCover(std::move(cover))) break;
    }
  }
  AddLog("-------");
  AddLog("covers extracted");
  // Reports 1 even when no row was found.
  return 1;
}

void TAudioSiteGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  AddLog("downloading: " + url);
  DownloadToFile(url, fileName, "GET");
}
