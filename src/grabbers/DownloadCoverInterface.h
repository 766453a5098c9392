// The grabber framework: one cover as a site lists it, the list of them, and the base class that
// runs a search, matches the album, downloads the picture and checks it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "grabbers/HttpClient.h"

// One cover listed by a site.
struct TOkladka {
  std::string Title;
  std::string FrontURL;
  std::string BackURL;
  std::string CDURL;
};

using TListaOkladek = std::vector<TOkladka>;

// An error raised by a site's parser; it ends the search and passes out of GetCover.
class EGrabberError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Where the log lines go: the cover window backs it with its memo, the command-line tool with
// standard output. Empty means no log.
using TLogSink = std::function<void(const std::string& line)>;

class TCustomAudioCoverGrabber {
public:
  using TNotifyEvent = std::function<void(TCustomAudioCoverGrabber& sender)>;

  // Results of GetCover.
  static constexpr int kSaved = 0;
  static constexpr int kCorrupted = -2;
  static constexpr int kNotFound = -3;
  static constexpr int kNoTags = -4;

  virtual ~TCustomAudioCoverGrabber();
  TCustomAudioCoverGrabber(const TCustomAudioCoverGrabber&) = delete;
  TCustomAudioCoverGrabber& operator=(const TCustomAudioCoverGrabber&) = delete;

  // The class's name as the player shows it in diagnostics ("TPolishSiteGrabber", ...).
  virtual std::string ClassName() const = 0;

  // The base versions of these log that the site does not implement them.
  virtual int SetCoversList();
  virtual void DownloadPicture(const std::string& url, const std::string& fileName);
  virtual int GetFrontCover(const std::string& artist, const std::string& album);
  // kind 1 front, 2 back; any other kind gives -3 without a request. Results as the constants
  // above. Errors while searching are not caught here.
  virtual int GetCover(const std::string& artist, const std::string& album, int kind);
  virtual TListaOkladek GetCoversList(const std::string& artist, const std::string& album);

  // Forgets the last search so that the next GetCover asks the site again.
  void ClearSearch();

  // Read by the cover window while the grabber runs on the download thread.
  std::string Artist() const;
  std::string Album() const;
  const std::string& SiteName() const { return siteName_; }

  // Set from the GUI thread at any time; a GetCover uses the values it found when it started.
  void SetTempPath(const std::string& path);
  std::string TempPath() const;
  void SetCoversPath(const std::string& path);
  std::string CoversPath() const;

  // The site's host name and, for sites whose pictures lie elsewhere, the picture host.
  virtual std::string Host() const = 0;
  virtual std::string ImageHost() const { return std::string(); }

  // Stops a running request from any thread (the player's shut-down): GetCover then raises
  // EHttpCancelled. The grabber stays cancelled until HTTP.ResetCancel().
  void Cancel() { HTTP.Cancel(); }

  THttpClient HTTP;
  TLogSink Log;

  TNotifyEvent OnSearching;
  TNotifyEvent OnPageLoaded;
  TNotifyEvent OnDownloadingFront;
  TNotifyEvent OnDownloadingBack;
  TNotifyEvent OnFinished;

  TListaOkladek Covers;
  std::string Query;
  int PageCount = 0;

  // A search keeps its list of covers within this many bytes, whatever its pages hold: real
  // searches list a few hundred covers at most, some hundred bytes each.
  static constexpr size_t kMaxCoverListBytes = 8 << 20;
  // One run of GetCover logs at most this many lines, each cut to kMaxLogLineLength bytes; the
  // rest are counted and the count is logged when the run ends.
  static constexpr int kMaxLogLines = 1000;
  static constexpr size_t kMaxLogLineLength = 1024;

  // Used by the sites and by tests.
  void AddLog(const std::string& text);
  // Appends cover unless the list has reached kMaxCoverListBytes; the first refusal is logged.
  bool AddCover(TOkladka cover);
  // Charges text that a site adds to a listed cover; false once the list is full.
  bool ChargeCoverText(size_t bytes);
  bool CoverListFull() const { return coverListFull_; }
  void ClearCovers();
  void SetArtist(const std::string& value);   // stores value with "/" and "\" turned into "-"
  void SetAlbum(const std::string& value);
  virtual bool MatchCover(TOkladka& cover, const std::string& album);
  void DownloadToFile(const std::string& url, const std::string& fileName, const std::string& method);
  // Writes the body of HTTP's last response to fileName.
  void WriteResponse(const std::string& fileName);
  void FetchPage(const std::string& url, const std::string& method);
  // Writes HTTP's response to raw (as its Lines, each ended by CR LF, or as its bytes) and its
  // re-flowed text (ReflowHtml) to flowed; returns that text.
  std::string SavePage(const std::string& raw, const std::string& flowed, bool asLines);

  // TempPath joined with a scratch file name ("1.html", ...), as the current run sees it.
  std::string ScratchFile(const std::string& name) const;

protected:
  explicit TCustomAudioCoverGrabber(std::string siteName);

  // The search of GetCoversList: true (and Covers returned unchanged) when artist and album are
  // those of the last search; otherwise stores them as the new search and empties Covers.
  bool SameSearch(const std::string& artist, const std::string& album);
  void Fire(const TNotifyEvent& event);

private:
  // GetCover after its checks: search, match, download and check the picture.
  int Grab(const std::string& artist, const std::string& album, int kind);

  std::string siteName_;
  mutable std::mutex mutex_;  // guards the four strings below
  std::string artist_;
  std::string album_;
  std::string tempPath_;
  std::string coversPath_;
  // The paths a running GetCover uses, taken when it starts; the download thread's own.
  std::string runTempPath_;
  std::string runCoversPath_;
  // A line past the run's bound, for the few that say what the run left out.
  void Notice(const std::string& text);

  bool running_ = false;
  size_t coverListBytes_ = 0;
  bool coverListFull_ = false;
  int logLines_ = 0;
  int logDropped_ = 0;
};

// Proves that a file holds a JPEG picture by decoding it, at a reduced scale, within the limits
// that every decode of a picture runs behind; raises EGrabberError when the file is missing,
// empty, not a JPEG, or a picture that would break those limits when shown.
void CheckJpegFile(const std::string& fileName);
