// sleevo lookup TRACK [--covers DIR] [--blacklist FILE] [--side front|back] [--no-tag] [--no-folder]
//   [--download] [--sites NAME,...] [--temp DIR] [--json]: the plug-in's own cover lookup, run headless in a
// stand-in player that plays TRACK, as the watcher's first tick (or the Front/Back command) runs it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "core/FakeHost.h"
#include "core/gen_sleevo.h"
#include "grabbers/Sites.h"
#include "lookup/CoverLookup.h"
#include "platform/Application.h"
#include "support/sysutils.h"
#include "ui/Config.h"
#include "ui/DownloadThread.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace sleevo {
namespace {

using nlohmann::json;

// An empty side means the watcher's tick runs instead of the Front or Back command.
struct LookupOptions {
  std::string track, covers, blacklist, side, temp;
  bool noTag = false, noFolder = false, download = false, asJson = false;
  std::vector<std::string> sites;  // ticked sites by short name; empty: all
};

// A player folder of its own for the run, removed afterwards.
class ScratchPlayer {
public:
  // mkdtemp rewrites the XXXXXX in the template in place, so templ ends up holding the created
  // folder's name. The plugins/sleevo folder inside it is then created, because cover.ini and
  // blacklist.txt are written there.
  ScratchPlayer() {
    std::string templ = SystemTempDir() + "sleevo-lookup-XXXXXX";
    if (!mkdtemp(templ.data())) throw EInOutError("Cannot create a folder in " + SystemTempDir() + ". " + LastSystemError());
    dir = templ;
    ForceDirectories(SleevoFile(""));
  }
  // Removes only the two files it knows, then the folders from the innermost out. rmdir does not
  // remove a non-empty folder, so any other file the run leaves behind keeps its folders in place.
  ~ScratchPlayer() {
    for (const char* f : {"cover.ini", "blacklist.txt"}) RemoveFile(SleevoFile(f));
    rmdir(SleevoFile("").c_str());
    rmdir((dir + "/plugins").c_str());
    rmdir(dir.c_str());
  }
  // SleevoFile("") gives the sleevo folder itself, with a trailing slash.
  std::string SleevoFile(const std::string& name) const { return dir + "/plugins/sleevo/" + name; }
  std::string dir;
};

// The 1/0 form the settings file uses for switches.
std::string Bool(bool b) { return b ? "1" : "0"; }

json NullOr(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

// Paths and tags are bytes that need not be UTF-8: what is no UTF-8 shows as U+FFFD.
std::string Dump(const json& j, int indent = -1) { return j.dump(indent, ' ', false, json::error_handler_t::replace); }

// Shown as the footer of the lookup command's help.
constexpr const char* kExitStatusHelp =
    "Exit status: 0 when the lookup ran; 1 when the track is missing; 2 when the picture shown could not be "
    "decoded or the download ended in an error (the report is printed all the same).";

// Order matters: write the settings, start the plug-in, act, wait, read the form, quit, then
// print. The report is read from the plug-in's globals and its cover window before PluginQuit.
void RunLookup(const LookupOptions& o) {
  if (!FileExists(o.track)) {
    std::fprintf(stderr, "sleevo: no such track: %s\n", o.track.c_str());
    throw CommandExit{1};
  }
  const std::string track = ExpandFileName(o.track);
  ScratchPlayer player;
  // Lines end in CRLF. --download turns the net search on; --no-tag and --no-folder turn the tag
  // and folder.jpg sources off.
  std::string ini = "[General]\r\nActive=1\r\nGetFromNet=" + Bool(o.download) + "\r\nLoadFromTag=" + Bool(!o.noTag) +
                    "\r\nLoadFolderJpg=" + Bool(!o.noFolder) + "\r\n";
  if (!o.covers.empty()) ini += "CoversDir=" + ExpandFileName(o.covers) + "\r\n";
  // Written only when --sites is given. Every registered site gets a line keyed by its SiteName(),
  // set to 1 if its short name was listed. Example: three registered sites with --sites a,b give
  // two "=1" lines and one "=0".
  if (!o.sites.empty()) {
    ini += "\r\n[grabbers]\r\n";
    for (const TSiteEntry& site : RegisteredSites()) {
      const bool ticked = std::find(o.sites.begin(), o.sites.end(), site.Name) != o.sites.end();
      ini += site.Create()->SiteName() + "=" + Bool(ticked) + "\r\n";
    }
  }
  // Written before PluginInit, so the plug-in starts with these settings.
  WriteFileAtomic(player.SleevoFile("cover.ini"), ini);
  // Copied in only when the given file exists; after the run it is still written back to that
  // path.
  if (!o.blacklist.empty() && FileExists(o.blacklist))
    WriteFileAtomic(player.SleevoFile("blacklist.txt"), ReadWholeFile(o.blacklist));

  TFakeHost host(player.dir);
  host.Play(track);
  std::string lastError;
  json download = nullptr;
  PluginInit(host, TFakeHost::kWindow);
  // Keeps only the last error message and also adds it to the cover window's log when that window
  // exists. Any message here turns the picture entry into an error.
  Application::OnError = [&lastError](const std::string& message, bool) {
    lastError = message;
    if (formCover) formCover->log.Add(message);
  };
  // Records the download's result; it captures the local download by reference.
  OnDownloadEnded = [&download](const TDownloadThread&, const char* result) {
    download = {{"started", true}, {"result", result}};
  };
  // Set after PluginInit and saved, so the lookup's temporary folder and the general one both
  // point at --temp.
  if (!o.temp.empty()) {
    TempDir = IncludeTrailingDelimiter(ExpandFileName(o.temp));
    LookupTempDir = TempDir;
    SaveSettings();
  }

  bool started = false;
  // No side runs one watcher tick. Otherwise CurrentFile is set to the track and the form's y1
  // (back) or Przd1 (front) button is clicked.
  if (o.side.empty()) {
    WatchTimer->Tick();
  } else {
    CurrentFile = track;
    (o.side == "back" ? formCover->y1 : formCover->Przd1).Click();
  }
  // A download thread exists only if the tick or click started one.
  started = DownloadThread != nullptr;
  if (started) {
    // Waits while events are handled until the thread is gone. If the end callback never ran, the
    // download counts as ended in error.
    Application::WaitWhileHandling([] { return DownloadThread == nullptr; });
    if (download.is_null()) download = {{"started", true}, {"result", "error"}};
    download["status"] = formCover->lCoverPath.Caption();
  }
  // Waits for the picture before the form's captions and sizes are read.
  formCover->WaitForPicture();

  json out;
  out["status"] = formCover->lCoverPath.Caption();
  out["panel"] = formCover->StatusPanel.Caption();
  out["shown"] = NullOr(formCover->ShownCoverFile());
  // The picture is null when nothing is shown, an error object when an error was reported, and the
  // picture's width and height otherwise.
  if (formCover->ShownCoverFile().empty()) out["picture"] = nullptr;
  else if (!lastError.empty()) out["picture"] = {{"error", lastError}};
  else out["picture"] = {{"width", formCover->iCover.PictureWidth()}, {"height", formCover->iCover.PictureHeight()}};
  out["source"] = CoverSource;
  out["foundLocally"] = CoverFoundLocally;
  out["artist"] = TrackArtist;
  out["album"] = TrackAlbum;
  out["kind"] = TagKind;
  out["download"] = download;

  // Cleared before quitting because the callback refers to the local download.
  OnDownloadEnded = nullptr;
  PluginQuit();
  // Copied back only after PluginQuit, so whatever the plug-in saved to its blacklist.txt is
  // included.
  if (!o.blacklist.empty() && FileExists(player.SleevoFile("blacklist.txt")))
    WriteFileAtomic(o.blacklist, ReadWholeFile(player.SleevoFile("blacklist.txt")));

  if (o.asJson) {
    std::printf("%s\n", Dump(out, 2).c_str());
  } else {
    // Null prints as "(none)", a string as its text, and anything else as compact JSON.
    auto text = [](const json& j) { return j.is_null() ? std::string("(none)") : j.is_string() ? j.get<std::string>() : Dump(j); };
    std::printf("artist: %s\nalbum: %s\nkind: %d\nstatus: %s\npanel: %s\nshown: %s\npicture: %s\nsource: %d\n"
                "found locally: %s\ndownload: %s\n",
                TrackArtist.c_str(), TrackAlbum.c_str(), out["kind"].get<int>(), text(out["status"]).c_str(),
                text(out["panel"]).c_str(), text(out["shown"]).c_str(), text(out["picture"]).c_str(),
                out["source"].get<int>(), out["foundLocally"].get<bool>() ? "yes" : "no", text(download).c_str());
  }
  std::fflush(stdout);
  // Exit status 2 when the picture failed to decode or the download's result is "error"; the
  // report is already printed by then.
  const bool failed = out["picture"].contains("error") || (download.is_object() && download["result"] == "error");
  throw CommandExit{failed ? 2 : 0};
}

CommandRegistrar reg([](CLI::App& app) {
  auto o = std::make_shared<LookupOptions>();
  auto* cmd = app.add_subcommand("lookup", "Find the cover the plug-in shows for a track");
  cmd->add_option("track", o->track, "The track that plays")->required();
  cmd->add_option("--covers", o->covers, "Covers folder (default: the plug-in's)");
  cmd->add_option("--blacklist", o->blacklist, "blacklist.txt to load before and save after");
  cmd->add_option("--side", o->side, "Run the Front or Back command instead of the watcher")
      ->check(CLI::IsMember({"front", "back"}));
  cmd->add_flag("--no-tag", o->noTag, "Untick \"Load cover from tag\"");
  cmd->add_flag("--no-folder", o->noFolder, "Untick \"Search for 'folder.jpg'\"");
  cmd->add_flag("--download", o->download, "Tick \"Search for missing covers on:\" and wait for the download");
  // Short names of the registered sites; --sites splits its value on commas and accepts only
  // these.
  std::vector<std::string> names;
  for (const TSiteEntry& site : RegisteredSites()) names.push_back(site.Name);
  cmd->add_option("--sites", o->sites, "Tick only these cover sites (names as 'sleevo sites' lists them; default: all)")
      ->delimiter(',')
      ->check(CLI::IsMember(names));
  cmd->add_option("--temp", o->temp, "Temporary folder (where cover_from_tag.jpg goes)");
  cmd->add_flag("--json", o->asJson, "Print one JSON object");
  cmd->footer(kExitStatusHelp);
  cmd->callback([o] { RunLookup(*o); });
});

}  // namespace
}  // namespace sleevo
