// Attach cover to track and Delete (of a cover from the tag), run from the cover window's menu
// while the fake host plays the track.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "LookupFixture.h"
#include "lookup/AttachCover.h"
#include "support/wa_ipc.h"
#include "tags/ID3v2.h"
#include "tags/OtherFormats.h"

namespace sleevo {
namespace {

using ::testing::ElementsAre;
using testing::Mp3Track;

// The pictures of a track's tag, in order, as the tag reader sees them.
std::vector<std::string> Pictures(const std::string& track) {
  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  std::vector<std::string> out;
  for (const auto& f : tag.Frames())
    if (auto* p = dynamic_cast<const TID3PictureFrame*>(f.get()))
      out.push_back(std::to_string(int(p->PictureType)) + ":" + p->MIMEType + ":" + std::to_string(p->Data.size()));
  return out;
}

class Attach : public testing::PluginLookupTest {
protected:
  void SetUp() override { Start(); }
  // What the plug-in sent the host since the last call, as "message wParam lParam".
  std::vector<std::string> HostMessages() {
    std::vector<std::string> out;
    for (size_t i = seen; i < player.host.Messages.size(); ++i) {
      const THostMessage& m = player.host.Messages[i];
      if (m.Message == wa::kWmUser && (m.LParam == wa::kIpcIsPlaying || m.LParam == wa::kIpcPlaylistIndex ||
                                       m.LParam == wa::kIpcPlaylistFile))
        continue;  // the watcher's own questions
      out.push_back((m.Message == wa::kWmCommand ? "command " : "user ") + std::to_string(m.WParam) + " " +
                    std::to_string(m.LParam));
    }
    seen = player.host.Messages.size();
    return out;
  }
  void PlayTrack(const std::string& path) {
    Play(path);
    HostMessages();
    headless::Record().MessageBoxes.clear();
  }
  const std::vector<headless::TMessageBoxCall>& Boxes() const { return headless::Record().MessageBoxes; }

  size_t seen = 0;
};

TEST_F(Attach, StoresThePictureWhilePlaybackPausesAndShowsIt) {
  const std::string path = Track("a/01.mp3", Mp3Track("Alpha", "Beta")), picture = CoverFile("new.jpg", blue);
  PlayTrack(path);
  player.host.PositionMs = 61234;
  headless::PictureAnswer = picture;
  formCover->Attachcovertotrack1.Click();
  formCover->WaitForPicture();
  EXPECT_THAT(HostMessages(), ElementsAre("user 0 105", "command 40047 0", "command 40045 0", "user 61234 106"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_THAT(Pictures(path), ElementsAre("3:image/jpeg:" + std::to_string(blue.size())));
  // The lookup ran again: the window shows the picture now in the tag.
  EXPECT_EQ(Shown(), temp() + PathDelim + "cover_from_tag.jpg");
  EXPECT_EQ(PictureWidth(), 23);
  EXPECT_EQ(CoverSource, 1);

  // A second front cover with an empty description is a duplicate: the first stays, silently.
  headless::PictureAnswer = CoverFile("other.jpg", green);
  player.host.PositionMs = 0;
  formCover->Attachcovertotrack1.Click();
  formCover->WaitForPicture();
  EXPECT_THAT(HostMessages(), ElementsAre("user 0 105", "command 40047 0", "command 40045 0"));  // no jump to 0
  EXPECT_THAT(Pictures(path), ElementsAre("3:image/jpeg:" + std::to_string(blue.size())));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Attach, RefusalsAndCancelLeaveTrackAndPlaybackAlone) {
  struct Case {
    const char* name;
    std::string file;
    bool readOnly;
    const char* text;
    const char* caption;
  };
  const Case cases[] = {
      {"read-only track", "ro.mp3", true, "File is read only!", "Read only!"},
      {"not an MP3", "w.wma", false, "You can attach cover only to mp3 file!", "Wrong file type"},
      {"the dialog cancelled", "c.mp3", false, nullptr, nullptr},
  };
  headless::PictureAnswer.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Mp3Track("Alpha", c.name);
    const std::string path = Track(c.file, bytes);
    if (c.readOnly) chmod(path.c_str(), 0444);
    PlayTrack(path);
    formCover->lCoverPath.SetCaption("before");
    LastCoverFile.clear();
    formCover->Attachcovertotrack1.Click();
    formCover->WaitForPicture();
    EXPECT_EQ(testing::ReadFile(path), bytes);
    EXPECT_TRUE(HostMessages().empty());
    if (c.text) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].Text, c.text);
      EXPECT_EQ(Boxes()[0].Caption, c.caption);
      EXPECT_EQ(Boxes()[0].Flags, MB_OK_ | MB_ICONERROR_);
      EXPECT_EQ(Boxes()[0].Owner, TFakeHost::kWindow);
      EXPECT_EQ(Status(), "before");
      EXPECT_EQ(LastCoverFile, "");  // refused before anything else
    } else {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(headless::Record().PictureDialogs, 1);
      EXPECT_EQ(LastCoverFile, DefaultCoverFile);  // the lookup ran again all the same
    }
    chmod(path.c_str(), 0644);
  }
}

TEST_F(Attach, FailedWriteIsReportedAndPlaybackResumes) {
  const std::string bytes = Mp3Track("Alpha", "Beta");
  const std::string path = Track("a/01.mp3", bytes);
  PlayTrack(path);
  player.host.PositionMs = 500;
  headless::PictureAnswer = temp() + PathDelim + "typed-but-missing.jpg";
  formCover->Attachcovertotrack1.Click();
  formCover->WaitForPicture();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text.rfind("Could not store the cover in the track.\r", 0), 0u) << Boxes()[0].Text;
  EXPECT_GT(Boxes()[0].Text.size(), std::string("Could not store the cover in the track.\r").size());
  EXPECT_EQ(Boxes()[0].Caption, "Can't attach cover to track!");
  EXPECT_EQ(Boxes()[0].Flags, MB_OK_ | MB_ICONERROR_);
  EXPECT_EQ(Boxes()[0].Owner, TFakeHost::kWindow);
  EXPECT_THAT(HostMessages(), ElementsAre("user 0 105", "command 40047 0", "command 40045 0", "user 500 106"));
  EXPECT_EQ(testing::ReadFile(path), bytes);
}

TEST_F(Attach, TagThatCannotBeReadIsRefusedWithItsReasonBeforeTheDialog) {
  // A header claiming far more than the file holds.
  std::string bytes = Mp3Track("Alpha", "Beta");
  bytes[6] = 0x7F;
  const std::string path = Track("a/past.mp3", bytes);
  try {
    PlayTrack(path);
  } catch (const std::exception&) {
  }  // the lookup fails on it as it always did
  headless::Record().MessageBoxes.clear();
  headless::Record().PictureDialogs = 0;
  headless::PictureAnswer = CoverFile("new.jpg", blue);
  formCover->Attachcovertotrack1.Click();
  formCover->WaitForPicture();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "Could not store the cover in the track.\rCannot rewrite tag: its size passes the end of the file");
  EXPECT_EQ(Boxes()[0].Caption, "Can't attach cover to track!");
  EXPECT_EQ(Boxes()[0].Owner, TFakeHost::kWindow);
  EXPECT_EQ(headless::Record().PictureDialogs, 0);
  EXPECT_TRUE(HostMessages().empty());
  EXPECT_EQ(testing::ReadFile(path), bytes);
}

TEST_F(Attach, DeleteRemovesTheFirstPictureAndShowsTheNext) {
  // Two front covers: the tag keeps both (their descriptions differ).
  using namespace tagbytes;
  auto apic = [](const std::string& desc, const std::string& data) {
    return Frame23("APIC", std::string("\0image/jpeg\0\x03", 13) + desc + std::string(1, '\0') + data);
  };
  const std::string path =
      Track("a/01.mp3", Tag(3, Frame23("TPE1", Text(0, "Alpha")) + Frame23("TALB", Text(0, "Beta")) + apic("one", red) +
                                   apic("two", blue)) +
                            MpegFrame());
  PlayTrack(path);
  ASSERT_EQ(PictureWidth(), 31);
  player.host.PositionMs = 42;
  formCover->Usuokadk1.Click();
  formCover->WaitForPicture();
  EXPECT_THAT(HostMessages(), ElementsAre("user 0 105", "command 40047 0", "command 40045 0", "user 42 106"));
  EXPECT_THAT(Pictures(path), ElementsAre("3:image/jpeg:" + std::to_string(blue.size())));
  EXPECT_EQ(PictureWidth(), 23);  // the second picture, now the first, is shown
  EXPECT_TRUE(Boxes().empty());

  formCover->Usuokadk1.Click();
  formCover->WaitForPicture();
  EXPECT_TRUE(Pictures(path).empty());
  EXPECT_EQ(Shown(), DefaultCoverFile);
  HostMessages();
  // No picture left: nothing is stopped or written (the lookup found none, so Delete only shows
  // the default picture; the tag routine itself asks nothing either).
  CoverSource = 1;
  const std::string before = testing::ReadFile(path);
  formCover->Usuokadk1.Click();
  formCover->WaitForPicture();
  EXPECT_TRUE(HostMessages().empty());
  EXPECT_EQ(testing::ReadFile(path), before);
}

// The pictures of a track of another format, in order, as its walk lists them.
std::vector<std::string> OtherPictures(const std::string& track) {
  std::vector<std::string> out;
  for (const TOtherPicture& p : ReadOtherTags(track, false).Pictures)
    out.push_back(std::to_string(p.Type) + ":" + p.MimeType + ":" + std::to_string(p.Size));
  return out;
}

// A FLAC track's pictures change as an MP3's do, playback paused around each rewrite: Delete
// takes the first (here a back cover) and the next is shown; Attach keeps a front cover already
// there without writing, and stores one in a track that has none.
TEST_F(Attach, FlacTrackPicturesAreDeletedAndAttached) {
  const std::string path = Track("a/01.flac", testing::FlacTrack("Alpha", "Beta", {{4, blue}, {3, red}}));
  PlayTrack(path);
  EXPECT_EQ(Status(), "Cover inside track (FLAC picture)");
  EXPECT_EQ(CoverSource, SourceOtherTrack);
  EXPECT_EQ(PictureWidth(), 31);  // the front cover, after the back one
  player.host.PositionMs = 42;
  formCover->Usuokadk1.Click();
  formCover->WaitForPicture();
  EXPECT_THAT(HostMessages(), ElementsAre("user 0 105", "command 40047 0", "command 40045 0", "user 42 106"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_THAT(OtherPictures(path), ElementsAre("3:image/jpeg:" + std::to_string(red.size())));
  EXPECT_EQ(PictureWidth(), 31);

  const std::string kept = testing::ReadFile(path);
  headless::PictureAnswer = CoverFile("new.jpg", green);
  player.host.PositionMs = 0;
  formCover->Attachcovertotrack1.Click();
  formCover->WaitForPicture();
  EXPECT_EQ(testing::ReadFile(path), kept);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_THAT(HostMessages(), ElementsAre("user 0 105", "command 40047 0", "command 40045 0"));

  formCover->Usuokadk1.Click();
  formCover->WaitForPicture();
  EXPECT_TRUE(OtherPictures(path).empty());
  EXPECT_EQ(Shown(), DefaultCoverFile);
  formCover->Attachcovertotrack1.Click();
  formCover->WaitForPicture();
  EXPECT_THAT(OtherPictures(path), ElementsAre("3:image/jpeg:" + std::to_string(green.size())));
  EXPECT_EQ(CoverSource, SourceOtherTrack);
  EXPECT_TRUE(Boxes().empty());
}

// A FLAC whose walk stopped at a block larger than the file is refused by both commands with the
// reason, naming the format, before playback stops or the dialog opens; the track stays as it was.
TEST_F(Attach, FlacTrackNotReadWholeIsRefusedByBothCommands) {
  std::string bytes = testing::FlacTrack("Alpha", "Beta", {{3, red}, {4, blue}});
  bytes.resize(bytes.size() - 10);
  const std::string path = Track("a/cut.flac", bytes);
  PlayTrack(path);
  ASSERT_EQ(CoverSource, SourceOtherTrack);
  headless::PictureAnswer = CoverFile("new.jpg", green);
  headless::Record().PictureDialogs = 0;
  struct Case { TMenuItem* command; std::string prefix, caption; void* owner; } cases[] = {
      {&formCover->Attachcovertotrack1, "Could not store the cover in the track.\r", "Can't attach cover to track!", TFakeHost::kWindow},
      {&formCover->Usuokadk1, "Can't delete cover from track\r", "Can't delete cover from track!", formCover->Handle()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    headless::Record().MessageBoxes.clear();
    c.command->Click();
    formCover->WaitForPicture();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, c.prefix + "Cannot rewrite the FLAC track: it could not be read whole (a FLAC metadata block "
                                          "larger than the file); nothing written");
    EXPECT_EQ(Boxes()[0].Caption, c.caption);
    EXPECT_EQ(Boxes()[0].Owner, c.owner);
    EXPECT_TRUE(HostMessages().empty());
    EXPECT_EQ(testing::ReadFile(path), bytes);
  }
  EXPECT_EQ(headless::Record().PictureDialogs, 0);
}

TEST_F(Attach, DeleteThatCannotWriteTellsTheUser) {
  // A tag with bytes after its last frame that are no frame: rewriting it is refused.
  using namespace tagbytes;
  const std::string bytes =
      Tag(3, Frame23("TPE1", Text(0, "Alpha")) + Frame23("TALB", Text(0, "Beta")) +
                 Frame23("APIC", std::string("\0image/jpeg\0\x03\0", 14) + red) + "\x01junk") +
      MpegFrame();
  const std::string path = Track("a/01.mp3", bytes);
  PlayTrack(path);
  ASSERT_EQ(CoverSource, 1);
  formCover->Usuokadk1.Click();
  formCover->WaitForPicture();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "Can't delete cover from track\rFile could be located on CD");
  EXPECT_EQ(Boxes()[0].Caption, "Can't delete cover from track!");
  EXPECT_EQ(Boxes()[0].Flags, MB_OK_ | MB_ICONERROR_);
  EXPECT_EQ(Boxes()[0].Owner, formCover->Handle());
  EXPECT_THAT(HostMessages(), ElementsAre("user 0 105", "command 40047 0", "command 40045 0"));
  EXPECT_EQ(testing::ReadFile(path), bytes);
}

}  // namespace
}  // namespace sleevo

namespace sleevo {
namespace {

// What the window shows after each track of a sequence, its status line, and what Delete would
// act on: always the track that plays, never what an earlier track left behind.
TEST_F(Attach, ShownCoverAndDeleteFollowTheTrackThatPlays) {
  const std::string tagTrack = Track("a/01.mp3", Mp3Track("Alpha", "Beta", red));
  const std::string artistOnly = Track("b/01.mp3", Mp3Track("Gamma", "", blue, 4));  // a back cover
  const std::string noCover = Track("c/01.mp3", Mp3Track("Delta", "Epsilon"));
  const std::string otherType = Track("d/01.ogg", Mp3Track("Alpha", "Beta", red));
  const std::string tagFile = temp() + PathDelim + "cover_from_tag.jpg";
  struct Step { std::string track, shown, status; int deletes; } steps[] = {
      {tagTrack, tagFile, kTagCoverCaption, 1},  {artistOnly, DefaultCoverFile, kIncompleteTags, 0},
      {tagTrack, tagFile, kTagCoverCaption, 1},  {noCover, DefaultCoverFile, "", 0},
      {tagTrack, tagFile, kTagCoverCaption, 1},  {otherType, DefaultCoverFile, kIncompleteTags, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.track);
    Play(s.track);
    EXPECT_EQ(Shown(), s.shown);
    EXPECT_EQ(Status(), s.status);
    EXPECT_EQ(ShownForCurrentTrack().Source, s.deletes);
  }
  // Delete after a lookup that stopped early: the track playing keeps its picture, byte for
  // byte, and playback is not interrupted.
  PlayTrack(tagTrack);
  PlayTrack(artistOnly);
  const std::string before = testing::ReadFile(artistOnly);
  formCover->Usuokadk1.Click();
  formCover->WaitForPicture();
  EXPECT_EQ(testing::ReadFile(artistOnly), before);
  EXPECT_TRUE(HostMessages().empty());
  EXPECT_EQ(Shown(), DefaultCoverFile);
}

}  // namespace
}  // namespace sleevo
