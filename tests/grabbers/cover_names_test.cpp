// Cover file names: the grabbers write and the lookup reads exactly these.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/CoverNames.h"

namespace {

// Each case gives the folder and both file names the lookup expects; "/" and "\" become "-" in
// both, and non-ASCII letters pass through unchanged.
TEST(CoverNames, OrdinaryNamesAsTheLookupBuildsThem) {
  const struct { const char* artist; const char* album; const char* dir; const char* side; const char* sideless; } cases[] = {
      {"Alpha", "Beta", "Alpha", "Alpha - Beta-front.jpg", "Alpha - Beta.jpg"},
      {"Alpha/Beta", "Gamma", "Alpha-Beta", "Alpha-Beta - Gamma-front.jpg", "Alpha-Beta - Gamma.jpg"},
      {"A.B.C.", "Delta", "A.B.C", "A.B.C. - Delta-front.jpg", "A.B.C. - Delta.jpg"},
      {"AC\\DC", "Live/Back", "AC-DC", "AC-DC - Live-Back-front.jpg", "AC-DC - Live-Back.jpg"},
      {"Łza", "Zażółć gęślą", "Łza", "Łza - Zażółć gęślą-front.jpg", "Łza - Zażółć gęślą.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.artist);
    // The folder name drops a trailing dot ("A.B.C." gives folder "A.B.C"), while the file name
    // keeps it because there the dot is followed by " - Delta".
    const std::string base = std::string("covers/") + c.dir + "/";
    EXPECT_EQ(sleevo::CoverSideFile("covers", c.artist, c.album, "front"), base + c.side);
    EXPECT_EQ(sleevo::CoverSidelessFile("covers", c.artist, c.album), base + c.sideless);
  }
  // A root that ends in "/" gives no doubled slash, and side 2 is named "back".
  EXPECT_EQ(sleevo::CoverSideFile("covers/", "a", "b", sleevo::CoverSideName(2)), "covers/a/a - b-back.jpg");
  EXPECT_STREQ(sleevo::CoverSideName(1), "front");
}

// Text from tags of unknown origin never puts a cover outside the covers folder, and every
// character Windows forbids becomes "-" on every platform.
TEST(CoverNames, HostileNamesStayInsideTheCoversFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path("/covers");
  const char* artists[] = {".", "..", "...", "....", "../..", "..\\..", "C:", "a:b", "x\x01y", "<>|?*\"", "", "-"};
  for (const char* artist : artists) {
    for (const char* album : {"..", "../../etc/x", "b"}) {
      SCOPED_TRACE(std::string(artist) + " / " + album);
      // lexically_normal folds any "." or ".." parts, so a name that climbed out of the root would
      // show up in the checks below.
      const fs::path p = fs::path(sleevo::CoverSideFile("/covers", artist, album, "front")).lexically_normal();
      // The cover must sit exactly one folder below the root, inside its artist folder.
      EXPECT_EQ(p.parent_path().parent_path(), root);
      const std::string dir = p.parent_path().filename().string();
      const std::string file = p.filename().string();
      for (const std::string& part : {dir, file})
        EXPECT_EQ(part.find_first_of(":<>|?*\"\\\x01"), std::string::npos) << part;
    }
  }
  // Names made only of dots become dashes, so "..." gives "--" and "." gives "-"; neither stays a
  // current-folder or parent-folder name.
  EXPECT_EQ(sleevo::CoverFolderName("..."), "--");
  EXPECT_EQ(sleevo::CoverFolderName("."), "-");
  EXPECT_EQ(sleevo::CoverFolderName("a:b"), "a-b");
  EXPECT_EQ(sleevo::CoverNamePart("Who? Me*"), "Who- Me-");
}

}  // namespace
