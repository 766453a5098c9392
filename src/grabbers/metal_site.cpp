#include "grabbers/metal_site.h"

#include "grabbers/LineCursor.h"
#include "support/jHTML.h"
#include "support/jString.h"
#include "support/jUtils.h"

namespace {

// The path of a picture page in a "popup('...')" call.
std::string PopupPath(std::string line) {
  const size_t at = line.find("popup");
  if (at == std::string::npos) return std::string();
  line.erase(0, at + 7);
  if (const size_t end = line.find("')"); end != std::string::npos) line.resize(end);
  return line;
}

}  // namespace

TMetalSiteGrabber::TMetalSiteGrabber() : TCustomAudioCoverGrabber(kHost) {}

TListaOkladek TMetalSiteGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  AddLog("searching:" + artist);  // the site is searched by artist alone
  FetchPage(std::string("http://") + kHost + "/caratulas.html?Busca=" + artist, "POST");
  return Covers;
}

std::string TMetalSiteGrabber::AlbumText(const std::string& line) {
  std::string text = line;
  StripTags(text);
  text.erase(0, 6);  // "Album:"
  // Notes in brackets go with the blank before them ("Kill_Em_All [1983]")...
  for (;;) {
    const size_t open = text.find(" [");
    if (open == std::string::npos) break;
    const size_t close = text.find(']', open);
    if (close == std::string::npos) break;
    text.erase(open, close - open + 1);
  }
  // ...then any bracket pair left. A "]" before every "[" closes nothing: it stays, and so
  // does the unclosed "[".
  for (;;) {
    const size_t open = text.find('[');
    if (open == std::string::npos) break;
    const size_t close = text.find(']', open);
    if (close == std::string::npos) break;
    text.erase(open, close - open + 1);
  }
  ReplaceAll(text, "_", " ");
  return text;
}

int TMetalSiteGrabber::SetCoversList() {
  TLineCursor page = TLineCursor::FromFile(ScratchFile("2.html"));
  Covers.clear();
  page.SkipPast("Car\xE1tula Trasera");
  AddLog("-------");
  for (;;) {
    if (!page.SkipPastUpper("<TABLE") || page.Eof()) break;
    const std::string titleLine = page.Skip(8);
    if (TLineCursor::Upper(titleLine).find("<DIV") == std::string::npos) break;
    TOkladka cover;
    cover.Title = AlbumText(titleLine);
    AddLog(cover.Title);
    const std::string front = page.Skip(6);
    if (TLineCursor::Upper(front).find("DELANTERA") == std::string::npos) break;
    cover.FrontURL = PopupPath(front);
    const std::string back = page.Skip(7);
    if (TLineCursor::Upper(back).find("TRASERA") == std::string::npos) break;
    cover.BackURL = PopupPath(back);
    Covers.push_back(cover);
  }
  AddLog("-------");
  AddLog("cleared");
  return 1;
}

std::string TMetalSiteGrabber::PictureAddress(const std::string& reflowedPage) const {
  TLineCursor page(TLineCursor::Split(reflowedPage));
  while (!page.Eof()) {
    const std::string& line = page.Next();
    if (TLineCursor::Upper(line).find("<IMG") == std::string::npos || line.find(kImageHost) == std::string::npos)
      continue;
    const size_t src = line.find("src=\"http");
    if (src == std::string::npos) return std::string();
    std::string address = line.substr(src + 5);
    if (const size_t end = address.find('"'); end != std::string::npos) address.resize(end);
    return address;
  }
  return std::string();
}

void TMetalSiteGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  HTTP.SetRequestMethod("POST");
  HTTP.ExecuteURL(std::string("http://") + kHost + "/" + url);
  std::string text;
  for (const std::string& line : HTTP.Lines()) {
    text += line;
    text += "\r\n";
  }
  const std::string raw = ScratchFile("a.html");
  const std::string flowed = ScratchFile("b.html");
  sleevo::WriteFileAtomic(raw, text);
  ReflowHtml(raw, flowed);
  const std::string address = PictureAddress(sleevo::ReadWholeFile(flowed));
  if (!address.empty()) DownloadToFile(address, fileName, "GET");
}
