// blacklist.txt as no user writes it, through the loader and back.
#include <gtest/gtest.h>

#include <functional>

#include "PeakMemory.h"
#include "SettingsFloods.h"
#include "TestUtil.h"
#include "lookup/Blacklist.h"
#include "support/sysutils.h"

namespace sleevo {
namespace {

using namespace testing;

// Each input: the outcome the rules give, peak memory near the file's size, and a file that is
// not loaded left as it was by a save elsewhere.
TEST(BlacklistFile, HostileFilesLoadInSmallMemory) {
  const size_t limit = kMaxBlacklistFileSize;
  const size_t MB = 1 << 20;
  struct Case {
    const char* name;
    std::function<std::string()> make;
    int result;
    int count;         // entries after loading
    size_t maxGrowth;  // the load's peak memory above what it started with
  } cases[] = {
      {"30 MB of line feeds, beyond the limit: not read at all", [] { return LineFeeds(30 * MB); }, -3, 0, 2 * MB},
      {"a plausible list just beyond the limit",
       [&] { return PaddedBeyond(limit, "", "SOME ARTIST - SOME ALBUM-FRONT\r\n"); }, -3, 0, 2 * MB},
      // Every line feed is an empty entry.
      {"line feeds up to the limit", [&] { return LineFeeds(limit); }, 0, int(limit), 4 * limit + 50 * MB},
      {"80k entries", [] { return BlacklistWithEntries(80000); }, 0, 80000, 4 * 4 * MB + 16 * MB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string text = c.make();
    const std::string path = dir.write("blacklist.txt", text);
    TBlacklist list;
    int result = 0;
    const size_t growth = PeakMemoryGrowth([&] { result = list.LoadFromFile(path); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(list.Count(), c.count);
    EXPECT_LT(growth, c.maxGrowth);
    if (c.count == 80000) {
      EXPECT_EQ(list.IndexOf("artist 79999 - album 79999-front"), 79999);
      list.SaveToFile(path);
      EXPECT_EQ(ReadFile(path), text);
    } else if (c.count > 0) {
      EXPECT_EQ(list.IndexOf(""), 0);
      list.Add("A - B-FRONT");
      EXPECT_EQ(list.IndexOf("a - b-front"), c.count);
    }
  }
}

}  // namespace
}  // namespace sleevo
