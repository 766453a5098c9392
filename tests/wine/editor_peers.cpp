// The cover editor's real windows under Wine: opened from the cover window's Edit command on a
// generated cover, a crop drawn with mouse messages on the left view, the spin arrows, typing, the
// brightness bar, a turn and Save; then the file on disk and what the cover window shows. A Save
// over a read-only file shows the error box and leaves the file and the editor as they were.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/Application.h"
#include "platform/Picture.h"
#include "support/sysutils.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"
#include "ui/frmEdit.h"

#include "WineChecks.h"

using namespace sleevo;

namespace {

using winechecks::Check;
using winechecks::H;
using winechecks::Text;

void Pump() {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start <= 300) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

bool Like(uint32_t a, uint32_t b) {
  for (int s : {0, 8, 16})
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 60) return false;
  return true;
}

uint32_t FromColorRef(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

uint32_t ScreenPixel(const TControl& c, int x, int y) {
  HDC dc = GetDC(H(c));
  const COLORREF p = GetPixel(dc, x, y);
  ReleaseDC(H(c), dc);
  return FromColorRef(p);
}

// Red top left, green top right, blue bottom left, white bottom right.
TBitmap Quarters(int w, int h) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixels.push_back(y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
  return b;
}

std::string crop(const TFormEdit& e) {
  return std::to_string(e.seLeft.Value()) + "," + std::to_string(e.seTop.Value()) + "," +
         std::to_string(e.seRight.Value()) + "," + std::to_string(e.seBottom.Value());
}

// The message box's text, taken and answered from inside its own loop.
std::string boxText;
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowA("#32770", "Cover editor");
  if (!box) return;
  char buf[1024] = {};
  GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);
  boxText = buf;
  KillTimer(nullptr, id);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

void Editor() {
  TformCover window;
  formCover = &window;
  TFormEdit editor;
  FormEdit = &editor;
  const std::string path = SystemTempDir() + "editor_peers_cover.jpg";
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  SaveJpegFile(Quarters(600, 400), path, 95);
  window.SetBounds(20, 20, 327, 454);
  window.Show();
  window.ShowPicture(path);

  window.Edytuj1.Click();
  Pump();
  Check(IsWindowVisible(H(editor)), "Edit opens the editor");
  Check(Text(H(editor)) == "Cover editor", "its caption");
  RECT r;
  GetClientRect(H(editor), &r);
  Check(r.right == 756 && r.bottom == 528, "client area 756 x 528");
  const LONG_PTR ex = GetWindowLongPtrA(H(editor), GWL_EXSTYLE);
  Check((ex & WS_EX_TOPMOST) && (ex & WS_EX_TOOLWINDOW), "a tool window that stays on top");
  Check(Text(H(editor.seRight)) == "600" && Text(H(editor.seBottom)) == "400", "the spin edits show the picture's size");
  Check(Text(H(editor.lOryginalSize)) == "600 x 400", "the size text");

  // The drag: 600 / 360 picture pixels per view pixel.
  HWND view = H(editor.ri1);
  SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 40));
  Check(GetCapture() == view, "the view holds the mouse while the button is down");
  SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 500));
  Check(crop(editor) == "100,67,600,400", "past the edges the values stop at the picture: " + crop(editor));
  SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(240, 200));
  SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(240, 200));
  Check(GetCapture() != view, "released");
  Check(crop(editor) == "100,67,400,333", "the drag set the crop: " + crop(editor));
  Check(Text(H(editor.seRight)) == "400" && Text(H(editor.lModifiedSize)) == "300 x 266", "the edits and the size follow");
  SendMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));
  Check(crop(editor) == "100,67,400,333", "moving without the button changes nothing");

  // The arrows of seLeft: the up-down beside the edit.
  HWND arrows = nullptr;
  RECT er;
  GetWindowRect(H(editor.seLeft), &er);
  for (HWND c = GetWindow(H(editor.GroupBox1), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[64] = {};
    GetClassNameA(c, cls, sizeof cls);
    RECT cr;
    GetWindowRect(c, &cr);
    if (lstrcmpiA(cls, UPDOWN_CLASSA) == 0 && cr.left == er.right && cr.top == er.top) arrows = c;
  }
  Check(arrows != nullptr, "the arrows are an up-down control beside the edit");
  RECT ar;
  GetClientRect(arrows, &ar);
  SendMessageA(arrows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ar.right / 2, 2));
  SendMessageA(arrows, WM_LBUTTONUP, 0, MAKELPARAM(ar.right / 2, 2));
  Check(editor.seLeft.Value() == 110 && Text(H(editor.seLeft)) == "110", "the up arrow adds 10");
  SendMessageA(arrows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ar.right / 2, ar.bottom - 2));
  SendMessageA(arrows, WM_LBUTTONUP, 0, MAKELPARAM(ar.right / 2, ar.bottom - 2));
  Check(editor.seLeft.Value() == 100, "the down arrow takes 10 off");

  // Typing.
  SetWindowTextA(H(editor.seRight), "350");
  Check(editor.seRight.Value() == 350 && Text(H(editor.lModifiedSize)) == "250 x 266", "a typed number crops");
  SetWindowTextA(H(editor.seRight), "9999");
  Check(editor.seRight.Value() == 600 && Text(H(editor.seRight)) == "600", "a typed number above the maximum stops there");
  SetWindowTextA(H(editor.seRight), "400");

  // The brightness bar: a negative range, no tick marks, the user's moves reach the control.
  HWND bar = H(editor.tbBrightness);
  Check(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0) == -255 && SendMessageA(bar, TBM_GETRANGEMAX, 0, 0) == 255,
        "brightness runs from -255 to 255");
  Check((GetWindowLongPtrA(bar, GWL_STYLE) & TBS_NOTICKS) != 0, "without tick marks");
  SendMessageA(bar, TBM_SETPOS, TRUE, -100);
  SendMessageA(GetParent(bar), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
  Check(editor.tbBrightness.Position() == -100 && Text(H(editor.lBrightness)) == "-100", "a negative position");
  editor.tbBrightness.SetPosition(0);
  Check(SendMessageA(bar, TBM_GETPOS, 0, 0) == 0, "the program's position reaches the bar");

  // One clockwise turn, by a click on its button.
  SendMessageA(H(editor.SpeedButton2), BM_CLICK, 0, 0);
  Check(editor.AngleDeg == 270 && Text(H(editor.lAngle)) == "90%", "one clockwise click");
  UpdateWindow(H(editor));
  Pump();
  // The right view fills with the turned cut: its top left comes from the cut's bottom left.
  Check(Like(ScreenPixel(editor.bmImage, 5, 5), kBlue), "the right view shows the turned cut");
  Check(Like(ScreenPixel(editor.ri1, 5, 5), kRed), "the left view shows the picture from its top left corner");

  // Save writes under a short scratch name beside the cover; the shared temporary folder may
  // hold others' files of that pattern.
  auto ScratchFiles = [&] {
    int n = 0;
    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileA((ExtractFileDir(path) + "\\~*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return n;
    do ++n;
    while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
  };
  const int scratchBefore = ScratchFiles();
  // Save over a read-only cover: the error box, the file and the editor stay as they were.
  const std::string before = ReadWholeFile(path);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  SetTimer(nullptr, 0, 100, AnswerBox);
  SendMessageA(H(editor.Button2), BM_CLICK, 0, 0);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  Check(boxText.find(path) != std::string::npos, "the error box names the file: " + boxText);
  Check(ReadWholeFile(path) == before && IsWindowVisible(H(editor)) && editor.AngleDeg == 270,
        "the read-only cover is untouched and the editor keeps its state");

  SendMessageA(H(editor.Button2), BM_CLICK, 0, 0);
  Pump();
  Check(!IsWindowVisible(H(editor)), "Save closes the editor");
  TBitmap saved;
  try {
    saved = LoadJpegFile(path);
  } catch (const std::exception& e) {
    Check(false, e.what());
  }
  Check(saved.Width == 266 && saved.Height == 300, "the file holds the cut turned: " + std::to_string(saved.Width) +
                                                       " x " + std::to_string(saved.Height));
  if (saved.Width == 266 && saved.Height == 300) {
    Check(Like(saved.At(10, 10), kBlue) && Like(saved.At(255, 10), kRed) && Like(saved.At(10, 290), kWhite) &&
              Like(saved.At(255, 290), kGreen),
          "turned clockwise: blue, red / white, green");
  }
  Check(window.iCover.PictureWidth() == 266 && window.iCover.PictureHeight() == 300, "the cover window loaded the file again");
  UpdateWindow(H(window));
  Pump();
  // Fitted to 327 x 454: 327 x 369, from y 42.
  Check(Like(ScreenPixel(window.iCover, 30, 62), kBlue) && Like(ScreenPixel(window.iCover, 300, 62), kRed),
        "the cover window shows the edited cover");
  Check(ScratchFiles() == scratchBefore, "nothing left beside the cover");
  RemoveFile(path);
  FormEdit = nullptr;
  formCover = nullptr;
}

}  // namespace

int main() {
  Application::SetGuiThread();
  Application::OnError = [](const std::string& message, bool) { std::printf("error: %s\n", message.c_str()); };
  Editor();
  Application::Finish();
  std::printf(winechecks::failures == 0 ? "all checks passed\n" : "%d checks failed\n", winechecks::failures);
  return winechecks::failures == 0 ? 0 : 1;
}
