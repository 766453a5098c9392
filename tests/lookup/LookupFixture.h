// The plug-in running headless in the fake host, with tracks built in code, a covers folder and
// the loopback cover-site server as its proxy.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/PluginFixture.h"
#include "grabbers/FixtureServer.h"
#include "grabbers/MakeJpeg.h"
#include "lookup/CoverLookup.h"
#include "platform/Application.h"
#include "tags/TagBytes.h"
#include "ui/Config.h"
#include "ui/DownloadThread.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace sleevo::testing {

inline constexpr const char* kAudioSite = "caratulas-audio.example";

// An MP3 with an ID3v2.3 tag holding the texts given (none when empty) and, when given, a
// picture of the given type.
inline std::string Mp3Track(const std::string& artist, const std::string& album, const std::string& picture = "",
                            int pictureType = 3) {
  using namespace tagbytes;
  std::string body;
  if (!artist.empty()) body += Frame23("TPE1", Text(0, artist));
  if (!album.empty()) body += Frame23("TALB", Text(0, album));
  if (!picture.empty())
    body += Frame23("APIC", std::string("\0image/jpeg\0", 12) + static_cast<char>(pictureType) + std::string(1, '\0') +
                                picture);
  return Tag(3, body) + MpegFrame();
}

using tagbytes::FlacTrack;

class PluginLookupTest : public ::testing::Test {
protected:
  // Starts the plug-in shown, with the given lines added to [General] and the sites that are
  // ticked (all when empty).
  void Start(const std::string& general = "", const std::string& grabbers = "") {
    player.WriteDefaultPicture();
    ForceDirectories(covers());
    ForceDirectories(temp());
    player.WriteIni("[General]\r\nActive=1\r\nCoversDir=" + covers() + "\r\n" + general + "\r\n[grabbers]\r\n" +
                    grabbers);
    player.Init();
    LookupTempDir = temp() + PathDelim;
    // The plug-in's own handler still runs; the test sees what reached it.
    Application::OnError = [this, plugin = Application::OnError](const std::string& message, bool userCommand) {
      errors.push_back(message);
      if (plugin) plugin(message, userCommand);
    };
  }
  // Only the audio site is asked.
  void StartWithAudioSite(const std::string& general = "GetFromNet=1") {
    server = std::make_unique<FixtureServer>();
    server->UseAsProxy();
    Start(general,
          "cover-archiv.example=0\r\ncaratulas-metal.example=0\r\nokladki.example=0\r\ncoverartarchive.org=0\r\nitunes.apple.com=0\r\ndeezer.com=0\r\n");
  }
  void TearDown() override {
    if (player.started) player.Quit();
    Application::OnError = nullptr;
  }

  std::string covers() const { return player.dir.file("covers"); }
  std::string temp() const { return player.dir.file("temp"); }
  std::string Track(const std::string& relative, const std::string& bytes) const {
    const std::string path = player.dir.file("music") + PathDelim + relative;
    ForceDirectories(ExtractFileDir(path));
    WriteFileAtomic(path, bytes);
    return path;
  }
  std::string CoverFile(const std::string& relative, const std::string& jpeg) const {
    const std::string path = covers() + PathDelim + relative;
    ForceDirectories(ExtractFileDir(path));
    WriteFileAtomic(path, jpeg);
    return path;
  }

  // The host plays path and the watcher ticks once; the picture it asked for is waited for,
  // unless handleNothingInPlay (waiting handles every other thread's messages too).
  void Play(const std::string& path) {
    player.host.Play(path);
    WatchTimer->Tick();
    if (!handleNothingInPlay) formCover->WaitForPicture();
  }
  void StopPlayback() {
    player.host.Stop();
    WatchTimer->Tick();
  }
  // Handles the download threads' messages until none runs (follow-up searches included).
  void FinishDownloads() {
    Application::WaitWhileHandling([] { return DownloadThread == nullptr; });
    ReapDownloadThreads();
    formCover->WaitForPicture();
  }
  // A route of the audio site: its result page for artist and album lists "Gold" and "Gold
  // Greatest Hits", with front pictures at /img/gold-f.jpg and /img/ggh-f.jpg.
  void AudioSearch(const std::string& artist, const std::string& album) {
    server->AddRoute({{"host", kAudioSite},
                      {"path", "/buscar.php"},
                      {"body", "s=" + artist + " " + album},
                      {"file", std::string(kAudioSite) + "/buscar-abba-gold.html"}});
  }

  std::string Status() const { return formCover->lCoverPath.Caption(); }
  std::string Panel() const { return formCover->StatusPanel.Caption(); }
  std::string Shown() const { return formCover->ShownCoverFile(); }
  int PictureWidth() const { return formCover->iCover.PictureWidth(); }

  // Set where a test needs the download thread held between Play and FinishDownloads.
  bool handleNothingInPlay = false;
  PlayerFolder player;
  std::unique_ptr<FixtureServer> server;
  std::vector<std::string> errors;
  const std::string red = MakeJpeg(31, 17);
  const std::string blue = MakeJpeg(23, 19);
  const std::string green = MakeJpeg(13, 11);
};

}  // namespace sleevo::testing
