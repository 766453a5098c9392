// Platform services: timers, message boxes, the picture and folder dialogs, the shell's "open"
// and the screen size. The headless backend records what was asked and answers what a test set.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace sleevo {

class TTimerPeer {
public:
  virtual ~TTimerPeer() = default;
  virtual void Update() = 0;
};

class TTimer {
public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  std::function<void()> OnTimer;
  // One tick, as the system delivers it.
  void Tick();

private:
  unsigned FInterval = 1000;
  bool FEnabled = true;
  std::unique_ptr<TTimerPeer> FPeer;
};

// Flags of MessageBox, the system's values.
inline constexpr unsigned MB_OK_ = 0x0;
inline constexpr unsigned MB_ICONERROR_ = 0x10;
inline constexpr unsigned MB_ICONWARNING_ = 0x30;
inline constexpr unsigned MB_ICONINFORMATION_ = 0x40;
inline constexpr int IDOK_ = 1;

// owner: the window the box belongs to (the system's handle), or null for the active window.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags, void* owner = nullptr);
// The system folder dialog; true and folder set when the user chose one.
bool SelectDirectory(const std::string& title, std::string& folder);
// The shell's "open" verb with no parameters; false when the shell refused.
bool ShellOpen(const std::string& target);

class TOpenPictureDialog {
public:
  std::string Filter;
  std::string FileName;
  // True and FileName set when the user chose a file.
  bool Execute();
};

int ScreenWidth();
int ScreenHeight();

}  // namespace sleevo
