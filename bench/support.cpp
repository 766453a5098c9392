// Re-flowing a large result page: the work every scraper does before it reads a line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "support/jUtils.h"
#include "support/sysutils.h"

namespace {

// Rows are appended until size is reached, so the page passes size by up to one row plus the
// closing tags; each row carries its own numbers, runs of spaces and a "\r\n".
std::string MakePage(size_t size) {
  std::string page = "<html>\n<body>\n<table class=\"results\">\n";
  int i = 0;
  while (page.size() < size) {
    page += "  <tr>\n    <td class=\"artist\"><a href=\"/artist/" + std::to_string(i) + "\">Artist " +
            std::to_string(i) + "</a></td>\n    <td>..  Album   title " + std::to_string(i) +
            " </td>\r\n    <td><img src=\"/covers/" + std::to_string(i) + ".jpg\" alt=\"front\"></td>\n  </tr>\n";
    ++i;
  }
  return page + "</table>\n</body>\n</html>\n";
}

void BM_ReflowHtmlText(benchmark::State& state) {
  // 5 << 20 is 5,242,880 bytes, built before the loop so only the reflow is timed.
  const std::string page = MakePage(5 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ReflowHtmlText(page));
  // Counting page bytes per iteration makes the reported rate input bytes per second.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_ReflowHtmlText)->Unit(benchmark::kMillisecond);

void BM_ReflowHtmlFiles(benchmark::State& state) {
  const std::string page = MakePage(5 << 20);
  const std::string dir = GetTempDir();
  const std::string src = dir + "sleevo-bench-page.html", dst = dir + "sleevo-bench-page.txt";
  sleevo::WriteFileAtomic(src, page);
  // Each iteration reads src and writes dst again, so file input and output are part of the time.
  for (auto _ : state) ReflowHtml(src, dst);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
  // Both files are left in the shared temporary folder unless removed here.
  sleevo::RemoveFile(src);
  sleevo::RemoveFile(dst);
}
BENCHMARK(BM_ReflowHtmlFiles)->Unit(benchmark::kMillisecond);

}  // namespace
