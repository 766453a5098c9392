/*
 * Searches the German cover site by artist and album and turns its result page into covers whose
 * front and back addresses point at the site's download script. GetCoversList posts the search
 * unless it repeats the last one. SetCoversList reads the scratch page "2.html" and starts after
 * the heading that repeats Query, so Query must hold the text that was searched. DownloadPicture
 * fetches an address directly by GET.
 */
#include "grabbers/german_site.h"

#include "grabbers/LineCursor.h"
#include "support/jHTML.h"

TGermanSiteGrabber::TGermanSiteGrabber() : TCustomAudioCoverGrabber(kHost) {}

TListaOkladek TGermanSiteGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  Query = artist + " " + album;
  AddLog("searching:" + Query);
  FetchPage(std::string("http://") + kHost + "/coversuche.php?cate=2&q=" + Query, "POST");
  return Covers;
}

int TGermanSiteGrabber::SetCoversList() {
  TLineCursor page = TLineCursor::FromFile(ScratchFile("2.html"));
  ClearCovers();
  page.SkipPast("<b>Suche nach: " + Query + "</b>");
  AddLog("-------");
  while (!page.Eof()) {
    std::string line;
    // The loop ends when no further cover link exists, or when the link line was the page's last
    // line.
    if (!page.SkipPastUpper("COVER.PHP?ID=", &line) || page.Eof()) break;
    line.erase(0, 19);  // '<a href="cover.php?'
    const size_t quote = line.find('"');
    // The key is the query text after "cover.php?" up to the closing quote, and is empty when no
    // quote follows.
    const std::string key = quote == std::string::npos ? std::string() : line.substr(0, quote);
    TOkladka cover;
    const std::string base = std::string("http://") + kHost + "/download.php?" + key;
    cover.FrontURL = base + "&type=front";
    cover.BackURL = base + "&type=back";
    line.erase(0, line.find('>') + 1);  // no ">": npos + 1 is 0, nothing goes
    StripTags(line);
    AddLog(line);
    cover.Title = line;
    // A row whose text strips to nothing is skipped, and a false AddCover ends the list.
    if (!cover.Title.empty() && !AddCover(std::move(cover))) break;
  }
  AddLog("-------");
  AddLog("covers extracted");
  return 1;
}

void TGermanSiteGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  AddLog("downloading: " + url);
  DownloadToFile(url, fileName, "GET");
}
