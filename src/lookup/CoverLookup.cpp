#include "lookup/CoverLookup.h"

#include <memory>

#include "support/CoverNames.h"
#include "support/jString.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/JMp3.h"
#include "tags/OtherFormats.h"
#include "tags/WMAfile.h"

namespace sleevo {

std::string CurrentFile = kNoFileSelected;
std::string TrackArtist;
std::string TrackAlbum;
int CoverSide = 1;
int TagKind = -1;
int CoverSource = 0;
bool CoverFoundLocally = false;
TShownCover ShownCover;
std::string& LastCoverFile = ShownCover.File;
std::string LookupTempDir;
std::string LookupDefaultCover;

namespace {

TLookupWindow* Window = nullptr;
TPlayerControl* Player = nullptr;
// The shared readers: ExtractTagCover takes the tag that ReadMp3Tags read in the same lookup
// (Mp3TagHeld), or reads it again through the reader left pointing at the track.
std::unique_ptr<TID3v2> ID3v2;
bool Mp3TagHeld = false;
std::optional<TPictureInTrack> PictureLeftInTrack;
std::unique_ptr<TJMp3> Mp3;
std::unique_ptr<TWMAfile> Wma;
// The last read of another format. Its front cover's bytes are kept for the extraction that
// follows in the same lookup; a later one (after a download) reads the track again.
std::string OtherTrack;
TOtherTags OtherRead;
bool OtherFrontHeld = false;

void EnsureReaders() {
  if (!ID3v2) {
    ID3v2 = std::make_unique<TID3v2>();
    // Its pictures are copied out of the track when one is shown, not held by the lookup.
    ID3v2->SetPicturesLeftInFile(true);
  }
  if (!Mp3) Mp3 = std::make_unique<TJMp3>();
  if (!Wma) Wma = std::make_unique<TWMAfile>();
}

std::string UpperExt(const std::string& path) {
  std::string ext = ExtractFileExt(path);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

// What the lookup last wrote into the status line and the panel's caption; recorded with the
// picture it shows.
std::string StatusShown, PanelShown;

void SetCaption(const std::string& text) {
  StatusShown = text;
  if (Window) Window->SetCoverPathCaption(text);
}

void SetPanel(const std::string& text) {
  PanelShown = text;
  if (Window) Window->SetPanelCaption(text);
}

// Only a regular file is taken for a cover: the open of a FIFO would hang the lookup, and a
// device such as /dev/zero would be read until memory runs out.
bool IsCoverFile(const std::string& path) {
  if (IsRegularFile(path)) return true;
  if (Window && FileExists(path)) Window->LogLine("not a regular file, skipped: " + path);
  return false;
}

void ReleaseOtherFront() {
  OtherRead.FrontData = std::string();
  OtherFrontHeld = false;
}

// The tag of the lookup's MP3 is kept only from its reading to its extraction: it holds the
// pictures, and a later extraction (after a download) must see the file as it is then.
void ReleaseMp3Tag() {
  if (Mp3TagHeld && ID3v2) ID3v2->SetActive(false);
  Mp3TagHeld = false;
}

// Reads the track through the other-format reader and keeps what it found for ExtractOtherCover.
bool ReadOtherTrack(const std::string& track) {
  OtherTrack = track;
  // The bytes only when the lookup may take them: they can be large.
  OtherFrontHeld = Window && Window->LoadFromTag();
  OtherRead = ReadOtherTags(track, OtherFrontHeld, true);
  if (Window)
    for (const std::string& problem : OtherRead.Problems) Window->LogLine(track + ": " + problem);
  return OtherRead.Valid;
}

}  // namespace

std::vector<std::string> ParseFolderNames(const std::string& list) {
  std::vector<std::string> names;
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    std::string name = Trim(std::string_view(list).substr(from, comma - from));
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..")
      names.push_back(std::move(name));
    from = comma + 1;
  }
  return names;
}

void StartLookup(TLookupWindow* window, const std::string& tempDir, const std::string& defaultCoverFile) {
  Window = window;
  LookupDefaultCover = defaultCoverFile;
  LookupTempDir = tempDir.empty() ? tempDir : IncludeTrailingDelimiter(tempDir);
  CurrentFile = kNoFileSelected;
  TrackArtist.clear();
  TrackAlbum.clear();
  CoverSide = 1;
  TagKind = -1;
  CoverSource = 0;
  CoverFoundLocally = false;
  ShownCover = {};
  StatusShown.clear();
  PanelShown.clear();
  EnsureReaders();
}

void StopLookup() {
  Window = nullptr;
  Player = nullptr;
  ID3v2.reset();
  Mp3.reset();
  Wma.reset();
  OtherTrack.clear();
  OtherRead = {};
  OtherFrontHeld = false;
  Mp3TagHeld = false;
  PictureLeftInTrack.reset();
}

std::optional<TPictureInTrack> TakePictureInTrack(const std::string& file) {
  if (!PictureLeftInTrack || PictureLeftInTrack->File != file) return std::nullopt;
  std::optional<TPictureInTrack> taken = std::move(PictureLeftInTrack);
  PictureLeftInTrack.reset();
  return taken;
}

void SetLookupPlayer(TPlayerControl* player) { Player = player; }

void ReadTrackTags(const std::string& track) {
  TrackArtist.clear();
  TrackAlbum.clear();
  TagKind = -1;
  // No picture of an earlier track is taken for this one's.
  OtherTrack.clear();
  ReleaseOtherFront();
  ReleaseMp3Tag();
  PictureLeftInTrack.reset();
  EnsureReaders();
  const std::string ext = UpperExt(track);
  if (ext == ".MP3") ReadMp3Tags(track);
  else if (ext == ".WMA" || ext == ".ASF") ReadWmaTags(track);
  else if (OtherFormatFor(track) != TOtherFormat::None) ReadOtherFormatTags(track);
  if (TagKind < 0) ReadPlayerTags(track);
  TrackArtist = Trim(TrackArtist);
  TrackAlbum = Trim(TrackAlbum);
}

void ReadMp3Tags(const std::string& track) {
  if (!FileExists(track)) return;
  EnsureReaders();
  TrackArtist.clear();
  TrackAlbum.clear();
  TagKind = 1;
  ID3v2->SetActive(false);
  ID3v2->SetFileName(track);
  ID3v2->SetActive(true);
  if (ID3v2->TagBodySize() > 0) {
    const std::vector<std::string> artists = ID3v2->Texts.LeadArtist();
    if (!artists.empty() && !artists[0].empty()) {
      std::string joined;
      for (size_t i = 0; i < artists.size(); ++i) joined += (i ? "/" : "") + artists[i];
      TrackArtist = joined;
    }
    TrackAlbum = ID3v2->Texts.Album();
    // Read once per lookup: a tag of megabytes costs the player's window thread each time.
    if (Window && Window->LoadFromTag()) {
      Mp3TagHeld = true;
      return;
    }
  } else {
    Mp3->ReadInfo(track);
    if (Mp3->Tag.HasTag) {
      TrackAlbum = Mp3->Tag.Album;
      TrackArtist = Mp3->Tag.Artist;
    }
  }
  ID3v2->SetActive(false);
}

void ReadWmaTags(const std::string& track) {
  EnsureReaders();
  if (Wma->ReadHeader(track) && Wma->Valid) {
    TagKind = 2;
    TrackArtist = WideToSystem(Wma->Artist);
    TrackAlbum = WideToSystem(Wma->Album);
    // Its pictures, which our reader leaves out, only when the lookup would show one.
    if (Window && Window->LoadFromTag()) ReadOtherTrack(track);
  }
}

void ReadOtherFormatTags(const std::string& track) {
  if (!ReadOtherTrack(track)) return;
  TagKind = TagKindOther;
  TrackArtist = OtherRead.Artist;
  TrackAlbum = OtherRead.Album;
}

void ReadPlayerTags(const std::string& track) {
  if (!Player) return;
  std::string artist, album;
  // Both asked, so that a player that knows one of them still leads to the incomplete-tags line.
  const bool knowsArtist = Player->FileInfo(track, "artist", artist);
  const bool knowsAlbum = Player->FileInfo(track, "album", album);
  if (!knowsArtist && !knowsAlbum) return;
  TagKind = TagKindPlayer;
  TrackArtist = artist;
  TrackAlbum = album;
  if (Window) Window->LogLine(track + ": artist and album as the player reads them");
}

std::string ExtractOtherCover() {
  if (OtherTrack.empty()) return "";
  if (!OtherFrontHeld) {
    OtherRead = ReadOtherTags(OtherTrack, true, true);
    OtherFrontHeld = true;
  }
  if (OtherRead.FrontIndex < 0) return "";
  // Whatever the picture's format, as for the MP3's: one the window cannot decode leaves the old
  // picture shown.
  const std::string file = LookupTempDir + kTagCoverFile;
  if (OtherRead.FrontSize > 0 && OtherRead.FrontData.empty()) {
    // Whole in the track: the picture thread copies it out, not the player's window thread.
    PictureLeftInTrack = TPictureInTrack{file, OtherTrack, OtherRead.FrontAt, OtherRead.FrontSize};
  } else {
    PictureLeftInTrack.reset();
    WriteNewFile(file, OtherRead.FrontData);
  }
  OtherRead.FrontData = std::string();  // on disk now
  OtherFrontHeld = false;
  SetCaption(kOtherCoverCaption + OtherPictureKind(OtherRead.Format) + ")");
  CoverSource = SourceOtherTrack;
  return file;
}

std::string ExtractTagCover() {
  EnsureReaders();
  std::string path;
  if (!Mp3TagHeld) ID3v2->SetActive(false);
  ID3v2->SetActive(true);
  TID3Frame* frame = nullptr;
  if (ID3v2->FindFrame(TID3FrameID::fiPicture, frame) && frame) {
    auto* picture = dynamic_cast<TID3PictureFrame*>(frame);
    if (picture && picture->PictureType == ptCoverFront) {
      const std::string file = LookupTempDir + kTagCoverFile;
      if (picture->DataInFileSize > 0) {
        // Megabytes copied here would hold up the player's window thread.
        PictureLeftInTrack = TPictureInTrack{file, ID3v2->FileName(), picture->DataInFileAt, picture->DataInFileSize};
      } else {
        PictureLeftInTrack.reset();
        WriteNewFile(file, picture->Data);
      }
      path = file;
      SetCaption(kTagCoverCaption);
      CoverSource = 1;
    }
  }
  ID3v2->SetActive(false);
  Mp3TagHeld = false;
  return path;
}

namespace {

// The covers that need neither artist nor album: the picture inside the track (unless its tag
// could not be read), then the one beside it.
std::string FindNamelessCover(bool inTrack = true) {
  SetPanel("");
  const bool fromTag = inTrack && Window && Window->LoadFromTag();
  if (fromTag && TagKind == 1) {
    const std::string p = ExtractTagCover();
    if (!p.empty() && (PictureLeftInTrack || FileExists(p))) return p;
  } else if (fromTag && (TagKind == TagKindOther || TagKind == 2)) {
    const std::string p = ExtractOtherCover();
    if (!p.empty() && (PictureLeftInTrack || FileExists(p))) return p;
  }
  // Without a track there is no folder beside it: an empty path would name the current or the
  // root folder.
  if (Window && Window->SearchFolderJpg() && IsTrackPath(CurrentFile)) {
    const std::string dir = ExtractFileDir(CurrentFile);
    std::vector<std::string> names{"folder.jpg"};
    for (std::string& n : Window->FolderNames()) names.push_back(std::move(n));
    for (const std::string& name : names) {
      const std::string p = FindFileIgnoringCase(dir, name);
      if (!p.empty() && IsCoverFile(p)) {
        SetCaption(p);
        CoverSource = 2;
        return p;
      }
    }
  }
  return "";
}

}  // namespace

std::string FindLocalCover(const std::string& artist, const std::string& album, const std::string& sideName) {
  if (std::string p = FindNamelessCover(); !p.empty()) return p;
  const std::string coversDir = Window ? Window->CoversDir() : std::string();
  const std::string side = CoverSideFile(coversDir, artist, album, sideName);
  if (IsCoverFile(side)) {
    SetCaption(side);
    CoverSource = 3;
    return side;
  }
  const std::string sideless = CoverSidelessFile(coversDir, artist, album);
  if (IsCoverFile(sideless)) {
    // The path goes to the panel, and the status line over it is emptied: it would otherwise
    // keep an earlier track's text and hide this one's.
    SetCaption("");
    SetPanel(sideless);
    CoverSource = 3;
    return sideless;
  }
  CoverSource = 0;
  SetCaption("");  // no status of an earlier track's cover stays under this one
  return "";
}

namespace {

std::string LookupReadTrack(int side);

// A reader gave up on the track: its whole state is replaced all the same, with what needs no
// tag (the covers beside the track), else nothing, and a status line that says why.
std::string TagUnreadable(const std::string& track, const std::string& reason) {
  // TagKind stays: it says which reader took the track, and the commands that rewrite the tag
  // ask that reader for their own refusal.
  TrackArtist.clear();
  TrackAlbum.clear();
  CoverSource = 0;
  OtherTrack.clear();
  ReleaseOtherFront();
  Mp3TagHeld = false;
  if (ID3v2) ID3v2->SetActive(false);
  PictureLeftInTrack.reset();
  if (Window) Window->LogLine(track + ": cannot read tag: " + reason);
  if (std::string p = FindNamelessCover(false); !p.empty()) {
    CoverFoundLocally = true;
    return p;
  }
  SetCaption(kCannotReadTag + reason);
  return "";
}

}  // namespace

std::string LookupCover(const std::string& track, int side) {
  CoverFoundLocally = false;
  CoverSource = 0;  // whatever way this ends, no earlier track's source stands
  if (!IsTrackPath(track) || !FileExists(track)) return "";
  CoverSide = side;
  try {
    ReadTrackTags(track);
    return LookupReadTrack(side);
  } catch (const EID3Error& e) {
    return TagUnreadable(track, e.what());
  }
}

namespace {

std::string LookupReadTrack(int side) {
  const std::string sideName = CoverSideName(side);
  if (TrackAlbum.empty() || TrackArtist.empty()) {
    // A picture the track carries, or one beside it, shows whatever the tags say; only the
    // covers folder's names and the download need both.
    if (std::string p = FindNamelessCover(); !p.empty()) {
      CoverFoundLocally = true;
      return p;
    }
    SetCaption(kIncompleteTags);
    ReleaseOtherFront();
    ReleaseMp3Tag();
    return "";
  }
  const std::string path = FindLocalCover(TrackArtist, TrackAlbum, sideName);
  const std::string running = Window ? Window->RunningDownload() : std::string();
  if (!path.empty() || !Window || !Window->SearchOnNet() || !running.empty()) {
    if (!running.empty() && Window) Window->LogLine(running);
    if (!path.empty()) CoverFoundLocally = true;
    return path;
  }
  Window->LogLine("thread=nil");
  ShowCover(LookupDefaultCover, 0);
  // The raw tag values, not the file-name forms.
  const std::string key = BlacklistKey(TrackArtist, TrackAlbum, sideName);
  if (Window->Blacklist().IndexOf(key) < 0) {
    Window->StartDownload(CurrentFile, TrackArtist, TrackAlbum, side);
  } else {
    SetCaption(kOnBlacklist);
    Window->LogLine("on blacklist!");
  }
  return path;
}

}  // namespace

void ShowCoverFor(const std::string& track) {
  std::string path = LookupCover(track, 1);
  const int source = CoverFoundLocally ? CoverSource : 0;
  if (path.empty()) path = LookupDefaultCover;
  ShowCover(path, source);
}

void ShowCover(const std::string& file, int source, bool reload) {
  if (file.empty()) return;
  // The tag's picture always lands in the same file, rewritten by each extraction, so the same
  // path may hold another track's picture, or this track's as its tag holds it now.
  if (source == 1 || source == SourceOtherTrack) reload = true;
  const bool changed = file != ShownCover.File || reload;
  RecordShownCover(file, source);
  if (changed && Window) Window->ShowPicture(file, reload);
}

void RecordShownCover(const std::string& file, int source) {
  ShownCover = {CurrentFile, file, source, StatusShown, PanelShown};
}

TShownCover ShownForCurrentTrack() {
  if (!IsTrackPath(CurrentFile) || ShownCover.Track != CurrentFile) return {};
  return ShownCover;
}

bool IsTrackPath(const std::string& track) { return !track.empty() && track != kNoFileSelected; }

}  // namespace sleevo
