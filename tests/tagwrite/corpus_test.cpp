// Tracks as a real library holds them, tagged by mutagen, eyeD3, id3lib, kid3 (TagLib), ffmpeg
// and byte by byte, through attach and detach: every frame but the pictures comes through as it
// was, and the tags no rewrite can keep whole are refused. check_corpus.py names each track that
// fails and why.
#include <gtest/gtest.h>

#include "common/TestUtil.h"

using sleevo::testing::RunCommand;
using sleevo::testing::TempDir;

namespace {

const std::string kScripts = SLEEVO_SOURCE_DIR "/tests/tagwrite/";

TEST(TagWriteCorpus, EveryWriterFileKeepsEveryOtherFrame) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(RunCommand("/usr/bin/python3 '" + kScripts + "make_corpus.py' '" + dir.path() + "' 2>&1", &out), 0)
      << out;
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + kScripts + "check_corpus.py' '" SLEEVO_BINARY_DIR "/sleevo' '" +
                           dir.path() + "' 2>&1",
                       &out),
            0)
      << out;
}

}  // namespace
