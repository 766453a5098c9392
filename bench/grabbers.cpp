// A whole GetCover on loopback (a 200 KB result page, a 500 KB picture), next to plain libcurl
// fetching the same two resources; each site's parse of a 1 MB result page; and each site's
// parse of, and whole search answered with, hostile 32 MB pages.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "../tests/grabbers/FixtureServer.h"
#include "../tests/grabbers/MakeJpeg.h"
#include "common/TestUtil.h"
#include "grabbers/audio_site.h"
#include "grabbers/german_site.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "support/jUtils.h"
#include "support/sysutils.h"

namespace {

using sleevo::testing::FixtureServer;

// German result rows until the page reaches the size; the album sought is the last row.
std::string GermanPage(size_t size) {
  std::string page = "<html><body><p><b>Suche nach: Abba Gold</b></p><table>\n";
  for (int i = 0; page.size() < size; ++i)
    page += "<tr class=zeile>\n <td class=nr>" + std::to_string(i) + ".</td>\n <td class=titel><a href=\"cover.php?id=" +
            std::to_string(1000 + i) + "\">Band " + std::to_string(i) + " - Album " + std::to_string(i) +
            "</a></td>\n <td class=typ>Audio-CD</td>\n</tr>\n";
  return page + "<tr><td><a href=\"cover.php?id=77\">Abba - Gold</a></td></tr></table>\n<p>end</p></body></html>\n";
}

std::string PolishPage(size_t size) {
  std::string page = "<html><body><font class=nius>Wyszukiwarka</font>\n<td>Strona: "
                     "<a href=\"szukaj.php?p=1\">1</a></td>\n<table>";
  for (int i = 0; page.size() < size; ++i)
    page += "<tr>\n <td class=art><a href=\"http://okladki.example/cover.php?id=" + std::to_string(i) + "\">Band " +
            std::to_string(i) + "</a></td>\n <td class=strona><span class=s><b>Prz\xF3" "d</b></span></td>\n"
            " <td class=nr>ID: " + std::to_string(i) + "</td>\n</tr>\n<tr>\n <td colspan=3 class=opis><table width=100%>"
            "<tr><td>Album:</td>\n <td><font size=2><b><i>Album " + std::to_string(i) +
            "</i></b></font></td></tr></table></td>\n</tr>\n";
  return page + "</table></body></html>\n";
}

std::string AudioPage(size_t size) {
  std::string page = "<html><p>Total Found: many</p><table>\n";
  for (int i = 0; page.size() < size; ++i)
    page += "<tr class=fila>\n <td class=num>" + std::to_string(i) + "</td>\n <td class=titulo>Band - Album " +
            std::to_string(i) + "</td>\n <td>a</td>\n <td>b</td>\n <td>c</td>\n <td>d</td>\n <td class=lado>\n"
            " <div class=enlace><img src=\"gfx/f.gif\">\n <a href=\"javascript:muestra_imagen('http://i/" +
            std::to_string(i) + "f.jpg')\">F</a>\n </div>\n <div class=enlace><a href=\"javascript:muestra_imagen("
            "'http://i/" + std::to_string(i) + "b.jpg')\">T</a></div>\n </td>\n</tr>\n";
  return page + "</table></html>\n";
}

std::string MetalPage(size_t size) {
  std::string page = "<html><p>Car\xE1tula Trasera</p>\n";
  for (int i = 0; page.size() < size; ++i)
    page += "<table class=disco>\n <tr>\n <td class=izq><img src=\"gfx/cd.gif\"></td>\n <td class=der><br><br>"
            "<div class=titulo>Album:Album_" + std::to_string(i) + " [1999] [Remaster]</div></td>\n </tr>\n <tr>\n"
            " <td colspan=2><span class=icono>*</span>\n <a href=\"javascript:popup('fotos/ver.php?id=" +
            std::to_string(i) + "')\">Delantera</a>\n </td>\n </tr>\n <tr>\n <td colspan=2><span class=icono>*</span>"
            "<br>\n <a href=\"javascript:popup('fotos/ver.php?id=" + std::to_string(i) + "')\">Trasera</a>\n </td>\n"
            " </tr>\n</table>\n";
  return page + "</html>\n";
}

struct Loopback {
  Loopback() : picture(sleevo::testing::MakeJpeg(720, 720, 92, true)), page(GermanPage(200 * 1024)) {
    server.UseAsProxy();
    server.AddRoute({{"host", "cover-archiv.example"}, {"path", "/coversuche.php"}, {"text", page}});
    server.Serve("cover-archiv.example", "/download.php", picture);
  }
  FixtureServer server;
  sleevo::testing::TempDir tmp;
  std::string picture, page;
};

Loopback& Net() {
  static Loopback net;
  return net;
}

void BM_GetCoverOnLoopback(benchmark::State& state) {
  Loopback& net = Net();
  TGermanSiteGrabber g;
  sleevo::ForceDirectories(net.tmp.file("temp"));
  g.SetTempPath(net.tmp.file("temp") + "/");
  g.SetCoversPath(net.tmp.file("covers"));
  for (auto _ : state) {
    g.ClearSearch();
    if (g.GetCover("Abba", "Gold", 1) != 0) state.SkipWithError("GetCover failed");
  }
  state.counters["page_KB"] = double(net.page.size()) / 1024;
  state.counters["picture_KB"] = double(net.picture.size()) / 1024;
}
BENCHMARK(BM_GetCoverOnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t Sink(char*, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(size_t(size * count), '\0');
  return size * count;
}

// The peer: libcurl alone, fetching the same page and picture through the same server.
void BM_PlainCurlSameTwoRequests(benchmark::State& state) {
  Net();
  for (auto _ : state) {
    std::string body;
    for (const char* url : {"http://cover-archiv.example/coversuche.php", "http://cover-archiv.example/download.php?id=77&type=front"}) {
      CURL* c = curl_easy_init();
      curl_easy_setopt(c, CURLOPT_URL, url);
      if (url[35] == 'c') curl_easy_setopt(c, CURLOPT_POSTFIELDS, "cate=2&q=Abba Gold");
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Sink);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
      if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("curl failed");
      curl_easy_cleanup(c);
    }
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_PlainCurlSameTwoRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

// Re-flow and list parse of a 1 MB result page, as FetchPage runs them after the download.
template <class G>
void BM_ParseOneMegabytePage(benchmark::State& state, std::string (*make)(size_t)) {
  sleevo::testing::TempDir tmp;
  G g;
  g.SetTempPath(tmp.path() + "/");
  g.Query = "Abba Gold";
  const std::string page = make(1024 * 1024);
  sleevo::WriteFileAtomic(g.ScratchFile("1.html"), page);
  size_t covers = 0;
  for (auto _ : state) {
    ReflowHtml(g.ScratchFile("1.html"), g.ScratchFile("2.html"));
    g.Covers.clear();
    g.SetCoversList();
    covers = g.Covers.size();
  }
  state.counters["covers"] = double(covers);
  state.SetBytesProcessed(int64_t(state.iterations() * page.size()));
}
// The share of the re-flow (a support routine) in the above.
void BM_ReflowOnlyPolishPage(benchmark::State& state) {
  sleevo::testing::TempDir tmp;
  const std::string page = PolishPage(1024 * 1024);
  sleevo::WriteFileAtomic(tmp.file("1.html"), page);
  for (auto _ : state) ReflowHtml(tmp.file("1.html"), tmp.file("2.html"));
  state.SetBytesProcessed(int64_t(state.iterations() * page.size()));
}
BENCHMARK(BM_ReflowOnlyPolishPage)->Unit(benchmark::kMillisecond);

void BM_ParsePolish(benchmark::State& s) { BM_ParseOneMegabytePage<TPolishSiteGrabber>(s, PolishPage); }
void BM_ParseGerman(benchmark::State& s) { BM_ParseOneMegabytePage<TGermanSiteGrabber>(s, GermanPage); }
void BM_ParseAudio(benchmark::State& s) { BM_ParseOneMegabytePage<TAudioSiteGrabber>(s, AudioPage); }
void BM_ParseMetal(benchmark::State& s) { BM_ParseOneMegabytePage<TMetalSiteGrabber>(s, MetalPage); }
BENCHMARK(BM_ParsePolish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseGerman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAudio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMetal)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Hostile pages of 32 MB, the most a body may have: one long line, a metal-site table whose title
// line is a flood of bracket pairs, millions of short lines, and bare line feeds.
enum HostileKind { kLongLine, kBrackets, kShortLines, kLineFeeds };

// The page as a start and a pattern repeated up to 32 MB.
struct HostileShape {
  std::string prefix, pattern;
};
HostileShape Shape(HostileKind kind) {
  switch (kind) {
    case kLongLine: return {"", "x"};
    case kBrackets: return {"<p>Car\xE1tula Trasera</p>\n<table>\n<tr>\n<td>\n<img>\n</td>\n<td>\n<br>\n<br>\n<div>Album:", " [] ["};
    case kShortLines: return {"", "<a>\n"};
    case kLineFeeds: return {"", "\n"};
  }
  return {};
}
constexpr size_t kHostileSize = 32u << 20;

std::string HostilePage(HostileKind kind) {
  const HostileShape shape = Shape(kind);
  std::string page = shape.prefix;
  page.reserve(kHostileSize + shape.pattern.size());
  while (page.size() < kHostileSize) page += shape.pattern;
  page.resize(kHostileSize);
  return page;
}

// What FetchPage does with a page once it is in: re-flow, write, parse.
template <class G>
void BM_HostilePage(benchmark::State& state) {
  sleevo::testing::TempDir tmp;
  G g;
  g.SetTempPath(tmp.path() + "/");
  g.Query = "Abba Gold";
  const std::string page = HostilePage(HostileKind(state.range(0)));
  for (auto _ : state) {
    sleevo::WriteFileAtomic(g.ScratchFile("2.html"), ReflowHtmlText(page));
    g.Covers.clear();
    g.SetCoversList();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * page.size()));
}
#define SLEEVO_HOSTILE(G) \
  BENCHMARK_TEMPLATE(BM_HostilePage, G)->DenseRange(kLongLine, kLineFeeds)->Unit(benchmark::kMillisecond)
SLEEVO_HOSTILE(TPolishSiteGrabber);
SLEEVO_HOSTILE(TGermanSiteGrabber);
SLEEVO_HOSTILE(TAudioSiteGrabber);
SLEEVO_HOSTILE(TMetalSiteGrabber);

// A whole search answered with a hostile page over loopback; run one at a time under
// /usr/bin/time -v for the peak memory of the process (BM_HostileBaseline: the same process
// without the search).
template <class G>
void BM_HostileSearch(benchmark::State& state) {
  static FixtureServer server;
  server.UseAsProxy();
  sleevo::testing::TempDir tmp;
  sleevo::ForceDirectories(tmp.file("temp"));
  G g;
  g.SetTempPath(tmp.file("temp") + "/");
  g.SetCoversPath(tmp.file("covers"));
  const HostileShape shape = Shape(HostileKind(state.range(0)));
  const char* path = std::string(g.Host()) == TPolishSiteGrabber::kHost ? "/szukaj.php"
                     : std::string(g.Host()) == TGermanSiteGrabber::kHost ? "/coversuche.php"
                     : std::string(g.Host()) == TAudioSiteGrabber::kHost ? "/buscar.php"
                                                                           : "/caratulas.html";
  // The server makes the page, so that this process holds only what the grabber holds.
  server.AddRoute({{"host", g.Host()}, {"path", path}, {"size", kHostileSize},
                   {"prefix_b64", FixtureServer::Base64(shape.prefix)}, {"repeat_b64", FixtureServer::Base64(shape.pattern)}});
  for (auto _ : state) {
    g.ClearSearch();
    if (g.GetCover("Abba", "Gold", 1) != -3) state.SkipWithError("unexpected result");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kHostileSize));
}
void BM_HostileBaseline(benchmark::State& state) {
  static FixtureServer server;
  sleevo::testing::TempDir tmp;
  TGermanSiteGrabber g;
  for (auto _ : state) benchmark::DoNotOptimize(g.SiteName());
}
BENCHMARK(BM_HostileBaseline)->Iterations(1);

#define SLEEVO_HOSTILE_SEARCH(G) \
  BENCHMARK_TEMPLATE(BM_HostileSearch, G)->DenseRange(kLongLine, kLineFeeds)->Iterations(1)->Unit(benchmark::kMillisecond)
SLEEVO_HOSTILE_SEARCH(TPolishSiteGrabber);
SLEEVO_HOSTILE_SEARCH(TGermanSiteGrabber);
SLEEVO_HOSTILE_SEARCH(TAudioSiteGrabber);
SLEEVO_HOSTILE_SEARCH(TMetalSiteGrabber);

}  // namespace
