// The settings dialog. Created once at start-up and kept until shut-down: its controls are the
// live settings, and it owns the INI store, the blacklist and the current track's tag values.
#pragma once

#include <string>

#include "lookup/Blacklist.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "support/JIniFile.h"

namespace sleevo {

class TConfigForm : public TForm {
public:
  TConfigForm();

  TGroupBox gbGeneral;
  TCheckBox cbActive;
  TCheckBox cbStatusBar;
  TCheckBox cbFront;
  TCheckBox cbFolderJpg;
  TCheckBox cbFromtag;
  TSpinEdit seInterval;
  TLinkLabel LinkLabel1;
  TGroupBox gbFolder;
  TLabel Label1;
  TDirectoryEdit eCoverPath;
  TGroupBox gbInternet;
  TCheckBox cbGetFromNet;
  TCheckListBox lcbGrabbers;
  TSpeedButton SpeedButton1;
  TSpeedButton SpeedButton2;
  TSpeedButton SpeedButton3;
  TGroupBox gbBlacklist;
  TStaticText StaticText1;
  TButton Button3;
  TLinkLabel LinkLabel2;
  TButton Button2;
  TButton Button1;
  TButton Button4;

  TJIniFile iniConfig;
  TBlacklist Blacklist;
  int WinampVersion = 0;

  void FormShow();
  void cbActiveClick();
  void cbStatusBarClick();
  void cbFrontClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void lcbGrabbersStateChange(int index);
  void Button3Click();
  void Button4Click();
  void LinkLabel1LinkClick();
  void LinkLabel2LinkClick();
};

// "C:\covers" on Windows; natively the folder "covers" in the user's home.
std::string DefaultCoversDir();

// Reorders Grabbers so that slot i holds the site shown at position i of the site list.
void SyncGrabbers();

inline constexpr const char* kProjectPage = "https://sleevo.example/";
inline constexpr const char* kMakerAddress = "sleevo@sleevo.example";

}  // namespace sleevo
