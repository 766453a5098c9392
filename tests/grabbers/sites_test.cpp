// The four sites end to end against their authored pages, and each parser's own cases on pages
// built here.
#include <sys/stat.h>
#include <unistd.h>

#include "GrabberFixture.h"
#include "grabbers/audio_site.h"
#include "grabbers/german_site.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "support/jUtils.h"

using ::testing::ElementsAre;

namespace {

class PolishSite : public GrabberTest {};
class GermanSite : public GrabberTest {};
class AudioSite : public GrabberTest {};
class MetalSite : public GrabberTest {};

const std::string kPolishBase = "http://okladki.example/";

TEST_F(PolishSite, SearchesEveryResultPageAndJoinsSidesOfOneAlbum) {
  server.Serve("okladki.example", "/foto/102.jpg", jpeg);
  server.Serve("okladki.example", "/foto/103.jpg", jpeg + "back");
  auto g = Make<TPolishSiteGrabber>();
  EXPECT_EQ(g->GetCover("Abba", " Arrival\t", 1), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("Abba/Abba - Arrival-front.jpg")), jpeg);
  EXPECT_THAT(Wire(), ElementsAre("GET " + kPolishBase + "szukaj.php?szukaj=audio&l=Abba",
                                  "GET " + kPolishBase + "szukaj.php?szukaj=audio&p=2&l=Abba",
                                  "GET " + kPolishBase + "szukaj.php?szukaj=audio&p=3&l=Abba",
                                  "GET " + kPolishBase + "cover.php?id=102",
                                  "GET " + kPolishBase + "foto/102.jpg"));
  EXPECT_TRUE(Logged("searching:Abba"));
  EXPECT_TRUE(Logged("subpages: 3"));
  EXPECT_TRUE(Logged("Abba - Arrival:2"));
  EXPECT_TRUE(Logged("Abba - Voulez-Vous:3"));
  EXPECT_TRUE(Logged("downloading cover page: " + kPolishBase + "cover.php?id=102"));
  EXPECT_TRUE(Logged(kPolishBase + "foto/102.jpg"));
  EXPECT_EQ(log.back(), "     Finish");

  // Rows of one title on different pages form one entry; other sides stay empty.
  ASSERT_EQ(g->Covers.size(), 4u);
  EXPECT_EQ(g->Covers[0].Title, "Abba - Gold");
  EXPECT_EQ(g->Covers[0].FrontURL, kPolishBase + "cover.php?id=101");
  EXPECT_EQ(g->Covers[0].BackURL, kPolishBase + "cover.php?id=106");
  EXPECT_EQ(g->Covers[2].Title, "Abba - Voulez-Vous");
  EXPECT_EQ(g->Covers[2].CDURL, kPolishBase + "cover.php?id=104");
  EXPECT_EQ(g->Covers[2].FrontURL, "");
  EXPECT_EQ(g->Covers[3].BackURL, "");

  // The back of the same album: no new search.
  server.Reset();
  server.Serve("okladki.example", "/foto/103.jpg", jpeg + "back");
  EXPECT_EQ(g->GetCover("Abba", "Arrival", 2), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("Abba/Abba - Arrival-back.jpg")), jpeg + "back");
  EXPECT_THAT(Wire(), ElementsAre("GET " + kPolishBase + "cover.php?id=103", "GET " + kPolishBase + "foto/103.jpg"));
  // A side the site does not list: the cover page is not asked for.
  EXPECT_EQ(g->GetCover("Abba", "Ring Ring", 2), -2);
  EXPECT_TRUE(Logged("cover not exists!"));
}

// One result row as the site lays it out.
std::string PolishRow(const std::string& artist, const std::string& album, const std::string& label,
                      const std::string& idText) {
  return "<tr>\n <td class=art><a href=\"http://okladki.example/cover.php?id=1\">" + artist +
         "</a></td>\n <td class=strona><span class=s><b>" + label + "</b></span></td>\n <td class=nr>" + idText +
         "</td>\n</tr>\n<tr>\n <td colspan=3 class=opis><table width=100%><tr><td>Album:</td>\n"
         " <td><font size=2><b><i>" + album + "</i></b></font></td></tr></table></td>\n</tr>\n";
}

std::string PolishPage(const std::string& rows, int pageLinks = 1) {
  std::string links;
  for (int p = 1; p <= pageLinks; ++p) links += "<a href=\"szukaj.php?p=" + std::to_string(p) + "\">x</a> ";
  return "<html><body><font class=nius>Wyszukiwarka</font>\n<td>Strona: " + links + "</td>\n<table>" + rows +
         "</table></body></html>\n";
}

// Runs a parser on a page as FetchPage leaves it in the scratch folder.
template <class G>
int Parse(G& g, const std::string& page) {
  sleevo::WriteFileAtomic(g.ScratchFile("2.html"), ReflowHtmlText(page));
  return g.SetCoversList();
}

TEST_F(PolishSite, SideLabelsIdsAndCodePage) {
  auto g = Make<TPolishSiteGrabber>();
  const std::string front = "Prz\xF3" "d", back = "Ty\xB3";
  EXPECT_EQ(Parse(*g, PolishPage(PolishRow("Kult", "Ostatnia", front, "ID: 7") +
                                 PolishRow("Kult", "Ostatnia", "Ok\xB3" "adka CD", "ID: 8") +
                                 PolishRow("Kult", "Ostatnia", back, "ID: 9") +
                                 PolishRow("Wilki\xB1", "\xB1\xA6", back, "ID: 10"), 3)),
            3);
  ASSERT_EQ(g->Covers.size(), 2u);
  EXPECT_EQ(g->Covers[0].FrontURL, kPolishBase + "cover.php?id=7");
  EXPECT_EQ(g->Covers[0].CDURL, kPolishBase + "cover.php?id=8");
  EXPECT_EQ(g->Covers[0].BackURL, kPolishBase + "cover.php?id=9");
  EXPECT_EQ(g->Covers[1].Title, "Wilki\xB9 - \xB9\x8C");  // ISO-8859-2 letters become Windows-1250
  EXPECT_EQ(g->Covers[1].FrontURL, "");

  // A label in the wrong case and a row without "ID: " end the search with the site's errors;
  // what was collected before stays.
  g->Covers.clear();
  try {
    Parse(*g, PolishPage(PolishRow("Kult", "A", front, "ID: 1") + PolishRow("Kult", "B", "prz\xF3" "d", "ID: 2")));
    FAIL() << "no error";
  } catch (const EGrabberError& e) {
    EXPECT_EQ(e.what(), sleevo::Utf8ToSystem("TPolishSiteGrabber: nieprawidłowa strona!"));
  }
  EXPECT_EQ(g->Covers.size(), 1u);
  try {
    Parse(*g, PolishPage(PolishRow("Kult", "C", front, "Nr 3")));
    FAIL() << "no error";
  } catch (const EGrabberError& e) {
    EXPECT_EQ(e.what(), sleevo::Utf8ToSystem("TPolishSiteGrabber: błędnie pobrany ID!"));
  }
  // Without the page markers: no pages, no entries.
  g->Covers.clear();
  EXPECT_EQ(Parse(*g, "<html><body>" + PolishRow("Kult", "A", front, "ID: 1") + "</body></html>"), 0);
  EXPECT_TRUE(g->Covers.empty());
  // A page that raised after listing a cover, then the list emptied from outside: the next page's
  // rows are matched against what the list holds now.
  EXPECT_THROW(Parse(*g, PolishPage(PolishRow("Kult", "A", front, "ID: 1") + PolishRow("Kult", "B", front, "Nr 2"))),
               EGrabberError);
  g->Covers.clear();
  EXPECT_EQ(Parse(*g, PolishPage(PolishRow("Kult", "A", back, "ID: 4"), 1)), 1);
  ASSERT_EQ(g->Covers.size(), 1u);
  EXPECT_EQ(g->Covers[0].BackURL, kPolishBase + "cover.php?id=4");
}

TEST_F(PolishSite, OneResultPageFetchesNoFurtherPage) {
  server.Serve("okladki.example", "/szukaj.php", PolishPage(PolishRow("Kult", "Spokojnie", "Prz\xF3" "d", "ID: 5"), 1));
  auto g = Make<TPolishSiteGrabber>();
  EXPECT_EQ(g->GetCover("Kult", "Spokojnie", 1), -2);  // the cover page has no picture
  EXPECT_TRUE(Logged("subpages: 1"));
  EXPECT_THAT(Wire(), ElementsAre("GET " + kPolishBase + "szukaj.php?szukaj=audio&l=Kult",
                                  "GET " + kPolishBase + "cover.php?id=5"));
}

TEST_F(PolishSite, PictureAddressOnACoverPage) {
  TPolishSiteGrabber g;
  struct { const char* page; const char* address; } cases[] = {
      {"<td><img src=\"http://x.example/a.jpg\" border=0></td><img src=\"b.jpg\">", "http://x.example/a.jpg"},
      {"<p>no picture</p>", ""},
      {"<td><img src=nothing></td>", "<img src=nothing>"},
  };
  for (const auto& c : cases) EXPECT_EQ(g.PictureAddress(ReflowHtmlText(c.page)), c.address) << c.page;
}

TEST_F(GermanSite, PostsArtistAndAlbumAndDownloadsByKey) {
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/download.php"}, {"query", "id=77&type=back"},
                   {"data_b64", sleevo::testing::FixtureServer::Base64(jpeg)}});
  auto g = Make<TGermanSiteGrabber>();
  EXPECT_EQ(g->GetCover("Abba", "Gold", 2), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("Abba/Abba - Gold-back.jpg")), jpeg);
  EXPECT_THAT(Wire(), ElementsAre("POST http://cover-archiv.example/coversuche.php [cate=2&q=Abba Gold]",
                                  "GET http://cover-archiv.example/download.php?id=77&type=back"));
  ASSERT_EQ(g->Covers.size(), 3u);  // the row with an empty link text is logged, not listed
  EXPECT_EQ(g->Covers[1].Title, "Abba - Gold (Deluxe Edition)");
  EXPECT_EQ(g->Covers[1].FrontURL, "http://cover-archiv.example/download.php?id=78&type=front");
  EXPECT_TRUE(Logged(""));
  EXPECT_TRUE(Logged("downloading: http://cover-archiv.example/download.php?id=77&type=back"));

  // The page must echo the search text exactly: the site's answer to "Gold+" lists rows that
  // contain the album, but echoes another text, so none is taken. The same rows under the exact
  // echo are taken, so the -3 comes from the echo and not from a page that never arrived.
  const std::string rows = "<a href=\"cover.php?id=77\">Abba - Gold+</a>\n<p>end</p>";
  for (const auto& [echo, result] : {std::pair<std::string, int>{"Abba Gold", -3}, {"Abba Gold+", 0}}) {
    SCOPED_TRACE(echo);
    server.Reset();
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"}, {"body", "cate=2&q=Abba Gold+"},
                     {"text", "<b>Suche nach: " + echo + "</b>\n" + rows}});
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/download.php"},
                     {"data_b64", sleevo::testing::FixtureServer::Base64(jpeg)}});
    auto other = Make<TGermanSiteGrabber>();
    EXPECT_EQ(other->GetCover("Abba", "Gold+", 1), result);
    EXPECT_EQ(Wire().front(), "POST http://cover-archiv.example/coversuche.php [cate=2&q=Abba Gold%2B]");
  }
}

TEST_F(AudioSite, RowsCarryTheirOwnPictureAddresses) {
  server.Serve("caratulas-audio.example", "/img/gold-b.jpg", jpeg);
  auto g = Make<TAudioSiteGrabber>();
  EXPECT_EQ(g->GetCover("Abba", "Gold", 2), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("Abba/Abba - Gold-back.jpg")), jpeg);
  EXPECT_THAT(Wire(), ElementsAre("POST http://caratulas-audio.example/buscar.php [s=Abba Gold]",
                                  "GET http://caratulas-audio.example/img/gold-b.jpg"));
  ASSERT_EQ(g->Covers.size(), 2u);
  EXPECT_EQ(g->Covers[1].FrontURL, "http://caratulas-audio.example/img/ggh-f.jpg");
  EXPECT_EQ(g->Covers[1].BackURL, "");  // nothing carried over from the row before
  EXPECT_FALSE(Logged(""));             // the row without a title is not even logged

  // An entry without an address for the side: the empty request fails inside the guarded step.
  server.AddRoute({{"host", "caratulas-audio.example"}, {"path", "/buscar.php"}, {"body", "s=Abba Gold Greatest Hits"},
                   {"file", "caratulas-audio.example/buscar-abba-gold.html"}});
  EXPECT_EQ(g->GetCover("Abba", "Gold Greatest Hits", 2), -2);
  EXPECT_TRUE(Logged("corrupted file!"));
}

TEST_F(AudioSite, PictureAddressAndMissingMarker) {
  EXPECT_EQ(TAudioSiteGrabber::PictureAddress("<a href=\"javascript:muestra_imagen('http://img/f.jpg')\">"),
            "http://img/f.jpg");
  EXPECT_EQ(TAudioSiteGrabber::PictureAddress("<a href=\"javascript:Muestra_Imagen('http://img/f.jpg')\">"), "");
  EXPECT_EQ(TAudioSiteGrabber::PictureAddress("<a>muestra_imagen"), "");  // the line ends at the word
  EXPECT_EQ(TAudioSiteGrabber::PictureAddress("muestra_imagen('x"), "x");
  auto g = Make<TAudioSiteGrabber>();
  EXPECT_EQ(Parse(*g, "<html><tr><td>1</td><td>Abba - Gold</td></tr></html>"), 1);
  EXPECT_TRUE(g->Covers.empty());
}

TEST_F(MetalSite, SearchesByArtistAndFollowsPicturePagesToTheImageHost) {
  server.Serve("imagenes-metal.example", "/m/11.jpg", jpeg);
  auto g = Make<TMetalSiteGrabber>();
  EXPECT_EQ(g->GetCover("Metallica", "Kill Em All", 1), 0);
  EXPECT_EQ(sleevo::ReadWholeFile(Covers("Metallica/Metallica - Kill Em All-front.jpg")), jpeg);
  EXPECT_THAT(Wire(), ElementsAre("POST http://caratulas-metal.example/caratulas.html [Busca=Metallica]",
                                  "POST http://caratulas-metal.example/fotos/ver.php [id=11]",
                                  "GET http://imagenes-metal.example/m/11.jpg"));
  ASSERT_EQ(g->Covers.size(), 3u);
  EXPECT_EQ(g->Covers[0].Title, "Kill Em All");
  EXPECT_EQ(g->Covers[0].BackURL, "fotos/ver.php?id=12");
  EXPECT_EQ(g->Covers[2].Title, "Ride The Lightning");
  EXPECT_TRUE(Logged("searching:Metallica"));
  EXPECT_TRUE(Logged("cleared"));

  // An album not on the artist's page; a picture page without the image host.
  EXPECT_EQ(g->GetCover("Metallica", "Garage Inc.", 1), -3);
  EXPECT_EQ(g->GetCover("Metallica", "Master Of Puppets", 1), -2);
}

// The scratch pages are made anew: a link planted at one of their names is replaced, and the
// file it leads to keeps its bytes.
TEST_F(MetalSite, LinksAtTheScratchNamesAreNotFollowed) {
  server.Serve("imagenes-metal.example", "/m/11.jpg", jpeg);
  auto g = Make<TMetalSiteGrabber>();
  const std::vector<std::string> names{"1.html", "2.html", "a.html", "b.html"};
  for (const std::string& name : names) {
    const std::string victim = tmp.write("victim-" + name, "keep");
    ASSERT_EQ(symlink(victim.c_str(), g->ScratchFile(name).c_str()), 0);
  }
  EXPECT_EQ(g->GetCover("Metallica", "Kill Em All", 1), 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(sleevo::ReadWholeFile(tmp.file("victim-" + name)), "keep");
    struct stat st;
    ASSERT_EQ(lstat(g->ScratchFile(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
}

TEST_F(MetalSite, AlbumTextAndBrokenLayouts) {
  struct { const char* line; const char* text; } cases[] = {
      {"<div class=t>Album:Kill_Em_All [1983] [Remaster]</div>", "Kill Em All"},
      {"<div>Album:A[x]B</div>", "AB"},
      {"<div>Album:a] b [c</div>", "a] b [c"},  // no pair: the loops end, nothing goes
      {"<div>Album:a] b [c] d</div>", "a] b d"},
      {"<div>Abc</div>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TMetalSiteGrabber::AlbumText(c.line), c.text) << c.line;

  // A table that breaks the layout ends the parse; the tables before it stay listed.
  const std::string page = sleevo::ReadWholeFile(std::string(SLEEVO_SOURCE_DIR) +
                                                 "/tests/grabbers/pages/caratulas-metal.example/caratulas-metallica.html");
  std::string broken = page;
  const size_t second = broken.find("<table", broken.find("<table") + 1);
  broken.replace(broken.find("Delantera", second), 9, "Frontal");
  auto g = Make<TMetalSiteGrabber>();
  Parse(*g, broken);
  ASSERT_EQ(g->Covers.size(), 1u);
  EXPECT_EQ(g->Covers[0].Title, "Kill Em All");
  Parse(*g, "<html>no marker<table>...</table></html>");
  EXPECT_TRUE(g->Covers.empty());
}

}  // namespace
