#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "TestUtil.h"
#include "WatchedFifo.h"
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

// Only regular files are read: the open of a FIFO does not wait for a writer, and a device is not
// read without end.
TEST(Files, ReadWholeFileReadsRegularFilesOnly) {
  TempDir dir;
  sleevo::testing::WatchedFifo fifo(dir.file("fifo"));
  const std::string zero = dir.file("zero.jpg"), linkedFifo = dir.file("fifo.jpg");
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  ASSERT_EQ(symlink(fifo.path().c_str(), linkedFifo.c_str()), 0);
  for (const std::string& path : {fifo.path(), linkedFifo, zero}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(sleevo::IsRegularFile(path));
    try {
      sleevo::ReadWholeFile(path);
      ADD_FAILURE() << "read";
    } catch (const sleevo::EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open \"" + path + "\": not a regular file");
    }
  }
  EXPECT_TRUE(sleevo::IsRegularFile(dir.write("a.jpg", "x")));
  EXPECT_FALSE(sleevo::IsRegularFile(dir.path()));
}

// Every writer of a file the program names itself replaces a link planted at the name or at the
// name it writes aside, and never writes the file the link leads to.
TEST(Files, WritersDoNotFollowLinksPlantedAtTheirNames) {
  struct Case {
    const char* name;
    std::vector<std::string> linked;  // suffixes of the target name where links are planted
    std::function<void(const std::string&)> write;
  };
  TempDir dir;
  const std::string page = dir.write("page.html", "<a>");
  const Case cases[] = {
      {"WriteNewFile", {"", ".new"}, [](const std::string& p) { sleevo::WriteNewFile(p, "data"); }},
      {"WriteFileAtomic", {"", ".sleevo-new"}, [](const std::string& p) { sleevo::WriteFileAtomic(p, "data"); }},
      {"ReflowHtml", {""}, [&](const std::string& p) { ReflowHtml(page, p); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir.file("out" + std::to_string(n++));
    std::vector<std::string> victims;
    for (const std::string& suffix : c.linked) {
      victims.push_back(dir.write("victim" + std::to_string(n) + suffix, "keep"));
      ASSERT_EQ(symlink(victims.back().c_str(), (target + suffix).c_str()), 0);
    }
    c.write(target);
    for (const std::string& v : victims) EXPECT_EQ(ReadFile(v), "keep") << v;
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(ReadFile(target), "keep");
  }
}

// Where the system's temporary folder is shared, the plug-in's own folder under it is taken only
// when it is a real folder of ours that nobody else may enter; otherwise a fresh one is made.
TEST(Files, OwnTempDirIsAFolderOnlyWeMayEnter) {
  struct Case {
    const char* name;
    std::function<void(const std::string& own, const TempDir& base)> plant;
    bool taken;
  };
  const Case cases[] = {
      {"made anew", [](const std::string&, const TempDir&) {}, true},
      {"ours already", [](const std::string& own, const TempDir&) { mkdir(own.c_str(), 0700); }, true},
      {"open to others",
       [](const std::string& own, const TempDir&) {
         mkdir(own.c_str(), 0700);
         chmod(own.c_str(), 0777);
       },
       false},
      {"a link to a folder of ours",
       [](const std::string& own, const TempDir& base) {
         mkdir(base.file("elsewhere").c_str(), 0700);
         ASSERT_EQ(symlink(base.file("elsewhere").c_str(), own.c_str()), 0);
       },
       false},
      {"a file", [](const std::string& own, const TempDir& base) { base.write(sleevo::ExtractFileName(own), "x"); },
       false},
  };
  // TMPDIR names the base for the call only: each base itself is made where it pointed before.
  struct TmpDirFor {
    explicit TmpDirFor(const std::string& dir) : saved(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
      had = std::getenv("TMPDIR") != nullptr;
      setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpDirFor() { had ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    std::string saved;
    bool had = false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base;
    const TmpDirFor env(base.path());
    const std::string own = base.file("sleevo-" + std::to_string(geteuid()));
    c.plant(own, base);
    const std::string got = sleevo::OwnTempDir();
    if (c.taken) {
      EXPECT_EQ(got, own + "/");
    } else {
      EXPECT_EQ(got.rfind(own + "-", 0), 0u) << got;
    }
    struct stat st;
    ASSERT_EQ(lstat(got.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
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
