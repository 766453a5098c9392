// What the window shows is what the track holds: the status texts go with the picture, a cover
// the track carries shows whatever its tags say, and the host's word that a tag changed brings
// the new one.
#include <gtest/gtest.h>

#include "LookupFixture.h"
#include "common/HostileTracks.h"
#include "support/wa_ipc.h"

namespace sleevo {
namespace {

using testing::Mp3Track;
namespace h = testing::hostile;

class ShownState : public testing::PluginLookupTest {};

// One track after another, nothing reset between them: each leaves only its own texts.
TEST_F(ShownState, StatusTextsAreReplacedWithThePicture) {
  Start();
  const std::string tagged = Track("a/01.mp3", Mp3Track("Alpha", "Tagged", red, 3));
  const std::string sideless = Track("b/01.mp3", Mp3Track("Alpha", "Sideless"));
  const std::string sidelessCover = CoverFile("Alpha/Alpha - Sideless.jpg", green);
  const std::string folder = Track("c/01.mp3", Mp3Track("Alpha", "Folder"));
  const std::string folderJpg = ExtractFileDir(folder) + PathDelim + "folder.jpg";
  WriteFileAtomic(folderJpg, blue);
  const std::string nothing = Track("d/01.mp3", Mp3Track("Alpha", "Nothing"));
  const struct {
    std::string track, shown, status, panel;
  } steps[] = {
      {tagged, temp() + PathDelim + "cover_from_tag.jpg", "Cover inside track (Tag ID3v2)", ""},
      {sideless, sidelessCover, "", sidelessCover},
      {folder, folderJpg, folderJpg, ""},
      {nothing, DefaultCoverFile, "", ""},
      {sideless, sidelessCover, "", sidelessCover},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.track);
    Play(s.track);
    EXPECT_EQ(Shown(), s.shown);
    EXPECT_EQ(Status(), s.status);
    EXPECT_EQ(Panel(), s.panel);
    EXPECT_EQ(ShownCover.Status, s.status);
    EXPECT_EQ(ShownCover.Panel, s.panel);
  }
}

// The picture inside the track and the one beside it need no names; only the covers folder and
// the download do.
TEST_F(ShownState, ACoverInHandShowsWithoutArtistOrAlbum) {
  Start("GetFromNet=0");
  const std::string png = "\x89PNG\r\n\x1A\n" + std::string(30, 'p');
  const struct {
    const char* name;
    std::string bytes;
    bool folderJpg;
    std::string status;  // "folder": the folder.jpg's path
    std::string picture;
  } cases[] = {
      {"mp3 without album", Mp3Track("Alpha", "", red, 3), false, "Cover inside track (Tag ID3v2)", red},
      {"untagged.flac", h::Flac(h::FlacBlock(6, h::FlacPicture(3, "image/png", png), true)), false,
       "Cover inside track (FLAC picture)", png},
      {"artist only.m4a", h::Mp4WithItems(h::Atom("\xA9" "ART", h::Data(1, "Alpha")) + h::Atom("covr", h::Data(14, png))), false,
       "Cover inside track (MP4 covr)", png},
      {"untagged.wav", h::Wav(h::Chunk("id3 ", h::Id3(h::Id3Frame("APIC", std::string("\0image/png\0\x03\0", 13) + png)), false)),
       false, "Cover inside track (WAV ID3v2)", png},
      {"untagged.mp3", Mp3Track("", ""), true, "folder", blue},
      {"nothing.mp3", Mp3Track("", ""), false, kIncompleteTags, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    if (name.find('.') == std::string::npos) name += ".mp3";
    const std::string track = Track("n" + std::to_string(n++) + "/" + name, c.bytes);
    const std::string folder = ExtractFileDir(track) + PathDelim + "folder.jpg";
    if (c.folderJpg) WriteFileAtomic(folder, blue);
    Play(track);
    EXPECT_EQ(Status(), c.status == "folder" ? folder : c.status);
    if (c.picture.empty()) {
      EXPECT_EQ(Shown(), DefaultCoverFile);
    } else {
      EXPECT_EQ(testing::ReadFile(Shown()), c.picture);
    }
  }
}

// The host's word that a file's tag may have changed (its own tag editor saved it): the playing
// track's cover is looked up again; another file's word changes nothing.
TEST_F(ShownState, TheHostsWordThatATagChangedBringsTheNewCover) {
  Start();
  const std::string track = Track("t/01.mp3", Mp3Track("Alpha", "Beta", red, 3));
  const std::string other = Track("o/01.mp3", Mp3Track("Alpha", "Other", green, 3));
  Play(track);
  EXPECT_EQ(testing::ReadFile(Shown()), red);
  WriteFileAtomic(track, Mp3Track("Alpha", "Beta", blue, 3));

  const std::u16string otherWide = SystemToWide(other);
  player.host.Deliver(wa::kWmUser, reinterpret_cast<uintptr_t>(otherWide.c_str()), wa::kIpcFileTagMayHaveUpdatedW);
  Application::ProcessMessages();
  formCover->WaitForPicture();
  EXPECT_EQ(testing::ReadFile(Shown()), red);

  const std::u16string wide = SystemToWide(track);
  player.host.Deliver(wa::kWmUser, reinterpret_cast<uintptr_t>(wide.c_str()), wa::kIpcFileTagMayHaveUpdatedW);
  Application::ProcessMessages();
  formCover->WaitForPicture();
  EXPECT_EQ(testing::ReadFile(Shown()), blue);

  // The 8-bit form of the same word.
  WriteFileAtomic(track, Mp3Track("Alpha", "Beta", green, 3));
  player.host.Deliver(wa::kWmUser, reinterpret_cast<uintptr_t>(track.c_str()), wa::kIpcFileTagMayHaveUpdated);
  Application::ProcessMessages();
  formCover->WaitForPicture();
  EXPECT_EQ(testing::ReadFile(Shown()), green);
}

// A track whose tag a reader gives up on replaces the window's whole state all the same: the
// picture, the status line and what Delete would act on.
TEST_F(ShownState, AnUnreadableTagNeverKeepsTheEarlierTracksCover) {
  Start("debug=1");
  const std::string normal = Track("n/01.mp3", Mp3Track("Alpha", "Beta", red, 3));
  std::string pastEnd = Mp3Track("Alpha", "Beta", red, 3);
  pastEnd[6] = 0x7F;  // the size claims far more than there is
  const std::string whole = Mp3Track("Alpha", "Beta", red, 3);
  const size_t tagEnd = 10 + (size_t(whole[6] & 0x7F) << 21 | size_t(whole[7] & 0x7F) << 14 | size_t(whole[8] & 0x7F) << 7 |
                               size_t(whole[9] & 0x7F));
  const std::string cut = whole.substr(0, tagEnd - red.size() / 2);  // ends inside the picture frame
  const struct {
    const char* name;
    std::string bytes;
    bool folderJpg;
    std::string status;  // "folder": the folder.jpg's path
  } cases[] = {
      {"past-end.mp3", pastEnd, false, std::string(kCannotReadTag) + "Stream read error"},
      {"cut-in-picture.mp3", cut, false, std::string(kCannotReadTag) + "Stream read error"},
      {"cut-beside-folder.mp3", cut, true, "folder"},
      {"header.wma", std::string(64, 'w'), false, kIncompleteTags},
      {"unsound.flac", "fLaC" + std::string(8, '\x7F'), false, kIncompleteTags},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Play(normal);
    ASSERT_EQ(testing::ReadFile(Shown()), red);
    const std::string track = Track("d" + std::to_string(n++) + "/" + c.name, c.bytes);
    const std::string folder = ExtractFileDir(track) + PathDelim + "folder.jpg";
    if (c.folderJpg) WriteFileAtomic(folder, blue);
    Play(track);
    const std::string shown = c.folderJpg ? folder : DefaultCoverFile;
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(Status(), c.status == "folder" ? folder : c.status);
    const TShownCover record = ShownForCurrentTrack();
    EXPECT_EQ(record.File, shown);
    EXPECT_EQ(record.Source, c.folderJpg ? 2 : 0);
  }
}

}  // namespace
}  // namespace sleevo
