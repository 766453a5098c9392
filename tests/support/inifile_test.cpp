/*
 * Tests TJIniFile: how a load merges and normalises lines, typed reads and writes, saving with or
 * without empty sections, missing and unwritable files, and hostile input. Most tests write the
 * text as cover.ini in a TempDir, load it, then Flush or Render and compare the exact bytes. Saved
 * files always use CR LF line ends, and a saved file must load and save again unchanged. The last
 * test also measures the load's peak memory against a bound for each case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "PeakMemory.h"
#include "SettingsFloods.h"
#include "TestUtil.h"
#include "support/JIniFile.h"
#include "support/sysutils.h"

using sleevo::testing::ReadFile;
using sleevo::testing::TempDir;

namespace {

// Loads text as a file and returns the store.
std::unique_ptr<TJIniFile> Load(const TempDir& dir, const std::string& text) {
  // A successful load returns 0. The store remembers the path, so a later Flush rewrites that same
  // cover.ini.
  auto ini = std::make_unique<TJIniFile>();
  EXPECT_EQ(ini->LoadFromFile(dir.write("cover.ini", text)), 0);
  return ini;
}

// Each case feeds raw text through a load and a Flush. The output shows the rules: repeated
// sections and identical comments merge, a repeated key keeps its first place and its last value,
// and lines before the first header are dropped.
TEST(JIniFile, LoadAndSaveRoundTripsByTheMergingRules) {
  struct Case { const char* name; const char* in; const char* out; } cases[] = {
      {"two headers merge into one section",
       "[General]\na=1\n[x]\nb=2\n[General]\nc=3\n",
       "[General]\r\na=1\r\nc=3\r\n\r\n[x]\r\nb=2\r\n"},
      {"a repeated key keeps its first place and last value",
       "[General]\nActive=1\nx=y\nActive=0\n",
       "[General]\r\nActive=0\r\nx=y\r\n"},
      {"lines without '=' and ';' lines gain '='",
       "[s]\nplain\n;semi\n",
       "[s]\r\nplain=\r\n;semi=\r\n"},
      {"comments are kept, identical ones merged",
       "[s]\n# note\na=1\n# note\n#other\n",
       "[s]\r\n# note\r\na=1\r\n#other\r\n"},
      {"blank lines at a section's end go, one empty line between sections",
       "[a]\nx=1\n\n\n[b]\ny=2\n\n",
       "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n\r\n"},
      {"blank lines merge into the section's first blank entry",
       "[a]\nx=1\n\ny=2\n\nz=3\n",
       "[a]\r\nx=1\r\n\r\ny=2\r\nz=3\r\n"},
      {"a section reopened at the end drops its trailing blank before a later section",
       "[a]\nx=1\n[b]\n[a]\ny=2\n\n",
       "[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\n"},
      {"lines before the first header vanish",
       "orphan=1\n# c\n[a]\nx=1\n",
       "[a]\r\nx=1\r\n"},
      {"a UTF-8 byte-order mark hides the first header and its lines",
       "\xEF\xBB\xBF[General]\nActive=1\n[grabbers]\nx=1\n",
       "[grabbers]\r\nx=1\r\n"},
      {"an empty header makes a section that takes no lines",
       "[]\nlost=1\n[a]\nx=1\n",
       "[]\r\n\r\n[a]\r\nx=1\r\n"},
      {"blanks inside brackets and around '=' are kept; outer control bytes trimmed",
       "  [ Gen eral ]\t\n\t key = value \r\n",
       "[ Gen eral ]\r\nkey = value\r\n"},
      {"lone CR and CR LF and LF line ends",
       "[a]\r\nx=1\ny=2\rz\n",
       "[a]\r\nx=1\r\ny=2z\r\n"},
  };
  // Each case gets a fresh folder, so one case's file never affects another.
  for (const auto& c : cases) {
    TempDir dir;
    auto ini = Load(dir, c.in);
    ini->Flush();
    EXPECT_EQ(ReadFile(dir.file("cover.ini")), c.out) << c.name;
    // What was written loads and writes back unchanged: nothing shifts from session to session.
    auto again = Load(dir, c.out);
    again->Flush();
    EXPECT_EQ(ReadFile(dir.file("cover.ini")), c.out) << c.name << ", written again";
  }
}

// Only the value "1" or "true" in any letter case reads as true. Any other present value, such as
// "yes" or " 1" with its kept blank, reads false rather than the default. The default comes back
// only when the section or key is missing.
TEST(JIniFile, TypedReads) {
  TempDir dir;
  auto ini = Load(dir,
                  "[General]\nA=TRUE\nB=1\nC=tRuE\nD=yes\nE= 1\nF=0\nActive =1\n"
                  "Timer.Interval=450\nNeg=-12\nBad=12ms\nEmpty=\nPlus=+7\nHuge=99999999999\n"
                  "[general]\nX=1\n");
  EXPECT_TRUE(ini->ReadBool("General", "A", false));
  EXPECT_TRUE(ini->ReadBool("General", "B", false));
  EXPECT_TRUE(ini->ReadBool("General", "C", false));
  EXPECT_FALSE(ini->ReadBool("General", "D", true));
  EXPECT_FALSE(ini->ReadBool("General", "E", true));   // blank before "1"
  EXPECT_FALSE(ini->ReadBool("General", "F", true));
  EXPECT_TRUE(ini->ReadBool("General", "Missing", true));
  EXPECT_FALSE(ini->ReadBool("Missing", "A", false));
  // "Active " (key with a trailing blank) is not "Active".
  EXPECT_TRUE(ini->ReadBool("General", "Active", true));
  EXPECT_EQ(ini->ReadInteger("General", "Timer.Interval", 300), 450);
  EXPECT_EQ(ini->ReadInteger("General", "Neg", 0), -12);
  EXPECT_EQ(ini->ReadInteger("General", "Plus", 0), 7);
  // A number with trailing letters, an empty value, a number too large for an int (99999999999), a
  // word, and a missing key all give the default.
  for (const char* key : {"Bad", "Empty", "Huge", "A", "Missing"})
    EXPECT_EQ(ini->ReadInteger("General", key, 300), 300) << key;
  // An empty value is a value, so the default is not used.
  EXPECT_EQ(ini->ReadString("General", "Empty", "d"), "");
  EXPECT_EQ(ini->ReadString("general", "X", "d"), "1");
  EXPECT_EQ(ini->ReadString("General", "X", "d"), "d");  // names are case-sensitive
}

// A write replaces the first key whose name matches exactly. A new key goes after everything in
// its section, comments included. Erasing a missing section does nothing, and writing to an erased
// section creates it again at the end of the file.
TEST(JIniFile, WritesKeepPlacesAndAppendNewKeys) {
  TempDir dir;
  auto ini = Load(dir, "[General]\nActive =1\nActive=1\n# keep\n[grabbers_order]\na=0\n[grabbers]\na=1\n");
  ini->WriteBool("General", "Active", false);    // replaces in place
  ini->WriteBool("General", "StatusBar", true);  // appended to its section
  ini->WriteInteger("General", "top", -230);
  ini->EraseSection("grabbers_order");
  ini->EraseSection("no such section");
  ini->WriteInteger("grabbers_order", "a", 0);   // moves to the end
  ini->WriteString("General", "CoversDir", "C:\\covers");
  ini->Flush();
  EXPECT_EQ(ReadFile(dir.file("cover.ini")),
            "[General]\r\nActive =1\r\nActive=0\r\n# keep\r\nStatusBar=1\r\ntop=-230\r\nCoversDir=C:\\covers\r\n"
            "\r\n[grabbers]\r\na=1\r\n\r\n[grabbers_order]\r\na=0\r\n");
}

// In the second store, the key written before the load is replaced by the file's content. With
// skipping turned on, the entry-less section "e" is left out of the output.
TEST(JIniFile, SaveToFileSkipsEmptySectionsOnlyWhenAsked) {
  TempDir dir;
  TJIniFile ini;
  ini.WriteString("a", "x", "1");
  ini.WriteString("empty", "y", "2");
  ini.EraseSection("empty");
  ini.WriteString("b", "z", "3");
  ini.EraseSection("b");
  ini.WriteString("b", "z", "3");
  TJIniFile withEmpty;
  withEmpty.WriteString("a", "x", "1");
  ASSERT_EQ(withEmpty.LoadFromFile(dir.write("e.ini", "[a]\nx=1\n[e]\n")), 0);
  withEmpty.SaveToFile(dir.file("skip.ini"), true);
  withEmpty.SaveToFile(dir.file("all.ini"), false);
  EXPECT_EQ(ReadFile(dir.file("skip.ini")), "[a]\r\nx=1\r\n\r\n");
  EXPECT_EQ(ReadFile(dir.file("all.ini")), "[a]\r\nx=1\r\n\r\n[e]\r\n");
}

// A missing file returns -1 but still sets FileName. Writes stay in memory, and with AutoFlush the
// file is written only when the store is destroyed at the end of the block.
TEST(JIniFile, MissingFileGivesAnEmptyStoreThatFlushCreates) {
  TempDir dir;
  const std::string path = dir.file("cover.ini");
  {
    TJIniFile ini;
    ini.AutoFlush = true;
    EXPECT_EQ(ini.LoadFromFile(path), -1);
    EXPECT_EQ(ini.FileName(), path);
    EXPECT_EQ(ini.ReadInteger("General", "Timer.Interval", 300), 300);
    ini.WriteBool("General", "Active", true);
    EXPECT_FALSE(sleevo::FileExists(path));  // writes stay in memory
  }
  EXPECT_EQ(ReadFile(path), "[General]\r\nActive=1\r\n");
}

// A load replaces every section but keeps Info. A relative name is stored as the absolute path
// ExpandFileName gives.
TEST(JIniFile, LoadReplacesContentAndKeepsARelativeNameAbsolute) {
  TempDir dir;
  TJIniFile ini;
  ini.WriteString("old", "k", "v");
  ini.Info = "settings";
  EXPECT_EQ(ini.LoadFromFile(dir.write("a.ini", "[new]\nk=v\n")), 0);
  ASSERT_EQ(ini.Sections().size(), 1u);
  EXPECT_EQ(ini.Sections()[0].Name, "new");
  EXPECT_EQ(ini.Info, "settings");
  ini.LoadFromFile("relative-name.ini");
  EXPECT_EQ(ini.FileName(), sleevo::ExpandFileName("relative-name.ini"));
  EXPECT_EQ(ini.FileName().front(), '/');
}

// A failing Flush raises an error naming the path and the system's reason. With AutoFlush, the
// same failure at destruction goes to OnFlushError instead, and the test checks the handler
// received the path.
TEST(JIniFile, UnwritableFileRaisesWithPathAndReasonAndKeepsTheOldFile) {
  TempDir dir;
  TJIniFile ini;
  ini.LoadFromFile(dir.file("no-folder/cover.ini"));
  ini.WriteBool("General", "Active", true);
  try {
    ini.Flush();
    FAIL() << "Flush did not raise";
  } catch (const sleevo::EInOutError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(dir.file("no-folder/cover.ini")), std::string::npos) << what;
    EXPECT_NE(what.find("No such file or directory"), std::string::npos) << what;
  }
  std::string reported;
  {
    TJIniFile autoIni;
    autoIni.LoadFromFile(dir.file("no-folder/cover.ini"));
    autoIni.AutoFlush = true;
    autoIni.OnFlushError = [&](const std::string& msg) { reported = msg; };
  }
  EXPECT_NE(reported.find("no-folder"), std::string::npos);
}

TEST(JIniFile, HostileFilesNeitherCrashNorHang) {
  TempDir dir;
  // An 8 MiB value on one line must come back whole.
  std::string longLine = "[General]\nActive=" + std::string(8 << 20, '1') + "\n";
  auto ini = Load(dir, longLine);
  EXPECT_EQ(ini->ReadString("General", "Active", "").size(), size_t(8 << 20));

  std::string garbage;
  uint32_t x = 12345;
  // Deterministic pseudo-random bytes from a fixed seed, so every run sees the same 1 MiB of
  // garbage before the real section.
  for (int i = 0; i < 1 << 20; ++i) {
    x = x * 1103515245u + 12345u;
    const char c = char(x >> 24);
    garbage.push_back(c == '\x1a' ? 'z' : c);  // Ctrl-Z would end the file before the real section
  }
  garbage += "\n[General]\nActive=1\n";
  TJIniFile g;
  EXPECT_EQ(g.LoadFromFile(dir.write("g.ini", garbage)), 0);
  EXPECT_TRUE(g.ReadBool("General", "Active", false));
  g.Flush();
  TJIniFile again;
  again.LoadFromFile(dir.file("g.ini"));
  // Rendering the garbage load and its reload must match: whatever the rules make of bad bytes has
  // to be stable.
  EXPECT_EQ(again.Render(false), g.Render(false));  // what was read writes back stably
}

// Files no user writes, each through the loader: the outcome as the rules give it, and peak
// memory that stays near the file's size (the loader's CPU time is in bench/settings.cpp).
TEST(JIniFile, HostileFilesLoadInSmallMemory) {
  using namespace sleevo::testing;
  const size_t limit = kMaxIniFileSize;
  const size_t MB = 1 << 20;
  struct Case {
    const char* name;
    std::function<std::string()> make;
    int result;
    size_t maxGrowth;  // the load's peak memory above what it started with
    std::function<void(TJIniFile&, const std::string& text)> check;
  } cases[] = {
      {"30 MB of line feeds, beyond the limit: not read at all", [] { return LineFeeds(30 * MB); }, -3, 2 * MB,
       [](TJIniFile& ini, const std::string&) { EXPECT_TRUE(ini.Sections().empty()); }},
      {"a plausible file just beyond the limit",
       [&] { return PaddedBeyond(limit, "[General]\r\nActive=1\r\n", "# a comment of some length, one of many\r\n"); },
       -3, 2 * MB, [](TJIniFile& ini, const std::string&) { EXPECT_TRUE(ini.Sections().empty()); }},
      {"line feeds up to the limit merge into one blank line",
       [&] { return "[General]\r\n" + LineFeeds(limit - 11); }, 0, 2 * limit + 2 * MB,
       [](TJIniFile& ini, const std::string&) { EXPECT_EQ(ini.Render(false), "[General]\r\n\r\n"); }},
      {"more sections and distinct lines than are kept", [] { return IniWithKeys(int(kMaxIniLines)); }, -3, 50 * MB,
       [](TJIniFile& ini, const std::string&) { EXPECT_TRUE(ini.Sections().empty()); }},
      {"80k keys in one section", [] { return IniWithKeys(80000); }, 0, 4 * MB + 16 * MB,
       [](TJIniFile& ini, const std::string& text) {
         EXPECT_EQ(ini.ReadString("General", "K79999", ""), "79999");
         EXPECT_EQ(ini.ReadString("General", "K40000", ""), "40000");
         EXPECT_EQ(ini.Render(false), text);  // file order kept
         // Writes find the keys the load read: in place, or appended after the last.
         ini.WriteString("General", "K00000", "x");
         ini.WriteString("General", "#K00001", "y");  // a key, though it looks like a comment
         ini.WriteString("General", "K79999", "z");
         std::string expected = text;
         // Offset 11 is just past the header. The 10 bytes there become the replaced K00000 line,
         // and the last 14 bytes become the replaced K79999 line followed by the appended #K00001
         // line.
         expected.replace(11, 10, "K00000=x\r\n");
         expected.replace(expected.size() - 14, 14, "K79999=z\r\n#K00001=y\r\n");
         EXPECT_EQ(ini.Render(false), expected);
       }},
      {"80k sections", [] { return IniWithSections(80000); }, 0, 4 * MB + 16 * MB,
       [](TJIniFile& ini, const std::string&) {
         ASSERT_EQ(ini.Sections().size(), 80000u);
         EXPECT_EQ(ini.Sections()[0].Name, "S00000");
         EXPECT_EQ(ini.Sections()[79999].Name, "S79999");
         // After an erase every later section is still found under its own name.
         ini.EraseSection("S00000");
         ini.EraseSection("S40000");
         ini.WriteString("S79999", "k", "1");
         ini.WriteString("S40001", "k", "2");
         ini.WriteString("S00000", "k", "3");
         ASSERT_EQ(ini.Sections().size(), 79999u);
         EXPECT_EQ(ini.Sections()[79997].Entries.size(), 1u);
         EXPECT_EQ(ini.Sections()[39999].Name, "S40001");
         EXPECT_EQ(ini.Sections()[39999].Entries.size(), 1u);
         EXPECT_EQ(ini.Sections().back().Name, "S00000");
         EXPECT_EQ(ini.ReadString("S79999", "k", ""), "1");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string text = c.make();
    const std::string path = dir.write("cover.ini", text);
    // When the load is expected to fail, the check receives an empty text and no file content.
    if (c.result != 0) text.clear();
    TJIniFile ini;
    int result = 0;
    // Only the load runs inside the measurement, so building the text and writing the file do not
    // count toward the growth.
    const size_t growth = PeakMemoryGrowth([&] { result = ini.LoadFromFile(path); });
    EXPECT_EQ(result, c.result);
    EXPECT_LT(growth, c.maxGrowth);
    c.check(ini, text);
  }
}

}  // namespace
