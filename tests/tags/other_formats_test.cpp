// The other-format reader's limits: what a file claims is checked before TagLib takes it.
#include <gtest/gtest.h>

#include <cstdio>

#include "PeakMemory.h"
#include "TestUtil.h"
#include "support/sysutils.h"
#include "tags/OtherFormats.h"

namespace sleevo {
namespace {

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// An APEv2 footer at the end of a sparse file claims a tag of the whole file, larger than any
// picture the lookup takes: the block is refused unread, and nothing near its size is allocated.
TEST(OtherFormats, BlockAboveThePictureCapIsRefusedUnread) {
  testing::TempDir dir;
  constexpr uint64_t kClaimed = uint64_t(kMaxTagPictureBytes) + (uint64_t(64) << 20);
  const std::string footer = "APETAGEX" + Le32(2000) + Le32(static_cast<uint32_t>(kClaimed)) + Le32(1) +
                             Le32(0x80000000u) + std::string(8, '\0');
  for (const char* name : {"big.wv", "big.ape", "big.mpc"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(SeekFile(f, static_cast<int64_t>(kClaimed - footer.size())));
    ASSERT_EQ(std::fwrite(footer.data(), 1, footer.size(), f), footer.size());
    std::fclose(f);

    TOtherTags tags;
    const size_t growth = testing::PeakMemoryGrowth([&] { tags = ReadOtherTags(path, true); });
    EXPECT_LT(growth, size_t(64) << 20);
    EXPECT_TRUE(tags.Pictures.empty());
    bool refused = false;
    for (const std::string& p : tags.Problems) refused = refused || p.starts_with("refused a block of ");
    EXPECT_TRUE(refused) << (tags.Problems.empty() ? "no problem reported" : tags.Problems[0]);
    RemoveFile(path);
  }
}

}  // namespace
}  // namespace sleevo
