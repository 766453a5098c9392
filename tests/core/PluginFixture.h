// A player folder in a temporary directory with the plug-in's files, and the fake host.
#pragma once

#include <memory>
#include <string>

#include "common/TestUtil.h"
#include "core/FakeHost.h"
#include "core/gen_sleevo.h"
#include "platform/Picture.h"
#include "platform/headless/Headless.h"
#include "support/sysutils.h"

namespace sleevo::testing {

// A small picture: left half red, right half blue.
inline TBitmap TwoColourPicture(int width, int height) {
  TBitmap b;
  b.Width = width;
  b.Height = height;
  b.Pixels.resize(static_cast<size_t>(width) * height);
  // Pixels are stored as 0xRRGGBB. Columns below width/2 are red, so a width of 40 gives 20 red
  // columns and 20 blue ones.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.Pixels[static_cast<size_t>(y) * width + x] = x < width / 2 ? 0xFF0000 : 0x0000FF;
  return b;
}

class PlayerFolder {
public:
  // Dir is declared before host, so the folder already exists when host is built from its path.
  PlayerFolder() : host(dir.path()) {
    ForceDirectories(SleevoDir());
    headless::Reset();
  }
  // PluginQuit is called only after an Init that has no matching Quit. Headless state is reset
  // again so that the next test starts from nothing.
  ~PlayerFolder() {
    if (started) PluginQuit();
    headless::Reset();
  }
  std::string SleevoDir() const { return dir.file("plugins") + PathDelim + "sleevo"; }
  std::string SleevoFile(const std::string& name) const { return SleevoDir() + PathDelim + name; }
  void WriteIni(const std::string& text) const { WriteFileAtomic(SleevoFile("cover.ini"), text); }
  std::string Ini() const { return ReadFile(SleevoFile("cover.ini")); }
  void WriteDefaultPicture() const { SaveJpegFile(TwoColourPicture(40, 30), SleevoFile("audioCover.jpg"), 90); }
  void Init() {
    // Started is set before PluginInit, so the destructor still calls PluginQuit if PluginInit
    // throws.
    started = true;
    PluginInit(host, TFakeHost::kWindow);
  }
  void Quit() {
    // Started is cleared first, so a PluginQuit that throws is not called a second time by the
    // destructor.
    started = false;
    PluginQuit();
  }

  TempDir dir;
  TFakeHost host;
  bool started = false;
};

}  // namespace sleevo::testing
