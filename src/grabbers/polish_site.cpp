/*
 * Searches the Polish cover site by artist over at most 51 result pages and merges its rows, one
 * side each, into one cover per "artist - album" title. GetCoversList fetches the first page, caps
 * PageCount, and fetches the further pages until the list is full. SetCoversList reads the scratch
 * page "2.html", counts the pager links, and parses rows at fixed line offsets. byTitle_ maps
 * titles to Covers indices across pages, and indexed_ records whether that map still matches
 * Covers. DownloadPicture fetches a row's cover page, saves it, and downloads the first image
 * address found on it.
 */
#include "grabbers/polish_site.h"

#include "grabbers/LineCursor.h"
#include "support/jHTML.h"
#include "support/jString.h"
#include "support/jUtils.h"

namespace {

// The site's labels, in Windows-1250 bytes.
const std::string kFrontLabel = "Prz\xF3" "d";
// Both labels are compared byte for byte with the row's stripped label text, which is not
// converted the way the artist and album are.
const std::string kBackLabel = "Ty\xB3";

// StripTags works in place, so the view is first copied into a string.
std::string Stripped(std::string_view line) {
  std::string s(line);
  StripTags(s);
  return s;
}

}  // namespace

TPolishSiteGrabber::TPolishSiteGrabber() : TCustomAudioCoverGrabber(kHost) {}

TListaOkladek TPolishSiteGrabber::GetCoversList(const std::string& artist, const std::string& album) {
  if (SameSearch(artist, album)) return Covers;
  Query = artist;  // the site is searched by artist alone
  AddLog("searching:" + Query);
  const std::string base = std::string("http://") + kHost + "/szukaj.php?szukaj=audio";
  FetchPage(base + "&l=" + Query, "GET");
  // The count comes from the page: a site that claims thousands of pages is not asked for all of
  // them (real searches run to a handful).
  int pages = PageCount;
  // With a PageCount of 400, pages is capped at 51, and pages 2 to 51 are fetched.
  if (pages > 1 + kMaxFurtherPages) {
    AddLog("subpages: " + std::to_string(pages) + " is too many, reading only " + std::to_string(1 + kMaxFurtherPages));
    pages = 1 + kMaxFurtherPages;
  }
  // Page 1 was fetched above without "&p=", and the loop stops as soon as CoverListFull reports
  // the list full.
  for (int p = 2; p <= pages && !CoverListFull(); ++p) FetchPage(base + "&p=" + std::to_string(p) + "&l=" + Query, "GET");
  return Covers;
}

void TPolishSiteGrabber::SetSideURL(TOkladka& cover, int side, const std::string& url) {
  switch (side) {
    case 1: cover.FrontURL = url; break;
    case 2: cover.BackURL = url; break;
    case 3: cover.CDURL = url; break;
    // A label that matched none of the three tests leaves side at -1, which lands here and raises
    // out of SetCoversList.
    default: throw EGrabberError(sleevo::Utf8ToSystem("TPolishSiteGrabber: nieprawidłowa strona!"));
  }
}

int TPolishSiteGrabber::SetCoversList() {
  TLineCursor page = TLineCursor::FromFile(ScratchFile("2.html"));
  std::string line;
  int count = 0;
  if (page.SkipPast("<font class=nius>Wyszukiwarka</font>") && page.SkipPast("Strona:", &line)) {
    // Each line after "Strona:" that holds a page link counts as one page. Counting stops at the
    // first line without one.
    while (line.find("szukaj.php?p=") != std::string::npos) {
      ++count;
      if (page.Eof()) break;
      line.assign(page.Next());
    }
  }
  AddLog("subpages: " + std::to_string(count));
  AddLog("-------");

  const std::string rowLink = std::string("http://") + kHost + "/cover.php?";
  // Entries of earlier pages count too: a title's first entry takes the sides of later rows.
  const auto indexTitles = [this] {
    byTitle_.clear();
    // emplace keeps the first index of a repeated title, which is the entry that later rows
    // extend.
    for (size_t i = 0; i < Covers.size(); ++i) byTitle_.emplace(Covers[i].Title, i);
  };
  // The map is rebuilt when its count differs from Covers, for example 0 after a new search
  // against 12 from the last one.
  if (indexed_ != Covers.size()) indexTitles();
  indexed_ = kStale;  // until the page is read through: a row that raises leaves it to be rebuilt
  while (!page.Eof() && !CoverListFull()) {
    std::string artistText;
    if (!page.SkipPast(rowLink, &artistText) || page.Eof()) break;
    StripTags(artistText);
    Latin2ToWin1250(artistText);

    // The label sits 4 lines after the row link, the ID 3 lines after that, and the album 10 lines
    // further on.
    const std::string label = Stripped(page.Skip(4));
    int side = -1;
    if (label == kFrontLabel)
      side = 1;
    else if (label == kBackLabel)
      side = 2;
    else if (TLineCursor::ContainsUpper(label, "CD"))
      side = 3;

    std::string id = Stripped(page.Skip(3));
    if (id.find("ID: ") == std::string::npos)
      throw EGrabberError(sleevo::Utf8ToSystem("TPolishSiteGrabber: błędnie pobrany ID!"));
    id.erase(0, 4);

    std::string albumText = Stripped(page.Skip(10));
    Latin2ToWin1250(albumText);

    AddLog(artistText + " - " + albumText + ":" + std::to_string(side));
    const std::string title = artistText + " - " + albumText;
    const std::string url = std::string("http://") + kHost + "/cover.php?id=" + id;
    auto found = byTitle_.find(title);
    // A hit that is out of range, or that points at another title, means Covers was changed
    // elsewhere. The map is rebuilt and the title looked up again.
    if (found != byTitle_.end() && (found->second >= Covers.size() || Covers[found->second].Title != title)) {
      indexTitles();  // the list was changed from outside
      found = byTitle_.find(title);
    }
    if (found == byTitle_.end()) {
      AddLog(title);
      TOkladka cover;
      cover.Title = title;
      SetSideURL(cover, side, url);
      if (!AddCover(std::move(cover))) break;
      // After a successful AddCover the new entry is the last one in Covers.
      byTitle_.emplace(title, Covers.size() - 1);
    } else {
      // Adding a side to an existing entry is charged by the length of its address. A refusal ends
      // the page.
      if (!ChargeCoverText(url.size())) break;
      SetSideURL(Covers[found->second], side, url);
    }
  }
  // Reached after a normal end or a break, so the map counts as valid again.
  indexed_ = Covers.size();
  AddLog("-------");
  AddLog("covers extracted");
  // The result is the number of pager links, not the number of covers.
  return count;
}

std::string TPolishSiteGrabber::PictureAddress(std::string_view reflowedPage) const {
  TLineCursor page(reflowedPage);
  std::string line;
  if (!page.SkipPast("<img", &line)) return std::string();
  // The address is the first quoted value on the first line holding "<img": '<img src="x.jpg">'
  // gives x.jpg.
  line.erase(0, line.find('"') + 1);  // npos + 1 is 0: nothing goes
  if (const size_t q = line.find('"'); q != std::string::npos) line.resize(q);
  return line;
}

void TPolishSiteGrabber::DownloadPicture(const std::string& url, const std::string& fileName) {
  AddLog("downloading cover page: " + url);
  if (url.empty()) {
    AddLog("cover not exists!");
    return;
  }
  HTTP.SetRequestMethod("GET");
  HTTP.ExecuteURL(url);
  const std::string address = PictureAddress(SavePage(ScratchFile("a.html"), ScratchFile("b.html"), false));
  AddLog(address);
  if (!address.empty()) DownloadToFile(address, fileName, "GET");
}
