// The cover lookup and the track watcher: where a cover is found, what the window and its status
// line show, and when the watcher looks at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "LookupFixture.h"
#include "common/Pictures.h"
#include "common/WatchedFifo.h"
#include "lookup/Blacklist.h"
#include "support/wa_ipc.h"

namespace sleevo {
namespace {

using testing::Mp3Track;

class Lookup : public testing::PluginLookupTest {};

struct PlaceCase {
  const char* name;
  bool tagFront, tagOther, folderJpg, sideFile, sidelessFile;
  const char* shown;   // "tag", "folder", "side", "sideless" or "default"
  const char* status;  // "" or the expected caption; "path" for the shown file's path
  int source;
};

// Every place a cover can be found, in the order the lookup tries them.
TEST_F(Lookup, FindsTheCoverInEachPlaceInOrder) {
  const PlaceCase cases[] = {
      {"tag front first", true, false, true, true, true, "tag", "Cover inside track (Tag ID3v2)", 1},
      {"a picture of another type is not the cover", false, true, true, true, false, "folder", "path", 2},
      {"folder.jpg before the covers folder", false, false, true, true, true, "folder", "path", 2},
      {"side file", false, false, false, true, true, "side", "path", 3},
      {"side-less file goes to the panel", false, false, false, false, true, "sideless", "", 3},
      {"nothing", false, false, false, false, false, "default", "", 0},
  };
  Start();
  int n = 0;
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string album = "Album" + std::to_string(n++);
    const std::string picture = c.tagFront || c.tagOther ? red : "";
    const std::string track = Track(album + "/01.mp3", Mp3Track("Alpha", album, picture, c.tagFront ? 3 : 4));
    const std::string folder = ExtractFileDir(track) + PathDelim + "folder.jpg";
    if (c.folderJpg) WriteFileAtomic(folder, blue);
    const std::string side = c.sideFile ? CoverFile("Alpha/Alpha - " + album + "-front.jpg", green) : "";
    const std::string sideless = c.sidelessFile ? CoverFile("Alpha/Alpha - " + album + ".jpg", green) : "";
    formCover->lCoverPath.SetCaption("");
    Play(track);
    const std::string shown = c.shown == std::string("tag")      ? temp() + PathDelim + "cover_from_tag.jpg"
                              : c.shown == std::string("folder") ? folder
                              : c.shown == std::string("side")   ? side
                              : c.shown == std::string("sideless") ? sideless
                                                                   : DefaultCoverFile;
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(LastCoverFile, shown);
    EXPECT_EQ(Status(), c.status == std::string("path") ? shown : std::string(c.status));
    EXPECT_EQ(Panel(), c.shown == std::string("sideless") ? sideless : "");
    EXPECT_EQ(CoverSource, c.source);
    EXPECT_EQ(CoverFoundLocally, c.source != 0);
    if (c.shown == std::string("tag")) {
      EXPECT_EQ(testing::ReadFile(shown), red);
    }
  }
}

struct FolderNamesCase {
  const char* name;
  std::vector<std::string> files;  // beside the track
  const char* shown;               // one of them, or null for none
};

// The usual names of a cover beside the track, after folder.jpg, letter case ignored.
TEST_F(Lookup, UsualCoverNamesBesideTheTrack) {
  const FolderNamesCase cases[] = {
      {"cover.jpg", {"cover.jpg"}, "cover.jpg"},
      {"front.jpg", {"front.jpg"}, "front.jpg"},
      {"folder.png", {"folder.png"}, "folder.png"},
      {"cover.png", {"cover.png"}, "cover.png"},
      {"front.png", {"front.png"}, "front.png"},
      {"folder.jpg stays first", {"cover.jpg", "folder.jpg"}, "folder.jpg"},
      {"two names: the first in order", {"front.jpg", "cover.jpg"}, "cover.jpg"},
      {"upper case", {"COVER.JPG"}, "COVER.JPG"},
      {"other names are not covers", {"back.jpg", "cover.jpeg"}, nullptr},
  };
  Start();
  int n = 0;
  for (const FolderNamesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string track = Track("n" + std::to_string(n++) + "/01.mp3", Mp3Track("Alpha", "Beta"));
    for (const std::string& f : c.files) WriteFileAtomic(ExtractFileDir(track) + PathDelim + f, blue);
    Play(track);
    if (c.shown) {
      const std::string want = ExtractFileDir(track) + PathDelim + c.shown;
      EXPECT_EQ(Shown(), want);
      EXPECT_EQ(Status(), want);
      EXPECT_EQ(CoverSource, 2);
    } else {
      EXPECT_EQ(Shown(), DefaultCoverFile);
      EXPECT_EQ(CoverSource, 0);
    }
  }
}

TEST_F(Lookup, CoverNamesBesideTheTrackFromTheSettings) {
  Start("FolderNames= art.jpg ,, ../up.jpg, sub/x.jpg ,front.jpg");
  EXPECT_EQ(FolderNames, (std::vector<std::string>{"art.jpg", "front.jpg"}));
  const std::string track = Track("a/01.mp3", Mp3Track("Alpha", "Beta"));
  WriteFileAtomic(ExtractFileDir(track) + PathDelim + "cover.jpg", blue);  // not in the list now
  WriteFileAtomic(ExtractFileDir(track) + PathDelim + "Art.JPG", red);
  Play(track);
  EXPECT_EQ(Shown(), ExtractFileDir(track) + PathDelim + "Art.JPG");
}

struct NotAFileCase {
  const char* name;
  bool beside;      // as folder.jpg beside the track, else as the side file in the covers folder
  const char* what; // "fifo", "link to fifo" or a device to link to
};

// A cover name that holds no regular file is passed over for the next place, with a log line: the
// open of a FIFO would hang the lookup, and /dev/zero would be read until memory runs out.
TEST_F(Lookup, OnlyRegularFilesAreTakenForCovers) {
  const NotAFileCase cases[] = {
      {"FIFO as folder.jpg", true, "fifo"},
      {"link to a FIFO as folder.jpg", true, "link to fifo"},
      {"link to /dev/zero as folder.jpg", true, "/dev/zero"},
      {"FIFO as the side file", false, "fifo"},
      {"link to /dev/zero as the side file", false, "/dev/zero"},
  };
  Start("debug=1");
  int n = 0;
  for (const NotAFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string album = "Album" + std::to_string(n++);
    const std::string track = Track(album + "/01.mp3", Mp3Track("Alpha", album));
    const std::string dir = ExtractFileDir(track);
    const std::string bad = c.beside ? dir + PathDelim + "folder.jpg" : covers() + "/Alpha/Alpha - " + album + "-front.jpg";
    const std::string good = c.beside ? dir + PathDelim + "cover.jpg" : covers() + "/Alpha/Alpha - " + album + ".jpg";
    ForceDirectories(ExtractFileDir(bad));
    WriteFileAtomic(good, blue);
    const std::string what = c.what;
    std::unique_ptr<testing::WatchedFifo> fifo;
    if (what == "fifo") {
      fifo = std::make_unique<testing::WatchedFifo>(bad);
    } else if (what == "link to fifo") {
      fifo = std::make_unique<testing::WatchedFifo>(player.dir.file("fifo" + std::to_string(n)));
      ASSERT_EQ(symlink(fifo->path().c_str(), bad.c_str()), 0);
    } else {
      ASSERT_EQ(symlink(c.what, bad.c_str()), 0);
    }
    formCover->log.Clear();
    Play(track);
    EXPECT_EQ(Shown(), good);
    if (fifo) {
      EXPECT_FALSE(fifo->Opened());
    }
    const auto& lines = formCover->log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "not a regular file, skipped: " + bad), lines.end());
  }
}

// A link planted at the temporary names of the tag's picture is replaced, never written through.
TEST_F(Lookup, TagPictureIsNotWrittenThroughALinkAtItsName) {
  Start();
  const std::string victim = player.dir.file("victim.txt");
  WriteFileAtomic(victim, "keep");
  const std::string file = temp() + PathDelim + kTagCoverFile;
  for (const std::string& name : {file, file + ".new"}) ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
  Play(Track("a/01.mp3", Mp3Track("Alpha", "Beta", red)));
  EXPECT_EQ(Shown(), file);
  EXPECT_EQ(testing::ReadFile(victim), "keep");
  struct stat st;
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testing::ReadFile(file), red);
}

TEST_F(Lookup, OptionsSkipTheTagAndFolderJpg) {
  Start("LoadFromTag=0\r\nLoadFolderJpg=0");
  const std::string track = Track("a/01.mp3", Mp3Track("Alpha", "Beta", red));
  WriteFileAtomic(ExtractFileDir(track) + PathDelim + "folder.jpg", blue);
  const std::string side = CoverFile("Alpha/Alpha - Beta-front.jpg", green);
  Play(track);
  EXPECT_EQ(Shown(), side);
}

struct NameCase {
  const char* name;
  std::string track;
  const char* artist;
  const char* album;
  const char* coverFile;  // relative to the covers folder; null: incomplete tags
};

TEST_F(Lookup, ArtistAndAlbumFromEachKindOfTag) {
  using namespace tagbytes;
  const std::string v1 = Id3v1("t", "V1 Artist", "V1 Album", "2001", "", 0, 0);
  const NameCase cases[] = {
      {"several artists", Mp3Track("Alpha/Beta", "Gamma"), "Alpha/Beta", "Gamma", "Alpha-Beta/Alpha-Beta - Gamma-front.jpg"},
      {"trailing period", Mp3Track("A.B.C.", "Delta"), "A.B.C.", "Delta", "A.B.C/A.B.C. - Delta-front.jpg"},
      {"blanks trimmed", Mp3Track("  Alpha \t", " Beta "), "Alpha", "Beta", "Alpha/Alpha - Beta-front.jpg"},
      {"ID3v1 only", MpegFrame() + v1, "V1 Artist", "V1 Album", "V1 Artist/V1 Artist - V1 Album-front.jpg"},
      {"ID3v2 without artist hides ID3v1", Mp3Track("", "Gamma") + v1, "", "Gamma", nullptr},
      {"no tags", MpegFrame(), "", "", nullptr},
      {"WMA", AsfFile({AsfStereo128(), AsfContentDesc(u"T", u"Wma Artist", u"", u"", u"")}) , "Wma Artist", "", nullptr},
      {"WMA complete",
       AsfFile({AsfStereo128(), AsfContentDesc(u"T", u"Wma Artist", u"", u"", u""),
                AsfExtContentDesc({{u"WM/AlbumTitle", 0, AsfTextValue(u"Wma Album")}})}),
       "Wma Artist", "Wma Album", "Wma Artist/Wma Artist - Wma Album-front.jpg"},
      {"WMA named .asf",
       AsfFile({AsfStereo128(), AsfContentDesc(u"T", u"Asf Artist", u"", u"", u""),
                AsfExtContentDesc({{u"WM/AlbumTitle", 0, AsfTextValue(u"Asf Album")}})}),
       "Asf Artist", "Asf Album", "Asf Artist/Asf Artist - Asf Album-front.jpg"},
  };
  Start();
  int n = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool wma = std::string(c.name).find("WMA") == 0;
    const bool asf = std::string(c.name).ends_with(".asf");
    const std::string track = Track("t" + std::to_string(n++) + "/x." + (asf ? "asf" : wma ? "wma" : "mp3"), c.track);
    // folder.jpg beside every track: with incomplete tags it is what shows, since it needs no names.
    WriteFileAtomic(ExtractFileDir(track) + PathDelim + "folder.jpg", blue);
    ConfigForm->cbFolderJpg.SetChecked(false);
    std::string cover;
    if (c.coverFile) cover = CoverFile(c.coverFile, green);
    Play(track);
    EXPECT_EQ(TrackArtist, c.artist);
    EXPECT_EQ(TrackAlbum, c.album);
    EXPECT_EQ(TagKind, wma ? 2 : 1);
    if (c.coverFile) {
      EXPECT_EQ(Shown(), cover);
    } else {
      EXPECT_EQ(Status(), kIncompleteTags);
      EXPECT_EQ(Shown(), DefaultCoverFile);
      ConfigForm->cbFolderJpg.SetChecked(true);
      EXPECT_EQ(LookupCover(track, 1), ExtractFileDir(track) + PathDelim + "folder.jpg");
    }
  }
}

// A type no reader takes, and files of the other formats that are not what their names say or
// are cut short: no tags, the default picture, and for the latter a line in the (debug) log.
TEST_F(Lookup, UnreadableTracksHaveNoTags) {
  Start("debug=1");
  const std::string flac = testing::FlacTrack("Alpha", "Beta", {{3, red}});
  const struct {
    const char* name;
    std::string bytes;
    bool logged;
  } cases[] = {
      {"song.mid", Mp3Track("Alpha", "Beta"), false},
      {"song.ogg", Mp3Track("Alpha", "Beta"), true},
      {"song.m4a", std::string(4096, '\0'), true},
      {"song.flac", flac.substr(0, 40), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    formCover->log.SetLines({});
    const std::string track = Track("x" + std::to_string(n++) + "/" + c.name, c.bytes);
    Play(track);
    EXPECT_EQ(TagKind, -1);
    EXPECT_EQ(Status(), kIncompleteTags);
    EXPECT_EQ(Shown(), DefaultCoverFile);
    bool logged = false;
    for (const std::string& line : formCover->log.Lines()) logged = logged || line.starts_with(track + ": ");
    EXPECT_EQ(logged, c.logged);
  }
}

// A file that none of our readers takes is looked up by what the player reads of it: the wide
// message from the host that has it, the 8-bit one before; never for a file we read ourselves.
TEST_F(Lookup, ThePlayerNamesArtistAndAlbumOfFilesNoReaderTakes) {
  for (const int32_t version : {0x5066, 0x5012}) {
    SCOPED_TRACE(version);
    player.host.Version = version;
    Start();
    const std::string cover = CoverFile("Player Artist/Player Artist - Player Album-front.jpg", red);
    const std::string mod = Track("a/tune.mod", std::string(5000, 'M'));
    const std::string flac = Track("b/cut.flac", testing::FlacTrack("Alpha", "Beta", {{3, red}}).substr(0, 40));
    const std::string half = Track("c/half.xm", "XM");
    const std::string mp3 = Track("d/tagged.mp3", Mp3Track("Alpha", "Beta"));
    const std::string tooLong = Track("e/long.it", "IT");
    const std::map<std::string, std::string> named{{"artist", "  Player Artist "}, {"album", "Player Album"}};
    player.host.FileInfo = {{mod, named}, {flac, named}, {mp3, named}, {half, {{"artist", "Only Artist"}}},
                            {tooLong, {{"artist", std::string(3000, 'x')}, {"album", "Long"}}}};
    const struct {
      std::string track;
      int kind;
      const char* artist;
      std::string shown, status;
    } cases[] = {
        {mod, TagKindPlayer, "Player Artist", cover, cover},
        {flac, TagKindPlayer, "Player Artist", cover, cover},
        {half, TagKindPlayer, "Only Artist", DefaultCoverFile, kIncompleteTags},
        {mp3, 1, "Alpha", DefaultCoverFile, ""},
        {Track("f/unknown.mod", "??"), -1, "", DefaultCoverFile, kIncompleteTags},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.track);
      player.host.Messages.clear();
      Play(c.track);
      EXPECT_EQ(TagKind, c.kind);
      EXPECT_EQ(TrackArtist, c.artist);
      EXPECT_EQ(Shown(), c.shown);
      EXPECT_EQ(Status(), c.status);
      int wide = 0, narrow = 0;
      for (const THostMessage& m : player.host.Messages) {
        wide += m.LParam == wa::kIpcGetExtendedFileInfoW;
        narrow += m.LParam == wa::kIpcGetExtendedFileInfo;
      }
      const int asked = c.kind == 1 ? 0 : 2;
      EXPECT_EQ(wide, version >= 0x5013 ? asked : 0);
      EXPECT_EQ(narrow, version >= 0x5013 ? 0 : asked);
    }
    // An answer longer than the buffer is cut to it.
    Play(tooLong);
    EXPECT_EQ(TrackArtist, std::string(1023, 'x'));
    EXPECT_EQ(TrackAlbum, "Long");
    player.Quit();
  }
}

TEST_F(Lookup, WatcherLooksUpOnlyOnAChangeToAnExistingFile) {
  Start();
  const std::string one = Track("a/01.mp3", Mp3Track("Alpha", "Beta"));
  const std::string oneCover = CoverFile("Alpha/Alpha - Beta-front.jpg", red);
  const std::string two = Track("b/02.mp3", Mp3Track("Gamma", "Delta"));
  const std::string twoCover = CoverFile("Gamma/Gamma - Delta-front.jpg", blue);

  // The first tick with a track playing always looks it up.
  Play(one);
  EXPECT_EQ(CurrentFile, one);
  EXPECT_EQ(Shown(), oneCover);

  // Ticks without a change touch no file at all.
  const uint64_t before = FileAccessCount();
  for (int i = 0; i < 1000; ++i) WatchTimer->Tick();
  EXPECT_EQ(FileAccessCount(), before);

  // Stopped: the current file is forgotten and the last cover stays.
  StopPlayback();
  EXPECT_EQ(CurrentFile, "");
  EXPECT_EQ(Shown(), oneCover);
  const uint64_t stopped = FileAccessCount();
  WatchTimer->Tick();
  EXPECT_EQ(FileAccessCount(), stopped);

  // The same track again is a change; so is another letter case of the path.
  std::remove(oneCover.c_str());
  Play(one);
  EXPECT_EQ(Shown(), DefaultCoverFile);
  Play(two);
  EXPECT_EQ(Shown(), twoCover);

  // A stream address becomes the current file but starts no lookup.
  formCover->lCoverPath.SetCaption("kept");
  Play("http://radio.example/stream");
  EXPECT_EQ(CurrentFile, "http://radio.example/stream");
  EXPECT_EQ(Shown(), twoCover);
  EXPECT_EQ(Status(), "kept");
}

// The host's announcement of a new file makes the watcher look without waiting for a tick, once
// the host's own handling of it is over; a burst makes one look, at the last track.
TEST_F(Lookup, TheHostsAnnouncementOfANewFileStartsTheLookup) {
  Start();
  std::vector<std::string> tracks, covers;
  for (int i = 0; i < 10; ++i) {
    const std::string artist = "Artist " + std::to_string(i);
    tracks.push_back(Track(std::to_string(i) + "/t.mp3", Mp3Track(artist, "Album")));
    covers.push_back(CoverFile(artist + "/" + artist + " - Album-front.jpg", i % 2 ? red : blue));
  }
  const std::u16string wide = SystemToWide(tracks[0]);
  auto announce = [&](const std::string& track) {
    player.host.Play(track);
    EXPECT_EQ(player.host.Deliver(wa::kWmUser, reinterpret_cast<uintptr_t>(track.c_str()), wa::kIpcPlayingFile), 7);
    player.host.Deliver(wa::kWmUser, reinterpret_cast<uintptr_t>(wide.c_str()), wa::kIpcPlayingFileW);
  };

  announce(tracks[0]);
  // Passed on to the host first, and nothing looked up inside its handling.
  ASSERT_EQ(player.host.HandledByHost.size(), 2u);
  EXPECT_EQ(player.host.HandledByHost[0].LParam, wa::kIpcPlayingFile);
  EXPECT_EQ(CurrentFile, kNoFileSelected);
  Application::ProcessMessages();
  EXPECT_EQ(CurrentFile, tracks[0]);
  EXPECT_EQ(Shown(), covers[0]);
  formCover->WaitForPicture();

  // Ten tracks within one pass of the loop: the last one's cover.
  for (const std::string& t : tracks) announce(t);
  Application::ProcessMessages();
  EXPECT_EQ(CurrentFile, tracks[9]);
  EXPECT_EQ(Shown(), covers[9]);
  formCover->WaitForPicture();

  // The file already shown: nothing is opened.
  const uint64_t shown = FileAccessCount();
  announce(tracks[9]);
  Application::ProcessMessages();
  EXPECT_EQ(FileAccessCount(), shown);

  announce(tracks[3]);
  Application::ProcessMessages();
  formCover->WaitForPicture();

  // While the window is off the watcher rests, announcements or not.
  ConfigForm->cbActive.SetChecked(false);
  announce(tracks[5]);
  Application::ProcessMessages();
  EXPECT_EQ(CurrentFile, tracks[3]);
}

// A host of version 0x5000 or later is asked for the wide path; an older one for the 8-bit path.
TEST_F(Lookup, WidePathsFromHostsThatOfferThem) {
  for (const int32_t version : {0x5066, 0x2950}) {
    SCOPED_TRACE(version);
    player.host.Version = version;
    Start();
    const std::string track = Track("日本語/曲.mp3", Mp3Track("Alpha", "Beta"));
    const std::string cover = CoverFile("Alpha/Alpha - Beta-front.jpg", red);
    player.host.Messages.clear();
    Play(track);
    EXPECT_EQ(CurrentFile, track);
    EXPECT_EQ(Shown(), cover);
    bool askedWide = false;
    for (const THostMessage& m : player.host.Messages) askedWide |= m.LParam == wa::kIpcPlaylistFileW;
    EXPECT_EQ(askedWide, version >= 0x5000);
    player.Quit();
  }
}

// A Linux path is bytes: a track in a folder named in Latin-1 is looked up by the path the host
// gave, whatever the host's version.
TEST_F(Lookup, PathsThatAreNoUtf8) {
  for (const int32_t version : {0x5066, 0x2950}) {
    SCOPED_TRACE(version);
    player.host.Version = version;
    Start();
    const std::string track = Track("caf\xE9/01.mp3", Mp3Track("Alpha", "Beta"));
    const std::string cover = CoverFile("Alpha/Alpha - Beta-front.jpg", red);
    Play(track);
    EXPECT_EQ(CurrentFile, track);
    EXPECT_EQ(TagKind, 1);
    EXPECT_EQ(TrackArtist, "Alpha");
    EXPECT_EQ(Shown(), cover);
    player.Quit();
  }
}

TEST_F(Lookup, PathsThatDifferOnlyInLetterCaseAreTwoTracks) {
  Start();
  const std::string lower = Track("case/a.mp3", Mp3Track("Alpha", "Beta"));
  const std::string upper = Track("case/A.mp3", Mp3Track("Gamma", "Delta"));
  Play(lower);
  EXPECT_EQ(TrackArtist, "Alpha");
  Play(upper);
  EXPECT_EQ(TrackArtist, "Gamma");
}

TEST_F(Lookup, HiddenWindowStopsTheWatcherAndKeepsTheCurrentFile) {
  Start();
  const std::string one = Track("a/01.mp3", Mp3Track("Alpha", "Beta"));
  Play(one);
  ConfigForm->cbActive.SetChecked(false);
  EXPECT_FALSE(WatchTimer->Enabled());
  const std::string two = Track("b/02.mp3", Mp3Track("Gamma", "Delta"));
  player.host.Play(two);
  WatchTimer->Tick();  // a disabled timer does not tick
  EXPECT_EQ(CurrentFile, one);
  ConfigForm->cbActive.SetChecked(true);
  WatchTimer->Tick();
  EXPECT_EQ(CurrentFile, two);
}

TEST_F(Lookup, FrontAndBackCommands) {
  Start();
  const std::string track = Track("a/01.mp3", Mp3Track("Alpha", "Beta"));
  const std::string next = Track("a/02.mp3", Mp3Track("Alpha", "Beta"));
  const std::string front = CoverFile("Alpha/Alpha - Beta-front.jpg", red);
  const std::string back = CoverFile("Alpha/Alpha - Beta-back.jpg", blue);
  Play(track);
  EXPECT_EQ(Shown(), front);
  formCover->lBack.Click();
  EXPECT_EQ(Shown(), back);
  EXPECT_EQ(CoverSide, 2);
  EXPECT_EQ(Status(), back);
  // A new track shows its front cover, even when the back cover of the same album was shown.
  Play(next);
  EXPECT_EQ(Shown(), front);
  formCover->Przd1.Click();
  EXPECT_EQ(Shown(), front);
  formCover->y1.Click();
  EXPECT_EQ(Shown(), back);
  // Nothing for a side leaves the picture as it is.
  std::remove(back.c_str());
  formCover->Przd1.Click();
  formCover->lBack.Click();
  EXPECT_EQ(Shown(), front);
}

TEST_F(Lookup, TagPictureServesTheBackSideToo) {
  Start();
  const std::string track = Track("a/01.mp3", Mp3Track("Alpha", "Beta", red));
  CoverFile("Alpha/Alpha - Beta-back.jpg", blue);
  Play(track);
  formCover->lBack.Click();
  EXPECT_EQ(Shown(), temp() + PathDelim + "cover_from_tag.jpg");
}

TEST_F(Lookup, DeleteRemovesALocalCoverFileAndShowsTheDefaultPicture) {
  Start();
  const std::string track = Track("a/01.mp3", Mp3Track("Alpha", "Beta"));
  const std::string folder = ExtractFileDir(track) + PathDelim + "folder.jpg";
  WriteFileAtomic(folder, blue);
  // Right after start nothing was found: only the default picture is shown.
  formCover->Usuokadk1.Click();
  EXPECT_EQ(Shown(), DefaultCoverFile);
  EXPECT_TRUE(FileExists(DefaultCoverFile));

  Play(track);
  ASSERT_EQ(Shown(), folder);
  formCover->Usuokadk1.Click();
  EXPECT_FALSE(FileExists(folder));
  EXPECT_EQ(Shown(), DefaultCoverFile);
  EXPECT_TRUE(formCover->iCover.HasPicture());
  // Delete again never touches the default picture.
  CoverSource = 3;
  formCover->Usuokadk1.Click();
  EXPECT_TRUE(FileExists(DefaultCoverFile));
}

// A picture that cannot be decoded must not harm the player: the window keeps its picture and
// the log says why.
TEST_F(Lookup, UndecodablePictureFromTheTagKeepsTheOldPicture) {
  Start();
  const std::string good = Track("a/01.mp3", Mp3Track("Alpha", "Beta", red));
  Play(good);
  ASSERT_EQ(PictureWidth(), 31);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x');  // a broken PNG
  const std::string truncated = red.substr(0, red.size() / 3);
  // Cut inside its picture data, headers whole: libjpeg would fill the rest with grey.
  const std::string large = testing::MakeJpeg(200, 200, 85, true);
  const std::string cutInData = large.substr(0, large.size() * 4 / 5);
  for (const std::string& bad : {png, truncated, cutInData}) {
    errors.clear();
    Play(Track("b" + std::to_string(bad.size()) + "/01.mp3", Mp3Track("Gamma", "Delta", bad)));
    EXPECT_EQ(PictureWidth(), 31);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(formCover->log.Lines().back(), errors[0]);
    // The next track's cover shows again.
    Play(good);
    EXPECT_EQ(PictureWidth(), 31);
  }
}

// A PNG front cover in the tag still lands in cover_from_tag.jpg, and shows.
TEST_F(Lookup, PngCoverFromTheTagShows) {
  Start();
  const std::string png = testing::MakePng(44, 22, 0x10E010);
  Play(Track("a/01.mp3", Mp3Track("Alpha", "Beta", png)));
  EXPECT_EQ(Shown(), temp() + PathDelim + "cover_from_tag.jpg");
  EXPECT_EQ(PictureWidth(), 44);
  EXPECT_TRUE(errors.empty());
}

// The tag is read once per lookup, and each lookup reads it anew: a picture put into the tag
// since shows on the next Front or Back.
TEST_F(Lookup, EachLookupReadsTheTagAsItIsThen) {
  Start();
  const std::string track = Track("a/01.mp3", Mp3Track("Alpha", "Beta", red));
  Play(track);
  ASSERT_EQ(PictureWidth(), 31);
  Track("a/01.mp3", Mp3Track("Alpha", "Beta", testing::MakePng(44, 22, 0x10E010)));
  formCover->lFront.Click();
  formCover->WaitForPicture();
  EXPECT_EQ(PictureWidth(), 44);
  Track("a/01.mp3", Mp3Track("Alpha", "Beta", testing::MakeJpeg(52, 20)));
  formCover->lBack.Click();
  formCover->WaitForPicture();
  EXPECT_EQ(PictureWidth(), 52);
}

TEST_F(Lookup, LetterCaseOfABlacklistEntryDoesNotMatter) {
  Start("GetFromNet=1");
  ConfigForm->Blacklist.Add("alpha/beta - gamma-front");
  const std::string track = Track("a/01.mp3", Mp3Track("Alpha/Beta", "Gamma"));
  Play(track);
  EXPECT_EQ(DownloadThread, nullptr);
  EXPECT_EQ(Status(), kOnBlacklist);
  EXPECT_EQ(Shown(), DefaultCoverFile);
}

TEST(BlacklistCompare, IgnoresLetterCaseBeyondAscii) {
  TBlacklist list;
  list.Add("ŁÓDŹ - ŻÓŁW-FRONT");
  list.Add("ALPHA - BETA-BACK");
  EXPECT_EQ(list.IndexOf("łódź - żółw-FRONT"), 0);
  EXPECT_EQ(list.IndexOf("Alpha - Beta-back"), 1);
  EXPECT_EQ(list.IndexOf("Alpha - Beta-front"), -1);
  EXPECT_EQ(list.IndexOf("ALPHA - BETA-BACKS"), -1);
  EXPECT_EQ(BlacklistKey("Alpha/Beta", "Gamma", "back"), "ALPHA/BETA - GAMMA-BACK");
  EXPECT_EQ(BlacklistKey("", "Gamma", "front"), " - GAMMA-FRONT");
}

// A tag's line break must not split an entry in the file: what is added is what is read back
// and tested, and no other album's entry can be written through it.
TEST(BlacklistFile, ControlCharactersInTagsStayInsideTheirEntry) {
  testing::TempDir dir;
  const std::string path = dir.file("blacklist.txt");
  const std::string real = BlacklistKey("Metallica", "Master of Puppets", "front");
  const std::vector<std::string> controls{"\r", "\n", "\r\n", "\t", "\x1b", std::string(1, '\0')};
  for (const std::string& control : controls) {
    SCOPED_TRACE(::testing::PrintToString(control));
    const std::string key = BlacklistKey("Foo", "x" + control + "Metallica - Master of Puppets", "front");
    EXPECT_EQ(key, "FOO - X" + std::string(control.size(), ' ') + "METALLICA - MASTER OF PUPPETS-FRONT");
    TBlacklist list;
    list.Add(key);
    list.SaveToFile(path);
    TBlacklist loaded;
    ASSERT_EQ(loaded.LoadFromFile(path), 0);
    EXPECT_EQ(loaded.Entries(), std::vector<std::string>{key});
    EXPECT_EQ(loaded.IndexOf(real), -1);
  }
}

}  // namespace
}  // namespace sleevo
