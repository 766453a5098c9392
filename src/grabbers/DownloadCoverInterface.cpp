#include "grabbers/DownloadCoverInterface.h"

#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

#include <atomic>
#include <chrono>

#include "support/CoverNames.h"
#include "support/PictureLimits.h"
#include "support/jString.h"
#include "support/jUtils.h"
#include "support/sysutils.h"

namespace {


std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// One pass, so that the "%" of an inserted "%25" is not replaced again.
std::string EscapePercents(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '%')
      out += "%25";
    else
      out.push_back(c);
  }
  return out;
}

// Writes a file anew (a link planted at a scratch name is replaced, never written through)
// through a small buffer, so that a large page never needs a second copy in memory.
class TFileWriter {
public:
  explicit TFileWriter(const std::string& path) : path_(path), f_(sleevo::RecreateFile(path)) {
    if (!f_) throw sleevo::EInOutError("Cannot create \"" + path + "\": " + sleevo::LastSystemError());
    buf_.reserve(kBuffer);
  }
  ~TFileWriter() {
    if (f_) fclose(f_);
  }
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  void Append(std::string_view data) {
    if (buf_.size() + data.size() > kBuffer) Flush();
    if (data.size() >= kBuffer)
      Put(data);
    else
      buf_.append(data);
  }
  void Close() {
    Flush();
    FILE* f = f_;
    f_ = nullptr;
    if (fclose(f) != 0) Fail();
  }

private:
  static constexpr size_t kBuffer = 1 << 16;
  void Flush() {
    Put(buf_);
    buf_.clear();
  }
  void Put(std::string_view data) {
    if (!data.empty() && fwrite(data.data(), 1, data.size(), f_) != data.size()) Fail();
  }
  [[noreturn]] void Fail() {
    throw sleevo::EInOutError("Cannot write \"" + path_ + "\": " + sleevo::LastSystemError());
  }

  std::string path_;
  FILE* f_;
  std::string buf_;
};

// A name for the picture while it is fetched and checked, in the cover's own folder so that the
// final rename stays on one volume. It is shorter than any cover name ("a - b-back.jpg" has 14
// characters), so a cover name that fits the file system always leaves room for it.
std::string ScratchPictureName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed =
      unsigned(std::chrono::steady_clock::now().time_since_epoch().count()) * 2654435761u;
  char name[16];
  std::snprintf(name, sizeof name, "~%08x.tmp", (seed + counter.fetch_add(1) * 40503u) & 0xFFFFFFFFu);
  return name;
}

struct JpegErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// Everything the long jump out of libjpeg may cross lives outside JpegDecodes' frame.
struct JpegCheck {
  jpeg_decompress_struct cinfo{};
  JpegErrorJump err{};
  sleevo::TJpegLimits limits{};
  ~JpegCheck() { jpeg_destroy_decompress(&cinfo); }
};

// True when libjpeg decodes the whole picture within the limits that showing it will meet. At
// 1/8 scale every scan is still read and every block visited, which is what a bomb costs, while
// the rows that come out are small.
bool JpegDecodes(JpegCheck& c, const unsigned char* data, size_t size) {
  c.cinfo.err = jpeg_std_error(&c.err.pub);
  c.err.pub.error_exit = JpegErrorExit;
  c.err.pub.emit_message = JpegSilence;
  if (setjmp(c.err.jump)) return false;
  jpeg_create_decompress(&c.cinfo);
  sleevo::ArmJpegLimits(c.cinfo, c.limits, size);
  jpeg_mem_src(&c.cinfo, data, static_cast<unsigned long>(size));
  sleevo::ReadJpegHeaderWithinLimits(c.cinfo);
  c.cinfo.scale_num = 1;
  c.cinfo.scale_denom = 8;
  jpeg_start_decompress(&c.cinfo);
  JSAMPARRAY row = (*c.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c.cinfo), JPOOL_IMAGE,
                                                c.cinfo.output_width * c.cinfo.output_components, 1);
  while (c.cinfo.output_scanline < c.cinfo.output_height) jpeg_read_scanlines(&c.cinfo, row, 1);
  jpeg_finish_decompress(&c.cinfo);
  return true;
}

}  // namespace

void CheckJpegFile(const std::string& fileName) {
  if (!sleevo::FileExists(fileName)) throw EGrabberError("no picture was downloaded");
  const std::string data = sleevo::ReadWholeFile(fileName);
  // An empty file decodes no header but raises nothing in a picture object; it is no picture.
  if (data.empty()) throw EGrabberError("the downloaded picture is empty");
  JpegCheck check;
  if (!JpegDecodes(check, reinterpret_cast<const unsigned char*>(data.data()), data.size()))
    throw EGrabberError("the downloaded file is not a JPEG picture");
}

TCustomAudioCoverGrabber::TCustomAudioCoverGrabber(std::string siteName) : siteName_(std::move(siteName)) {}

TCustomAudioCoverGrabber::~TCustomAudioCoverGrabber() = default;

int TCustomAudioCoverGrabber::SetCoversList() {
  // Diagnostics go to the log: a grabber never shows a message box.
  AddLog(ClassName() + ":SetCoversList not implemented");
  return -1;
}

void TCustomAudioCoverGrabber::DownloadPicture(const std::string&, const std::string&) {}

int TCustomAudioCoverGrabber::GetFrontCover(const std::string& artist, const std::string& album) {
  return GetCover(artist, album, 1);
}

TListaOkladek TCustomAudioCoverGrabber::GetCoversList(const std::string&, const std::string&) {
  AddLog(ClassName() + ":GetCoversList(artist, album) not implemented");
  return {};
}

int TCustomAudioCoverGrabber::GetCover(const std::string& artistIn, const std::string& albumIn, int kind) {
  const std::string artist = Trim(artistIn);
  const std::string album = Trim(albumIn);
  if (artist.empty() || album.empty()) return kNoTags;

  // One run sees one pair of paths, whatever the settings dialog does meanwhile.
  runTempPath_ = TempPath();
  runCoversPath_ = CoversPath();
  running_ = true;
  struct RunEnd {
    bool& running;
    ~RunEnd() { running = false; }
  } runEnd{running_};

  logLines_ = 0;
  logDropped_ = 0;
  int result = kNotFound;
  if (kind == 1 || kind == 2) result = Grab(artist, album, kind);
  if (logDropped_ > 0) Notice("(" + std::to_string(logDropped_) + " more log lines of this search left out)");
  Notice("     Finish");
  Fire(OnFinished);
  return result;
}

int TCustomAudioCoverGrabber::Grab(const std::string& artist, const std::string& album, int kind) {
  // A name the file system cannot hold would fail at every site alike; no site is asked for it.
  const std::string name = sleevo::CoverSideFile(runCoversPath_, artist, album, sleevo::CoverSideName(kind));
  if (!sleevo::CoverPathFits(name)) {
    AddLog("cover name too long for the file system: " + name);
    return kCorrupted;
  }
  bool listed = false;
  try {
    listed = !GetCoversList(artist, album).empty();
  } catch (...) {
    // A search that failed must not count as done: the next call for this album asks again
    // instead of taking an empty list for "not on this site".
    ClearSearch();
    throw;
  }
  if (!listed) return kNotFound;
  SetArtist(artist);
  SetAlbum(album);
  sleevo::ForceDirectories(sleevo::CoverFolder(runCoversPath_, artist));
  TOkladka cover;
  if (!MatchCover(cover, album)) return kNotFound;

  const std::string target = sleevo::CoverSideFile(runCoversPath_, artist, album, sleevo::CoverSideName(kind));
  // The picture is fetched beside its name and takes it only once it proved to be a JPEG, so a
  // failed download never leaves a broken file, nor removes a good one, under a cover name.
  const std::string part = sleevo::CoverFolder(runCoversPath_, artist) + sleevo::PathDelim + ScratchPictureName();
  try {
    sleevo::RemoveFile(part);
    Fire(kind == 1 ? OnDownloadingFront : OnDownloadingBack);
    DownloadPicture(kind == 1 ? cover.FrontURL : cover.BackURL, part);
    CheckJpegFile(part);
    std::string why;
    if (!sleevo::ReplaceFileWith(part, target, &why)) throw sleevo::EInOutError(why);
    return kSaved;
  } catch (const EHttpCancelled&) {
    sleevo::RemoveFile(part);
    throw;  // shutting down: not a failure of this site
  } catch (...) {
    AddLog("corrupted file!");
    sleevo::RemoveFile(part);
    return kCorrupted;
  }
}

void TCustomAudioCoverGrabber::ClearSearch() {
  std::lock_guard<std::mutex> lock(mutex_);
  artist_.clear();
  album_.clear();
}

std::string TCustomAudioCoverGrabber::Artist() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return artist_;
}

std::string TCustomAudioCoverGrabber::Album() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return album_;
}

void TCustomAudioCoverGrabber::SetTempPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  tempPath_ = path;
}

std::string TCustomAudioCoverGrabber::TempPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tempPath_;
}

void TCustomAudioCoverGrabber::SetCoversPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  coversPath_ = path;
}

std::string TCustomAudioCoverGrabber::CoversPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return coversPath_;
}

std::string TCustomAudioCoverGrabber::ScratchFile(const std::string& name) const {
  const std::string dir = running_ ? runTempPath_ : TempPath();
  if (dir.empty() || dir.back() == sleevo::PathDelim) return dir + name;
  return dir + sleevo::PathDelim + name;
}

void TCustomAudioCoverGrabber::AddLog(const std::string& text) {
  if (!Log) return;
  if (logLines_ >= kMaxLogLines) {
    ++logDropped_;
    return;
  }
  ++logLines_;
  Notice(text);
}

void TCustomAudioCoverGrabber::Notice(const std::string& text) {
  if (!Log) return;
  if (text.size() <= kMaxLogLineLength)
    Log(text);
  else
    Log(text.substr(0, kMaxLogLineLength) + "...");
}

namespace {

// What a cover costs the list: its texts, their copies in a site's own index, and the bookkeeping.
size_t CoverCost(const TOkladka& c) {
  return sizeof(TOkladka) + 128 + 2 * c.Title.size() + c.FrontURL.size() + c.BackURL.size() + c.CDURL.size();
}

}  // namespace

bool TCustomAudioCoverGrabber::AddCover(TOkladka cover) {
  if (!ChargeCoverText(CoverCost(cover))) return false;
  Covers.push_back(std::move(cover));
  return true;
}

bool TCustomAudioCoverGrabber::ChargeCoverText(size_t bytes) {
  if (!coverListFull_ && bytes <= kMaxCoverListBytes - coverListBytes_) {
    coverListBytes_ += bytes;
    return true;
  }
  if (!coverListFull_)
    Notice("covers list full at " + std::to_string(Covers.size()) + " covers: the rest of the results is not read");
  coverListFull_ = true;
  return false;
}

void TCustomAudioCoverGrabber::ClearCovers() {
  Covers.clear();
  coverListBytes_ = 0;
  coverListFull_ = false;
}

void TCustomAudioCoverGrabber::SetArtist(const std::string& value) {
  const std::string safe = ReplaceChar(ReplaceChar(value, '/', '-'), '\\', '-');
  std::lock_guard<std::mutex> lock(mutex_);
  artist_ = safe;
}

void TCustomAudioCoverGrabber::SetAlbum(const std::string& value) {
  const std::string safe = ReplaceChar(ReplaceChar(value, '/', '-'), '\\', '-');
  std::lock_guard<std::mutex> lock(mutex_);
  album_ = safe;
}

bool TCustomAudioCoverGrabber::SameSearch(const std::string& artist, const std::string& album) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (artist_ == artist && album_ == album) return true;
    artist_ = artist;
    album_ = album;
  }
  ClearCovers();
  return false;
}

void TCustomAudioCoverGrabber::Fire(const TNotifyEvent& event) {
  if (event) event(*this);
}

bool TCustomAudioCoverGrabber::MatchCover(TOkladka& cover, const std::string& album) {
  if (Covers.empty()) return false;
  const std::string wanted = UpperAscii(album);
  std::vector<const TOkladka*> found;
  for (const TOkladka& c : Covers)
    if (UpperAscii(c.Title).find(wanted) != std::string::npos) found.push_back(&c);
  if (found.empty()) return false;
  if (found.size() > 1) {
    const std::string key = UpperAscii(Artist()) + " - " + wanted;
    for (const TOkladka* c : found)
      if (UpperAscii(c->Title) == key) {
        cover = *c;
        return true;
      }
  }
  cover = *found.front();
  return true;
}

void TCustomAudioCoverGrabber::DownloadToFile(const std::string& url, const std::string& fileName,
                                              const std::string& method) {
  HTTP.SetRequestMethod(method);
  HTTP.ExecuteURL(url);
  WriteResponse(fileName);
}

void TCustomAudioCoverGrabber::WriteResponse(const std::string& fileName) {
  // Straight into fileName: GetCover passes a scratch name that only takes the cover's name once
  // the picture proved good, so nothing is gained by writing aside first.
  TFileWriter out(fileName);
  out.Append(HTTP.Stream());
  out.Close();
}

std::string TCustomAudioCoverGrabber::SavePage(const std::string& raw, const std::string& flowed, bool asLines) {
  {
    TFileWriter out(raw);
    if (asLines) {
      for (TLineCursor lines = HTTP.Lines(); !lines.Eof();) {
        out.Append(lines.Next());
        out.Append("\r\n");
      }
    } else {
      out.Append(HTTP.Stream());
    }
    out.Close();
  }
  // ReflowHtml(raw, flowed) without reading raw back: the re-flow drops CRs and ends lines at LF
  // and Ctrl-Z just as the line split does, so the body gives the same text as its lines would,
  // and a page of bare line feeds is not held a second time at twice its size.
  std::string text = ReflowHtmlText(HTTP.Stream());
  TFileWriter out(flowed);
  out.Append(text);
  out.Close();
  return text;
}

void TCustomAudioCoverGrabber::FetchPage(const std::string& url, const std::string& method) {
  HTTP.SetRequestMethod(method);
  Fire(OnSearching);
  HTTP.ExecuteURL(EscapePercents(url));
  SavePage(ScratchFile("1.html"), ScratchFile("2.html"), true);
  AddLog("grabbing finish");
  AddLog("preparing finish");
  PageCount = SetCoversList();
  Fire(OnPageLoaded);
}
