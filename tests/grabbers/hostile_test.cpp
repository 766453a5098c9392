// Sites that misbehave: pages built to be slow or large, result lists without end, picture rows
// without pictures, cover names at the file system's limit, and tag text that needs escaping.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>

#include "GrabberFixture.h"
#include "grabbers/audio_site.h"
#include "grabbers/cover_art_archive.h"
#include "grabbers/german_site.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "support/CoverNames.h"
#include "support/jHTML.h"
#include "support/jString.h"
#include "support/jUtils.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using sleevo::testing::FixtureServer;

// Runs fn in a child process whose CPU time and address space (beyond what it starts with) are
// bounded. The bounds are far above what a linear parse needs, so only a parse that is quadratic
// or that holds a heap string per line is stopped. Returns fn's result, or a text saying why the
// child did not finish.
std::string RunBounded(const std::function<int()>& fn, int cpuSeconds, size_t extraBytes) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t as = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
    const rlimit asLimit{as, as}, cpuLimit{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
    setrlimit(RLIMIT_AS, &asLimit);
    setrlimit(RLIMIT_CPU, &cpuLimit);
    int code = 250;
    try {
      code = fn() & 0xFF;
    } catch (const std::bad_alloc&) {
      code = 251;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      code = 252;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  const int code = WEXITSTATUS(status);
  if (code == 251) return "out of memory";
  if (code == 252) return "raised an error";
  return std::to_string(code);
}

// A result code as RunBounded reports it.
std::string Code(int result) { return std::to_string(result & 0xFF); }

// The album-text cleaning as it was: search from the start and erase from the middle, round after
// round. The one-pass version must give the same text.
std::string BracketsRoundByRound(std::string text) {
  StripTags(text);
  text.erase(0, 6);
  for (;;) {
    const size_t open = text.find(" [");
    if (open == std::string::npos) break;
    const size_t close = text.find(']', open);
    if (close == std::string::npos) break;
    text.erase(open, close - open + 1);
  }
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

TEST(AlbumText, OnePassGivesWhatRoundAfterRoundGave) {
  std::mt19937 rng(12);
  const char alphabet[] = "[[]] _ax<>";
  for (int n = 0; n < 200000; ++n) {
    std::string line = (n % 3 == 0) ? "" : "Album:";
    const size_t len = rng() % 20;
    for (size_t i = 0; i < len; ++i) line.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    ASSERT_EQ(TMetalSiteGrabber::AlbumText(line), BracketsRoundByRound(line)) << "line: " << line;
  }
}

// Bracket floods of 8 MB: round by round these take hours; one pass takes a blink.
TEST(AlbumText, BracketFloodsStayLinear) {
  const std::string floods[] = {" []", "[]", " [x] [", "[ ]]"};
  for (const std::string& unit : floods) {
    SCOPED_TRACE(unit);
    std::string line = "<div>Album:";
    while (line.size() < (8u << 20)) line += unit;
    line += "Tail_End</div>";
    EXPECT_EQ(RunBounded([&] { return int(TMetalSiteGrabber::AlbumText(line).size() < line.size()); }, 30, 256u << 20),
              "1");
  }
}

// The page the parsers read is the re-flow of the body, whether it is taken from the body or
// from its lines written with CR LF.
TEST(SavedPages, ReflowOfTheBodyEqualsReflowOfItsLines) {
  std::mt19937 rng(7);
  const char alphabet[] = "<>\r\n \t.a\x1a";
  for (int n = 0; n < 100000; ++n) {
    std::string body;
    const size_t len = rng() % 24;
    for (size_t i = 0; i < len; ++i) body.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    std::string lines;
    for (const std::string& line : TLineCursor::Split(body)) lines += line + "\r\n";
    ASSERT_EQ(ReflowHtmlText(body), ReflowHtmlText(lines)) << "body: " << ::testing::PrintToString(body);
  }
}

class Hostile : public GrabberTest {};

struct SiteSearch {
  const char* name;
  std::function<std::unique_ptr<TCustomAudioCoverGrabber>()> make;
  const char* host;
  const char* path;
};

// Every site's search answered with 32 MB, the most a body may have, of bare line feeds or of
// millions of short lines (plain and gzipped): each search ends with no covers, in bounded CPU
// time and within eight times the body in address space. A heap string per line took a gigabyte.
TEST_F(Hostile, LargestPagesOfShortLinesStayWithinASmallMultipleOfTheBody) {
  const SiteSearch sites[] = {
      {"polish", [this] { return std::unique_ptr<TCustomAudioCoverGrabber>(Make<TPolishSiteGrabber>()); },
       "okladki.example", "/szukaj.php"},
      {"german", [this] { return std::unique_ptr<TCustomAudioCoverGrabber>(Make<TGermanSiteGrabber>()); },
       "cover-archiv.example", "/coversuche.php"},
      {"audio", [this] { return std::unique_ptr<TCustomAudioCoverGrabber>(Make<TAudioSiteGrabber>()); },
       "caratulas-audio.example", "/buscar.php"},
      {"metal", [this] { return std::unique_ptr<TCustomAudioCoverGrabber>(Make<TMetalSiteGrabber>()); },
       "caratulas-metal.example", "/caratulas.html"},
  };
  const struct { const char* name; std::string pattern; bool gzip; } bodies[] = {
      {"line feeds", "\n", false},
      {"short lines", "<a>\n", false},
      {"gzipped line feeds", "\n", true},
  };
  const size_t body = 32u << 20;
  for (const auto& site : sites) {
    for (const auto& b : bodies) {
      SCOPED_TRACE(std::string(site.name) + ", " + b.name);
      server.AddRoute({{"host", site.host}, {"path", site.path}, {"size", body}, {"gzip", b.gzip},
                       {"repeat_b64", FixtureServer::Base64(b.pattern)}});
      auto g = site.make();
      g->HTTP.Limits.TotalTimeoutMs = 60000;
      g->HTTP.Limits.IdleTimeoutMs = 30000;
      EXPECT_EQ(RunBounded([&] { return g->GetCover("Abba", "Gold", 1); }, 60, 8 * body), Code(-3));
    }
  }
}

// The fifth source's search answers at the body bound, each cut off where the bound ends it: the
// answer is read as events to its end and refused as JSON, in bounded CPU time and within eight
// times the body, whether it holds many release groups, one endless title, endless keys, endless
// nesting or millions of groups that are not worth keeping.
TEST_F(Hostile, SearchAnswersOfTheFifthSourceStayWithinASmallMultipleOfTheBody) {
  const std::string id = "5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42";
  const struct { const char* name; std::string prefix, pattern; } bodies[] = {
      {"many groups", "{\"release-groups\":[",
       "{\"id\":\"" + id + "\",\"title\":\"Gold\",\"score\":50,\"artist-credit\":[{\"name\":\"ABBA\"}]},"},
      {"one endless title", "{\"release-groups\":[{\"title\":\"", "Gold "},
      {"endless keys", "{\"release-groups\":[{", "\"title\":\"x\",\"k\":[1,2],"},
      {"millions of empty groups", "{\"release-groups\":[", "{},"},
      {"endless nesting", "{\"release-groups\":", "[{\"a\":"},
  };
  const size_t body = 32u << 20;
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.name);
    server.AddRoute({{"host", "musicbrainz.org"}, {"path", "/ws/2/release-group/"}, {"size", body},
                     {"prefix_b64", FixtureServer::Base64(b.prefix)}, {"repeat_b64", FixtureServer::Base64(b.pattern)}});
    auto g = Make<TCoverArtArchiveGrabber>();
    g->HTTP.Limits.TotalTimeoutMs = 60000;
    g->HTTP.Limits.IdleTimeoutMs = 30000;
    EXPECT_EQ(RunBounded([&] { return g->GetCover("ABBA", "Gold", 1); }, 60, 8 * body), "raised an error");
  }
}

// The metal site's album text from a table whose title line is a 32 MB bracket flood.
TEST_F(Hostile, MetalTitleLineOfBracketsParsesInOnePass) {
  std::string page = "<p>Car\xE1tula Trasera</p>\n<table>\n<tr>\n<td>\n<img>\n</td>\n<td>\n<br>\n<br>\n<div>Album:";
  while (page.size() < (32u << 20)) page += " [] [";
  page += "x</div>\n";
  auto g = Make<TMetalSiteGrabber>();
  sleevo::WriteFileAtomic(g->ScratchFile("2.html"), ReflowHtmlText(page));
  page.clear();
  page.shrink_to_fit();
  EXPECT_EQ(RunBounded([&] { return g->SetCoversList(); }, 60, 256u << 20), "1");
}

// The Polish site lists how many result pages it has; past the ceiling it is not asked.
TEST_F(Hostile, PolishResultPagesHaveACeiling) {
  std::string links;
  for (int p = 1; p <= 300; ++p) links += "<a href=\"szukaj.php?p=" + std::to_string(p) + "\">" + std::to_string(p) + "</a>\n";
  server.AddRoute({{"host", "okladki.example"}, {"path", "/szukaj.php"},
                   {"text", "<font class=nius>Wyszukiwarka</font>\n<td>Strona: " + links + "</td>\n"}});
  auto g = Make<TPolishSiteGrabber>();
  EXPECT_EQ(g->GetCover("Abba", "Gold", 1), -3);
  const auto wire = Wire();
  ASSERT_EQ(wire.size(), size_t(1 + TPolishSiteGrabber::kMaxFurtherPages));
  EXPECT_EQ(wire.back(), "GET http://okladki.example/szukaj.php?szukaj=audio&p=51&l=Abba");
  EXPECT_EQ(std::count(log.begin(), log.end(), "subpages: 300"), 51);
  EXPECT_TRUE(Logged("subpages: 300 is too many, reading only 51"));
}

// Result rows without end: a search keeps its covers within the list's bound, says so in its log,
// and the Polish site is asked for no further result page once the list is full.
TEST_F(Hostile, CoverListsOfAWholeSearchStayWithinTheirBound) {
  const auto listBytes = [](const TCustomAudioCoverGrabber& g) {
    size_t n = 0;
    for (const TOkladka& c : g.Covers) n += c.Title.size() + c.FrontURL.size() + c.BackURL.size() + c.CDURL.size();
    return n;
  };
  const std::string full = "covers list full at ";
  const auto loggedFull = [&] {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(full, 0) == 0; });
  };
  {
    std::string page = "<b>Suche nach: Abba Gold</b>\n";
    const int rows = 300000;
    for (int i = 0; i < rows; ++i)
      page += "<a href=\"cover.php?id=" + std::to_string(i) + "\">Band " + std::to_string(i) + " - Album</a>\n";
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"}, {"text", page}});
    auto g = Make<TGermanSiteGrabber>();
    EXPECT_EQ(g->GetCover("Abba", "Gold", 1), -3);
    EXPECT_GT(g->Covers.size(), 1000u);
    EXPECT_LT(g->Covers.size(), size_t(rows));
    EXPECT_LE(listBytes(*g), TCustomAudioCoverGrabber::kMaxCoverListBytes);
    EXPECT_TRUE(loggedFull());
  }
  {
    log.clear();
    // Every page lists 30 albums of 30 KB titles, other albums on every page.
    const auto resultPage = [](int p) {
      std::string page = "<font class=nius>Wyszukiwarka</font>\n<td>Strona: ";
      for (int l = 1; l <= 51; ++l) page += "<a href=\"szukaj.php?p=" + std::to_string(l) + "\">" + std::to_string(l) + "</a>\n";
      page += "</td>\n<table>";
      for (int i = 0; i < 30; ++i)
        page += "<tr>\n <td class=art><a href=\"http://okladki.example/cover.php?id=" + std::to_string(i) +
                "\">Abba</a></td>\n <td class=strona><span class=s><b>Prz\xF3" "d</b></span></td>\n <td class=nr>ID: " +
                std::to_string(i) + "</td>\n</tr>\n<tr>\n <td colspan=3 class=opis><table width=100%><tr><td>Album:</td>\n"
                " <td><font size=2><b><i>Album " + std::to_string(p) + "-" + std::to_string(i) + std::string(30000, 'x') +
                "</i></b></font></td></tr></table></td>\n</tr>\n";
      return page + "</table>\n";
    };
    server.AddRoute({{"host", "okladki.example"}, {"path", "/szukaj.php"}, {"data_b64", FixtureServer::Base64(resultPage(1))}});
    for (int p = 2; p <= 8; ++p)
      server.AddRoute({{"host", "okladki.example"}, {"path", "/szukaj.php"},
                       {"query", "szukaj=audio&p=" + std::to_string(p) + "&l=Abba"},
                       {"data_b64", FixtureServer::Base64(resultPage(p))}});
    auto g = Make<TPolishSiteGrabber>();
    EXPECT_EQ(g->GetCover("Abba", "Gold", 1), -3);
    EXPECT_GT(g->Covers.size(), 30u);
    EXPECT_LE(listBytes(*g), TCustomAudioCoverGrabber::kMaxCoverListBytes);
    EXPECT_TRUE(loggedFull());
    EXPECT_LT(Wire().size(), 8u);
  }
}

// A picture row without a popup call: nothing is asked and nothing saved, not even the picture
// that the site's home page shows.
TEST_F(Hostile, MetalRowWithoutPicturePageDownloadsNothing) {
  const std::string page = sleevo::ReadWholeFile(std::string(SLEEVO_SOURCE_DIR) +
                                                 "/tests/grabbers/pages/caratulas-metal.example/caratulas-metallica.html");
  std::string broken = page;
  broken.replace(broken.find("javascript:popup('fotos/ver.php?id=11')"), 39, "#");
  server.Serve("caratulas-metal.example", "/caratulas.html", broken);
  server.AddRoute({{"host", "caratulas-metal.example"}, {"path", "/"},
                   {"text", "<html><img src=\"http://imagenes-metal.example/m/home.jpg\"></html>"}});
  server.Serve("imagenes-metal.example", "/m/home.jpg", jpeg);
  auto g = Make<TMetalSiteGrabber>();
  EXPECT_EQ(g->GetCover("Metallica", "Kill Em All", 1), -2);
  EXPECT_THAT(Wire(), ElementsAre("POST http://caratulas-metal.example/caratulas.html [Busca=Metallica]"));
  EXPECT_TRUE(Logged("cover not exists!"));
  EXPECT_FALSE(sleevo::FileExists(Covers("Metallica/Metallica - Kill Em All-front.jpg")));
  // The back of the same row still has its picture page.
  server.Serve("imagenes-metal.example", "/m/12.jpg", jpeg);
  server.AddRoute({{"host", "caratulas-metal.example"}, {"path", "/fotos/ver.php"}, {"body", "id=12"},
                   {"text", "<img src=\"http://imagenes-metal.example/m/12.jpg\">"}});
  EXPECT_EQ(g->GetCover("Metallica", "Kill Em All", 2), 0);
}

// The German site echoing the album, with one row, for names of any length.
void ServeGermanRow(const FixtureServer& server, const std::string& artist, const std::string& album,
                    const std::string& picture) {
  server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"},
                   {"text", "<b>Suche nach: " + artist + " " + album + "</b>\n<a href=\"cover.php?id=9\">" + artist +
                                " - " + album + "</a>\n<p>end</p>"}});
  server.Serve("cover-archiv.example", "/download.php", picture);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// A cover name of 255 bytes, the most a name may have here, is saved; the scratch copy never
// makes it fail. One byte more cannot be held at all: that is said plainly, and no site is asked.
TEST_F(Hostile, CoverNamesAtTheFileSystemsLimit) {
  const std::string fixed = std::string("Abba - ") + "-front.jpg";
  const std::string longest(255 - fixed.size(), 'x');
  ServeGermanRow(server, "Abba", longest, jpeg);
  auto g = Make<TGermanSiteGrabber>();
  EXPECT_EQ(g->GetCover("Abba", longest, 1), 0);
  EXPECT_FALSE(Logged("corrupted file!"));
  EXPECT_THAT(FilesIn(Covers("Abba")), ElementsAre("Abba - " + longest + "-front.jpg"));

  server.Reset();
  log.clear();
  const std::string tooLong = longest + "y";
  ServeGermanRow(server, "Abba", tooLong, jpeg);
  EXPECT_EQ(g->GetCover("Abba", tooLong, 1), -2);
  EXPECT_THAT(log, ElementsAre("cover name too long for the file system: " + Covers("Abba/Abba - " + tooLong + "-front.jpg"),
                               "     Finish"));
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(FilesIn(Covers("Abba")).size(), 1u);
}

TEST(CoverNamesOnWindows, DeviceNamesAndTrailingDotsAreMadeSafe) {
  const struct { const char* name; const char* safe; } cases[] = {
      {"CON", "CON_"},        {"con", "con_"},         {"Aux.jpg", "Aux_.jpg"},    {"nul.x - B-front.jpg", "nul_.x - B-front.jpg"},
      {"PRN ", "PRN-"},       {"NUL .jpg", "NUL _.jpg"}, {"com1", "com1_"},        {"LPT9.tar.gz", "LPT9_.tar.gz"},
      {"Lpt5", "Lpt5_"},      {"COM0", "COM0"},        {"COM10", "COM10"},         {"LPT", "LPT"},
      {"CONSOLE", "CONSOLE"}, {"ACON", "ACON"},        {"Abc.", "Abc-"},           {"Abc. .", "Abc---"},
      {"A.B.C", "A.B.C"},     {"", ""},                {"Abba - Gold-front.jpg", "Abba - Gold-front.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(sleevo::WindowsSafeName(c.name), c.safe) << c.name;
}

TEST(CoverNames, PathsTheFileSystemCanHold) {
  const std::string n255(255, 'n');
  EXPECT_TRUE(sleevo::CoverPathFits("/covers/a/" + n255));
  EXPECT_FALSE(sleevo::CoverPathFits("/covers/a/" + n255 + "n"));
  EXPECT_FALSE(sleevo::CoverPathFits("/covers/" + n255 + "n/a - b-front.jpg"));
  std::string deep = "/c";
  while (deep.size() < 4200) deep += "/" + std::string(200, 'd');
  EXPECT_FALSE(sleevo::CoverPathFits(deep));
}

// Tag text reaches the sites as typed: "%" leaves as "%25" (the client decodes escapes), "+" as
// "%2B", blanks and bytes beyond ASCII escaped in a request line and as typed in a form body.
TEST_F(Hostile, TagTextOnTheWire) {
  const struct { const char* artist; const char* get; const char* post; } cases[] = {
      {"AC%DC", "l=AC%25DC", "q=AC%25DC Gold"},
      {"100%25", "l=100%2525", "q=100%2525 Gold"},
      {"C+C Music", "l=C%2BC%20Music", "q=C%2BC Music Gold"},
      // The server reports body bytes as Latin-1 text, which arrives here in UTF-8.
      {"\xA3za \xF3sma", "l=%A3za%20%F3sma", "q=\xC2\xA3za \xC3\xB3sma Gold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.artist);
    server.Reset();
    auto polish = Make<TPolishSiteGrabber>();
    auto german = Make<TGermanSiteGrabber>();
    polish->GetCover(c.artist, "Gold", 1);
    german->GetCover(c.artist, "Gold", 1);
    EXPECT_THAT(Wire(), ElementsAre(std::string("GET http://okladki.example/szukaj.php?szukaj=audio&") + c.get,
                                    std::string("POST http://cover-archiv.example/coversuche.php [cate=2&") + c.post + "]"));
  }
}

// Each site's whole log of one run, line by line in order.
TEST_F(Hostile, EverySiteLogsItsRunInOrder) {
  server.Serve("okladki.example", "/foto/102.jpg", jpeg);
  server.Serve("cover-archiv.example", "/download.php", jpeg);
  server.Serve("caratulas-audio.example", "/img/gold-f.jpg", jpeg);
  server.Serve("imagenes-metal.example", "/m/11.jpg", jpeg);
  const std::string polishBase = "http://okladki.example/cover.php?id=";
  {
    auto g = Make<TPolishSiteGrabber>();
    log.clear();
    ASSERT_EQ(g->GetCover("Abba", "Arrival", 1), 0);
    std::vector<std::string> expected = {"searching:Abba", "grabbing finish", "preparing finish", "subpages: 3", "-------"};
    const std::vector<std::string> perPage[] = {
        {"Abba - Gold:1", "Abba - Gold", "Abba - Arrival:1", "Abba - Arrival"},
        {"Abba - Arrival:2", "Abba - Voulez-Vous:3", "Abba - Voulez-Vous"},
        {"Abba - Ring Ring:1", "Abba - Ring Ring", "Abba - Gold:2"},
    };
    for (int p = 0; p < 3; ++p) {
      if (p > 0) expected.insert(expected.end(), {"grabbing finish", "preparing finish", "subpages: 3", "-------"});
      expected.insert(expected.end(), perPage[p].begin(), perPage[p].end());
      expected.insert(expected.end(), {"-------", "covers extracted"});
    }
    expected.insert(expected.end(), {"downloading cover page: " + polishBase + "102", "http://okladki.example/foto/102.jpg",
                                     "     Finish"});
    EXPECT_THAT(log, ElementsAreArray(expected));
  }
  {
    auto g = Make<TGermanSiteGrabber>();
    log.clear();
    ASSERT_EQ(g->GetCover("Abba", "Gold", 1), 0);
    EXPECT_THAT(log, ElementsAre("searching:Abba Gold", "grabbing finish", "preparing finish", "-------", "Abba - Gold",
                                 "Abba - Gold (Deluxe Edition)", "", "Abba - Arrival", "-------", "covers extracted",
                                 "downloading: http://cover-archiv.example/download.php?id=77&type=front", "     Finish"));
  }
  {
    auto g = Make<TAudioSiteGrabber>();
    log.clear();
    ASSERT_EQ(g->GetCover("Abba", "Gold", 1), 0);
    EXPECT_THAT(log, ElementsAre("searching:Abba Gold", "grabbing finish", "preparing finish", "-------", "Abba - Gold",
                                 "Abba - Gold Greatest Hits", "-------", "covers extracted",
                                 "downloading: http://caratulas-audio.example/img/gold-f.jpg", "     Finish"));
  }
  {
    auto g = Make<TMetalSiteGrabber>();
    log.clear();
    ASSERT_EQ(g->GetCover("Metallica", "Kill Em All", 1), 0);
    EXPECT_THAT(log, ElementsAre("searching:Metallica", "grabbing finish", "preparing finish", "-------", "Kill Em All",
                                 "Master Of Puppets", "Ride The Lightning", "-------", "cleared", "     Finish"));
  }
}

}  // namespace
