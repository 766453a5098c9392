// The headless backend's record of what the program asked of the platform, and the answers a
// test scripts in place of a user. Natively built code only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sleevo {
class TForm;
}

namespace sleevo::headless {

struct TMessageBoxCall {
  std::string Text;
  std::string Caption;
  unsigned Flags = 0;
  void* Owner = nullptr;
};

struct TRecord {
  std::vector<TMessageBoxCall> MessageBoxes;
  std::vector<std::string> ShellOpens;
  std::vector<std::string> FolderDialogs;   // their titles
  std::vector<std::string> ModalForms;      // names of the forms shown modally, in order
  int PictureDialogs = 0;
};

TRecord& Record();

// Stands in for the user while a form is shown modally: may change controls and click buttons;
// its result ends the dialog when no button did. Without a script a modal form ends cancelled.
extern std::function<int(TForm&)> ModalScript;
// Answers of the folder and picture dialogs; an empty answer means the user cancelled.
extern std::string FolderAnswer;
extern std::string PictureAnswer;
extern int ScreenWidth;
extern int ScreenHeight;

// Calls from other threads that waited for the GUI thread (Synchronize, messages sent).
int RoundTrips();

// Forgets the record and the scripted answers.
void Reset();

}  // namespace sleevo::headless
