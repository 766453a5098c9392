// From a track to the cover file the window shows: artist and album from the track's tags, then
// the tag's front picture, folder.jpg beside the track and the covers folder; with nothing there,
// the blacklist test and a download. Runs on the GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lookup/Blacklist.h"
#include "lookup/PlayerControl.h"

namespace sleevo {

// What the lookup needs of the windows: the options, the status line, the picture and the
// download thread. The cover window implements it; tests and the command-line tool may too.
class TLookupWindow {
public:
  virtual ~TLookupWindow() = default;
  virtual bool LoadFromTag() = 0;        // "Load cover from tag"
  virtual bool SearchFolderJpg() = 0;    // "Search for 'folder.jpg'"
  virtual bool SearchOnNet() = 0;        // "Search for missing covers on:"
  virtual std::string CoversDir() = 0;
  // The names looked for beside the track after folder.jpg, in order.
  virtual std::vector<std::string> FolderNames() = 0;
  virtual void SetCoverPathCaption(const std::string& text) = 0;  // lCoverPath
  virtual void SetPanelCaption(const std::string& text) = 0;      // StatusPanel's own caption
  // reload: load the file even when the window shows that path already (its content changed).
  virtual void ShowPicture(const std::string& path, bool reload = false) = 0;
  virtual void LogLine(const std::string& text) = 0;
  virtual TBlacklist& Blacklist() = 0;
  // The running download's identity for the log, or empty when none runs.
  virtual std::string RunningDownload() = 0;
  virtual void StartDownload(const std::string& track, const std::string& artist, const std::string& album,
                             int side) = 0;
};

// The lookup state.
extern std::string CurrentFile;   // "no-file-selected" after start-up, empty after playback stopped
extern std::string TrackArtist;   // of the track last read, trimmed
extern std::string TrackAlbum;
extern int CoverSide;             // side of the last LookupCover: 1 front, 2 back
extern int TagKind;               // -1 nothing read, 1 MP3, 2 WMA with a valid header, 3 another
                                  // format our walks read (TagKindOther), 4 the player's answer for a
                                  // file none of these read (TagKindPlayer)
extern int CoverSource;           // 0 nothing, 1 the tag, 2 folder.jpg, 3 the covers folder, 4 the
                                  // picture inside a track of another format (SourceOtherTrack)
extern bool CoverFoundLocally;
extern std::string LookupTempDir; // where cover_from_tag.jpg goes, with trailing delimiter
extern std::string LookupDefaultCover;  // the picture shown when there is no cover

// What the window shows, as one record: every path that changes the picture replaces it whole,
// and Delete acts on it only while it belongs to the track that plays.
struct TShownCover {
  std::string Track;  // the track it was shown for
  std::string File;   // the picture file; empty before anything was shown
  int Source = 0;     // CoverSource's values; 0 for the default picture
  // The status line and the status panel's caption that were set with it: both are replaced
  // together, so that no text of an earlier track's cover stays under this one.
  std::string Status, Panel;
};
extern TShownCover ShownCover;
extern std::string& LastCoverFile;  // ShownCover's file: the picture last handed to the window

inline constexpr int TagKindOther = 3;
inline constexpr int TagKindPlayer = 4;
inline constexpr int SourceOtherTrack = 4;

inline constexpr const char* kNoFileSelected = "no-file-selected";
inline constexpr const char* kIncompleteTags = "Incompleted tag info. Fill \"artist\" and \"album\" fields";
// The status line of a track whose tag a reader gave up on, before the reader's reason.
inline constexpr const char* kCannotReadTag = "Cannot read tag: ";
inline constexpr const char* kOnBlacklist = "Cover not found! (existing on blacklist)";
inline constexpr const char* kTagCoverCaption = "Cover inside track (Tag ID3v2)";
// The status line for a cover inside a track of another format: this, the kind, ")".
inline constexpr const char* kOtherCoverCaption = "Cover inside track (";
inline constexpr const char* kTagCoverFile = "cover_from_tag.jpg";
// The other names of a cover picture beside the track, after folder.jpg.
inline constexpr const char* kDefaultFolderNames = "cover.jpg,front.jpg,folder.png,cover.png,front.png";

// A comma-separated list of file names, trimmed; entries that are empty or hold a path
// separator are left out, so that a name never leads out of the track's folder.
std::vector<std::string> ParseFolderNames(const std::string& list);

// Binds the lookup to its window and resets the state as start-up leaves it; null unbinds and
// frees the tag readers.
void StartLookup(TLookupWindow* window, const std::string& tempDir, const std::string& defaultCoverFile);
void StopLookup();
// The player asked for the artist and album of a file that no reader takes; null: nobody.
void SetLookupPlayer(TPlayerControl* player);

void ReadTrackTags(const std::string& track);
void ReadMp3Tags(const std::string& track);
void ReadWmaTags(const std::string& track);
void ReadOtherFormatTags(const std::string& track);
void ReadPlayerTags(const std::string& track);
// The path of a local cover for side 1 (front) or 2 (back), or empty; may start a download.
std::string LookupCover(const std::string& track, int side);
std::string FindLocalCover(const std::string& artist, const std::string& album, const std::string& sideName);
std::string ExtractTagCover();
// A front cover ExtractTagCover chose but left inside its track: whoever shows File first writes
// it from Size bytes at At of Track (the window does so off its thread).
struct TPictureInTrack {
  std::string File, Track;
  uint64_t At = 0, Size = 0;
};
// The one left for file by the last extraction, if any; it is then forgotten.
std::optional<TPictureInTrack> TakePictureInTrack(const std::string& file);
// The front cover inside the track ReadOtherFormatTags read, saved where ExtractTagCover saves.
std::string ExtractOtherCover();
// The watcher's entry: looks the front cover up and hands it (or the default picture) over.
void ShowCoverFor(const std::string& track);
// Makes file, from source, what is shown for the track that plays now, and hands it to the
// window unless it shows that file already (reload: its content changed; always so for the
// picture taken from a tag, which each extraction rewrites).
void ShowCover(const std::string& file, int source, bool reload = false);
// Makes file, from source, the record of what is shown for the track that plays now, for a
// picture the window loads by itself (the default picture after Delete).
void RecordShownCover(const std::string& file, int source);
// What is shown, when it belongs to the track that plays now; else a record of nothing.
TShownCover ShownForCurrentTrack();
// A track path the lookup may act on: not empty and not the start-up placeholder.
bool IsTrackPath(const std::string& track);

}  // namespace sleevo
