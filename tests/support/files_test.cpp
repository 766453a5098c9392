#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestUtil.h"
#include "support/TextFile.h"
#include "support/jUtils.h"
#include "support/sysutils.h"

using sleevo::testing::ReadFile;
using sleevo::testing::TempDir;

namespace {

TEST(TextFile, SplitsLinesByTheProductRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(sleevo::SplitTextLines("a\r\nb\nc"), (V{"a", "b", "c"}));
  EXPECT_EQ(sleevo::SplitTextLines("a\rb\n"), (V{"ab"}));        // a lone CR is dropped
  EXPECT_EQ(sleevo::SplitTextLines("a\n\x1a" "b\n"), (V{"a"}));  // Ctrl-Z ends the file
  EXPECT_EQ(sleevo::SplitTextLines("\n\n"), (V{"", ""}));
  EXPECT_EQ(sleevo::SplitTextLines(""), V{});
}

TEST(ReflowHtml, PutsEveryTagOnItsOwnLine) {
  TempDir dir;
  const auto src = dir.write("page.html", "<td><a href=x>Abba</a></td>");
  const auto dst = dir.file("page.txt");
  ReflowHtml(src, dst);
  EXPECT_EQ(ReadFile(dst), "\r\n<td>\r\n<a href=x>Abba</a>\r\n</td>");
  EXPECT_FALSE(sleevo::FileExists(dst + ".tmp"));
}

TEST(ReflowHtml, TrimsAndJoinsTextAcrossThePagesOwnLineBreaks) {
  struct Case { const char* page; const char* out; } cases[] = {
      {"one \n  two\r\n.three", "onetwothree"},                // no tag at all: one joined line
      {"<p>\n  Hello \n world</p>", "\r\n<p>Helloworld</p>"},  // text joins the tag before it
      {"text<b>x</b><i>", "text<b>x</b>\r\n<i>"},             // a line may start with text
      {"<a>\r\n\r\n<b>", "\r\n<a>\r\n<b>"},                    // empty lines vanish
      {"<a> . x <b>\x1a<c>", "\r\n<a>x <b>"},                  // trimmed; Ctrl-Z ends the page
      {"<a\rb>", "\r\n<ab>"},                                   // lone CR dropped
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReflowHtmlText(c.page), c.out) << "page: " << c.page;
}

TEST(ReflowHtml, MissingSourceLeavesDestinationUntouched) {
  TempDir dir;
  const auto dst = dir.write("out.txt", "old");
  ReflowHtml(dir.file("missing.html"), dst);
  EXPECT_EQ(ReadFile(dst), "old");
}

TEST(ReflowHtml, UnwritableDestinationRaises) {
  TempDir dir;
  const auto src = dir.write("page.html", "<a>");
  EXPECT_THROW(ReflowHtml(src, dir.file("no/such/folder/out.txt")), sleevo::EInOutError);
}

TEST(Files, TempDirKeepsItsTrailingDelimiter) {
  const std::string t = GetTempDir();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), sleevo::PathDelim);
  EXPECT_TRUE(sleevo::DirectoryExists(t));
}

TEST(Files, ReadOnlyTest) {
  TempDir dir;
  const auto f = dir.write("a.mp3", "x");
  EXPECT_FALSE(IsFileReadOnly(f));
  chmod(f.c_str(), 0444);
  EXPECT_TRUE(IsFileReadOnly(f));
  EXPECT_FALSE(IsFileReadOnly(dir.file("missing.mp3")));
}

TEST(Files, WriteFileAtomicReplacesOrLeavesTheOldFile) {
  TempDir dir;
  const auto f = dir.write("cover.ini", "old");
  sleevo::WriteFileAtomic(f, "new");
  EXPECT_EQ(ReadFile(f), "new");
  EXPECT_FALSE(sleevo::FileExists(f + ".sleevo-new"));
  try {
    sleevo::WriteFileAtomic(dir.file("missing/cover.ini"), "x");
    FAIL() << "no error";
  } catch (const sleevo::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("missing/cover.ini"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
}

TEST(Files, PathPieces) {
  EXPECT_EQ(sleevo::ExtractFileDir("/a/b/c.mp3"), "/a/b");
  EXPECT_EQ(sleevo::ExtractFileName("/a/b/c.mp3"), "c.mp3");
  EXPECT_EQ(sleevo::ExtractFileExt("/a/b.x/c.MP3"), ".MP3");
  EXPECT_EQ(sleevo::ExtractFileExt("/a/b.x/c"), "");
  EXPECT_EQ(sleevo::IncludeTrailingDelimiter("/a"), "/a/");
  EXPECT_EQ(sleevo::ExpandFileName("/x/y"), "/x/y");
  EXPECT_EQ(sleevo::ExpandFileName("y").back(), 'y');
  EXPECT_EQ(sleevo::ExpandFileName("y").front(), '/');
}

}  // namespace
