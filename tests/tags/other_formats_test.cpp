// The other-format reader's limits: what a file claims is checked before anything is read for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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
    for (const std::string& p : tags.Problems) refused = refused || p.starts_with("an APEv2 tag of ");
    EXPECT_TRUE(refused) << (tags.Problems.empty() ? "no problem reported" : tags.Problems[0]);
    RemoveFile(path);
  }
}

namespace asf {

std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
std::string Le64(uint64_t v) { return Le32(uint32_t(v)) + Le32(uint32_t(v >> 32)); }
std::string Guid(std::initializer_list<int> bytes) {
  std::string g;
  for (int b : bytes) g += char(b);
  return g;
}
const std::string kHeader = Guid({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
const std::string kExtendedContent = Guid({0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50});
const std::string kHeaderExtension = Guid({0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11, 0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
const std::string kMetadataLibrary = Guid({0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49, 0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54});

std::string Object(const std::string& guid, const std::string& body) { return guid + Le64(24 + body.size()) + body; }
// The header object around the objects; claimedSize 0: its true size.
std::string Header(const std::vector<std::string>& objects, uint64_t claimedSize = 0) {
  std::string body;
  for (const std::string& o : objects) body += o;
  return kHeader + Le64(claimedSize ? claimedSize : 30 + body.size()) + Le32(uint32_t(objects.size())) + "\x01\x02" + body;
}
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out + std::string(2, '\0');
}

}  // namespace asf

// TagLib makes an attribute for each one an ASF header counts, whether or not the header holds
// it: the header is walked first, and one that counts more than it holds, or more attributes than
// a real file has, is not handed over. (A WMA that mutagen wrote is read: the format table.)
TEST(OtherFormats, AsfHeadersThatCountMoreThanTheyHoldAreNotRead) {
  using namespace asf;
  testing::TempDir dir;
  const std::string manyEmpty = Le16(2000) + [] {
    std::string r;
    for (int i = 0; i < 2000; ++i) r += Le16(0) + Le16(0) + Le16(0);
    return r;
  }();
  const struct {
    const char* name;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"a header larger than the file", Header({Object(kExtendedContent, Le16(0))}, 5000), "an ASF header larger than the file"},
      {"4,000 descriptors in ten bytes", Header({Object(kExtendedContent, Le16(4000) + std::string(10, '\0'))}),
       "ASF attributes counted beyond their object"},
      {"65,535 of them", Header({Object(kExtendedContent, Le16(65535) + std::string(10, '\0'))}),
       "more ASF attributes than 4096"},
      {"a value longer than its object",
       Header({Object(kExtendedContent, Le16(1) + Le16(4) + Utf16("a") + Le16(0) + Le16(60000) + "x")}),
       "an ASF attribute larger than its object"},
      {"6,000 attributes, each whole", Header({Object(kExtendedContent, manyEmpty), Object(kExtendedContent, manyEmpty),
                                                Object(kExtendedContent, manyEmpty)}),
       "more ASF attributes than 4096"},
      {"4,000 library records in a header extension",
       Header({Object(kHeaderExtension, std::string(16, '\0') + Le16(6) + Le32(24 + 10) +
                                            Object(kMetadataLibrary, Le16(4000) + std::string(8, '\0')))}),
       "ASF attributes counted beyond their object"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("t" + std::to_string(n++) + ".wma", c.bytes);
    TOtherTags tags;
    const size_t growth = testing::PeakMemoryGrowth([&] { tags = ReadOtherTags(path, true); });
    EXPECT_LT(growth, size_t(4) << 20);
    EXPECT_FALSE(tags.Valid);
    EXPECT_TRUE(tags.Pictures.empty());
    ASSERT_FALSE(tags.Problems.empty());
    EXPECT_EQ(tags.Problems.back(), std::string(c.problem) + ": not read");
  }
}

}  // namespace
}  // namespace sleevo
