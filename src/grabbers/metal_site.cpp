#include "grabbers/metal_site.h"

#include <algorithm>

#include "grabbers/LineCursor.h"
#include "support/jHTML.h"
#include "support/jString.h"
#include "support/jUtils.h"

namespace {

// The path of a picture page in a "popup('...')" call.
std::string PopupPath(std::string_view line) {
  const size_t at = line.find("popup");
  if (at == std::string::npos) return std::string();
  line.remove_prefix(std::min(line.size(), at + 7));
  if (const size_t end = line.find("')"); end != std::string::npos) line = line.substr(0, end);
  return std::string(line);
}

}  // namespace

TMetalSiteGrabber::TMetalSiteGrabber() : TCustomAudioCoverGrabber(kHost) {}

TListaOkladek TMetalSiteGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  AddLog("searching:" + artist);  // the site is searched by artist alone
  FetchPage(std::string("http://") + kHost + "/caratulas.html?Busca=" + artist, "POST");
  return Covers;
}

std::string TMetalSiteGrabber::AlbumText(std::string_view line) {
  std::string text(line);
  StripTags(text);
  text.erase(0, 6);  // "Album:"
  // Notes in brackets go with the blank before them ("Kill_Em_All [1983]"), then any bracket
  // pair left; a "]" before every "[" closes nothing. Each step removes, again and again, the
  // first opening through the first "]" after it. Done in one pass: the text kept so far holds
  // no opening, so the next one is either at the seam (a kept blank before a "[") or ahead, and
  // a note is skipped over without being copied.
  std::string kept;
  kept.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '[' && !kept.empty() && kept.back() == ' ') {
      const size_t close = text.find(']', i + 1);
      if (close == std::string::npos) break;
      kept.pop_back();
      i = close + 1;
    } else {
      kept.push_back(text[i++]);
    }
  }
  kept.append(text, i, std::string::npos);
  text.clear();
  i = 0;
  while (i < kept.size()) {
    if (kept[i] == '[') {
      const size_t close = kept.find(']', i + 1);
      if (close == std::string::npos) break;
      i = close + 1;
    } else {
      text.push_back(kept[i++]);
    }
  }
  text.append(kept, i, std::string::npos);
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

int TMetalSiteGrabber::SetCoversList() {
  TLineCursor page = TLineCursor::FromFile(ScratchFile("2.html"));
  ClearCovers();
  page.SkipPast("Car\xE1tula Trasera");
  AddLog("-------");
  for (;;) {
    if (!page.SkipPastUpper("<TABLE") || page.Eof()) break;
    const std::string_view titleLine = page.Skip(8);
    if (!TLineCursor::ContainsUpper(titleLine, "<DIV")) break;
    TOkladka cover;
    cover.Title = AlbumText(titleLine);
    AddLog(cover.Title);
    const std::string_view front = page.Skip(6);
    if (!TLineCursor::ContainsUpper(front, "DELANTERA")) break;
    cover.FrontURL = PopupPath(front);
    const std::string_view back = page.Skip(7);
    if (!TLineCursor::ContainsUpper(back, "TRASERA")) break;
    cover.BackURL = PopupPath(back);
    if (!AddCover(std::move(cover))) break;
  }
  AddLog("-------");
  AddLog("cleared");
  return 1;
}

std::string TMetalSiteGrabber::PictureAddress(std::string_view reflowedPage) const {
  TLineCursor page(reflowedPage);
  while (!page.Eof()) {
    const std::string_view line = page.Next();
    if (!TLineCursor::ContainsUpper(line, "<IMG") || line.find(kImageHost) == std::string::npos) continue;
    const size_t src = line.find("src=\"http");
    if (src == std::string::npos) return std::string();
    std::string_view address = line.substr(src + 5);
    if (const size_t end = address.find('"'); end != std::string::npos) address = address.substr(0, end);
    return std::string(address);
  }
  return std::string();
}

void TMetalSiteGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  // A row without a picture page: asking the site's root instead would save whatever picture the
  // home page shows as this album's cover.
  if (url.empty()) {
    AddLog("cover not exists!");
    return;
  }
  HTTP.SetRequestMethod("POST");
  HTTP.ExecuteURL(std::string("http://") + kHost + "/" + url);
  const std::string address = PictureAddress(SavePage(ScratchFile("a.html"), ScratchFile("b.html"), true));
  if (!address.empty()) DownloadToFile(address, fileName, "GET");
}
