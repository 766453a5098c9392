#include "ui/frmEdit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "lookup/CoverLookup.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "support/FileLayer.h"
#include "support/sysutils.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace sleevo {

TFormEdit* FormEdit = nullptr;

namespace {

const int kView = 360;

TFont BoldFont() {
  TFont f;
  f.Bold = true;
  return f;
}

// Eight random hex digits for the names of the files Save creates.
std::string RandomPart() {
  static std::mt19937 rng{std::random_device{}()};
  char part[9];
  std::snprintf(part, sizeof part, "%08x", unsigned(rng()));
  return part;
}

// Creates a file beside near under prefix + a random part + suffix, new (never through a file or
// a link already there), writes data into it and makes it reach the disk. Returns its path.
std::string WriteNewFileBeside(const std::string& near, const std::string& prefix, const std::string& suffix,
                               std::string_view data) {
  const std::string dir = ExtractFileDir(near);
  const std::string folder = dir.empty() ? std::string() : IncludeTrailingDelimiter(dir);
  TFileLayer& layer = SystemFileLayer();
  std::string path, reason;
  std::unique_ptr<TFileHandle> file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    path = folder + prefix + RandomPart() + suffix;
    file = layer.CreateNew(path, reason);
  }
  if (!file) throw EInOutError("Cannot write \"" + near + "\": " + reason);
  try {
    file->WriteAt(0, data.data(), data.size());
    file->Sync();
    file.reset();
  } catch (const std::exception& e) {
    file.reset();
    RemoveFile(path);
    throw EInOutError("Cannot write \"" + near + "\": " + e.what());
  }
  return path;
}

}  // namespace

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

TFormEdit::TFormEdit()
    : TForm("FormEdit"),
      Label1(this, "Label1"),
      lOryginalSize(this, "lOryginalSize"),
      Label2(this, "Label2"),
      lModifiedSize(this, "lModifiedSize"),
      Panel1(this, "Panel1"),
      ri1(&Panel1, "ri1"),
      Panel2(this, "Panel2"),
      bmImage(&Panel2, "bmImage"),
      GroupBox1(this, "GroupBox1"),
      seTop(&GroupBox1, "seTop"),
      seLeft(&GroupBox1, "seLeft"),
      seRight(&GroupBox1, "seRight"),
      seBottom(&GroupBox1, "seBottom"),
      SpeedButton3(&GroupBox1, "SpeedButton3"),
      GroupBox2(this, "GroupBox2"),
      Label4(&GroupBox2, "Label4"),
      lAngle(&GroupBox2, "lAngle"),
      SpeedButton1(&GroupBox2, "SpeedButton1"),
      SpeedButton2(&GroupBox2, "SpeedButton2"),
      GroupBox3(this, "GroupBox3"),
      Label3(&GroupBox3, "Label3"),
      lQuality(&GroupBox3, "lQuality"),
      tbQuality(&GroupBox3, "tbQuality"),
      Label5(&GroupBox3, "Label5"),
      lBrightness(&GroupBox3, "lBrightness"),
      tbBrightness(&GroupBox3, "tbBrightness"),
      GroupBox4(this, "GroupBox4"),
      Button2(&GroupBox4, "Button2"),
      Button1(&GroupBox4, "Button1") {
  SetCaption("Cover editor");
  SetClientSize(756, 528);
  BorderStyle = TBorderStyle::bsToolWindow;
  StayOnTop = true;
  CenterOnScreen = true;

  Label1.SetCaption("Oryginal");
  Label1.SetFont(BoldFont());
  Label1.SetBounds(8, 4, 60, 13);
  lOryginalSize.SetFont(BoldFont());
  lOryginalSize.SetBounds(72, 4, 120, 13);
  Label2.SetCaption("Modified");
  Label2.SetFont(BoldFont());
  Label2.SetBounds(388, 4, 60, 13);
  lModifiedSize.SetFont(BoldFont());
  lModifiedSize.SetBounds(452, 4, 120, 13);

  Panel1.SetBounds(8, 20, kView + 4, kView + 4);
  ri1.SetBounds(2, 2, kView, kView);
  Panel2.SetBounds(388, 20, kView + 4, kView + 4);
  bmImage.SetBounds(2, 2, kView, kView);
  bmImage.Enlarge = true;
  ri1.OnMouseDown = [this](TMouseButton b, uint8_t s, int x, int y) { ri1MouseDown(b, s, x, y); };
  ri1.OnMouseMove = [this](uint8_t s, int x, int y) { ri1MouseMove(s, x, y); };
  ri1.OnMouseUp = [this](TMouseButton b, uint8_t s, int x, int y) { ri1MouseUp(b, s, x, y); };

  GroupBox1.SetCaption(" Step 1: Crop ");
  GroupBox1.SetBounds(8, 392, 196, 128);
  seTop.SetBounds(68, 20, 60, 22);
  seLeft.SetBounds(8, 50, 60, 22);
  SpeedButton3.SetBounds(86, 50, 23, 22);
  seRight.SetBounds(128, 50, 60, 22);
  seBottom.SetBounds(68, 80, 60, 22);
  for (TSpinEdit* se : {&seTop, &seLeft, &seRight, &seBottom}) {
    se->SetRange(0, 0, 10);
    se->OnChange = [this] { seTopChange(); };
  }
  SpeedButton3.Glyph = TSpeedButton::TGlyph::Reset;
  SpeedButton3.Hint = "Reset";
  SpeedButton3.OnClick = [this] { SpeedButton3Click(); };

  GroupBox2.SetCaption(" Step 2: Rotate ");
  GroupBox2.SetBounds(212, 392, 136, 128);
  Label4.SetCaption("Angle:");
  Label4.SetBounds(12, 24, 36, 13);
  lAngle.SetCaption("0%");
  lAngle.SetBounds(52, 24, 40, 13);
  SpeedButton1.SetBounds(16, 52, 44, 44);
  SpeedButton1.Glyph = TSpeedButton::TGlyph::TurnLeft;
  SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
  SpeedButton2.SetBounds(76, 52, 44, 44);
  SpeedButton2.Glyph = TSpeedButton::TGlyph::TurnRight;
  SpeedButton2.OnClick = [this] { SpeedButton2Click(); };

  GroupBox3.SetCaption(" Step 3: Set picture quality  ");
  GroupBox3.SetBounds(356, 392, 248, 128);
  Label3.SetCaption("JPEG quality:");
  Label3.SetBounds(10, 20, 70, 13);
  lQuality.SetCaption("60%");
  lQuality.SetBounds(84, 20, 40, 13);
  tbQuality.SetBounds(6, 36, 236, 28);
  tbQuality.SetRange(0, 9);
  tbQuality.SetPosition(5);
  tbQuality.OnChange = [this] { tbQualityChange(); };
  Label5.SetCaption("Brightness:");
  Label5.SetBounds(10, 70, 70, 13);
  lBrightness.SetCaption("0");
  lBrightness.SetBounds(84, 70, 40, 13);
  tbBrightness.SetBounds(6, 86, 236, 28);
  tbBrightness.TickMarks = false;
  tbBrightness.SetRange(-255, 255);
  tbBrightness.SetPosition(0);
  tbBrightness.OnChange = [this] { tbBrightnessChange(); };

  GroupBox4.SetCaption(" Step 4: Save or Abort");
  GroupBox4.SetBounds(612, 392, 136, 128);
  Button2.SetCaption("Save");
  Button2.SetBounds(20, 32, 96, 25);
  Button2.OnClick = [this] { Button2Click(); };
  Button1.SetCaption("Cancel");
  Button1.SetBounds(20, 72, 96, 25);
  Button1.OnClick = [this] { Button1Click(); };

  OnShow = [this] { FormShow(); };
  Realize();
}

void TFormEdit::Edit(const std::string& fileName) {
  EditFileName = fileName;
  if (!Visible()) {
    Show();
    return;
  }
  // Open already: the editor never keeps one picture's edit while the file holds another, as
  // the tag picture's file does once the next track plays.
  if (fileName != FLoadedFile || !StillLoaded(fileName)) LoadEditFile();
}

bool TFormEdit::StillLoaded(const std::string& fileName) const {
  if (FileSize(fileName) != static_cast<int64_t>(FLoadedBytes.size())) return false;
  try {
    return ReadWholeFile(fileName) == FLoadedBytes;
  } catch (const EInOutError&) {
    return false;
  }
}

void TFormEdit::FormShow() {
  if (!EditFileName.empty()) LoadEditFile();
}

void TFormEdit::LoadEditFile() {
  FLoadedFile.clear();
  FLoadedBytes.clear();
  FFromTag = false;
  std::string bytes, error;
  try {
    bytes = ReadWholeFile(EditFileName);
    ri1.LoadFromData(bytes, EditFileName);
  } catch (const std::exception& e) {
    error = e.what();
  }
  AngleDeg = 0;
  lAngle.SetCaption("0%");
  if (!error.empty()) {
    // The error stands where the picture would; nothing can be saved.
    ri1.Clear();
    ri1.SetCaption(error);
    bmImage.Clear();
    bmImage.SetAngle(0);
    FCrop = TRect();
    lOryginalSize.SetCaption("");
    lModifiedSize.SetCaption("");
    Button2.SetEnabled(false);
    return;
  }
  ri1.SetCaption("");
  FLoadedFile = EditFileName;
  FLoadedBytes = std::move(bytes);
  FFromTag = !LookupTempDir.empty() && FLoadedFile == LookupTempDir + kTagCoverFile;
  Button2.SetEnabled(true);
  const int w = ri1.Picture().Width, h = ri1.Picture().Height;
  // A picture that fits the view is shown at its own size: one view pixel is one picture pixel.
  if (w <= ri1.Bounds().Width && h <= ri1.Bounds().Height) ScaleFactor = 1.0;
  else if (w > h) ScaleFactor = static_cast<double>(w) / ri1.Bounds().Width;
  else ScaleFactor = static_cast<double>(h) / ri1.Bounds().Height;
  FSourceChanged = true;
  ResetCrop();
  lOryginalSize.SetCaption(SizeText(w, h));
}

void TFormEdit::ResetCrop() {
  const int w = ri1.Picture().Width, h = ri1.Picture().Height;
  CropBatch([&] {
    seLeft.SetValue(0);
    seLeft.SetMaxValue(w);
    seRight.SetMaxValue(w);
    seRight.SetValue(w);
    seTop.SetValue(0);
    seTop.SetMaxValue(h);
    seBottom.SetMaxValue(h);
    seBottom.SetValue(h);
    // Also when no value changed: a new picture of the old one's size must replace it.
    ApplyCrop();
  });
}

void TFormEdit::seTopChange() {
  // The spin edits keep their values within their limits already; above the maximum is not
  // reachable here.
  ApplyCrop();
}

void TFormEdit::ApplyCrop() {
  if (!ri1.HasPicture()) return;
  const int l = seLeft.Value(), t = seTop.Value(), r = seRight.Value(), b = seBottom.Value();
  if (l < r && t < b) {
    FPendingCrop = TRect{l, t, r - l, b - t};
    FCropPending = true;
  }
  if (FBatch == 0) FlushCrop();
}

void TFormEdit::FlushCrop() {
  if (FCropPending) {
    FCropPending = false;
    if (FSourceChanged || !(FPendingCrop == FCrop))
      CropTo(FPendingCrop.Left, FPendingCrop.Top, FPendingCrop.Width, FPendingCrop.Height);
  }
  if (bmImage.Angle() != AngleDeg) bmImage.SetAngle(AngleDeg);
  lModifiedSize.SetCaption(SizeText(FCrop.Width, FCrop.Height));
}

void TFormEdit::CropTo(int left, int top, int width, int height) {
  bmImage.CopyFrom(ri1.Picture(), left, top, width, height);
  FCrop = TRect{left, top, width, height};
  FSourceChanged = false;
}

int TFormEdit::ToPicture(int v) const {
  const double r = v * ScaleFactor;
  double f = std::floor(r);
  const double frac = r - f;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return static_cast<int>(std::clamp(f, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

void TFormEdit::ri1MouseDown(TMouseButton, uint8_t, int x, int y) {
  CropDragging = true;
  CropStart.X = x;
  CropStart.Y = y;
}

void TFormEdit::ri1MouseMove(uint8_t, int x, int y) {
  if (CropDragging && x > CropStart.X && y > CropStart.Y) SetCropFromDrag(x, y);
}

void TFormEdit::ri1MouseUp(TMouseButton, uint8_t, int x, int y) {
  CropDragging = false;
  if (x > CropStart.X && y > CropStart.Y) SetCropFromDrag(x, y);
}

void TFormEdit::SetCropFromDrag(int x, int y) {
  CropBatch([&] {
    seTop.SetValue(ToPicture(CropStart.Y));
    seLeft.SetValue(ToPicture(CropStart.X));
    seRight.SetValue(ToPicture(x));
    seBottom.SetValue(ToPicture(y));
  });
}

void TFormEdit::SpeedButton1Click() {
  AngleDeg = (AngleDeg + 90 + 360) % 360;
  AfterTurn();
}

void TFormEdit::SpeedButton2Click() {
  AngleDeg = (AngleDeg - 90 + 360) % 360;
  AfterTurn();
}

void TFormEdit::AfterTurn() {
  // The label counts clockwise degrees.
  lAngle.SetCaption(std::to_string((360 - AngleDeg) % 360) + "%");
  if (bmImage.Angle() != AngleDeg) bmImage.SetAngle(AngleDeg);
}

void TFormEdit::tbQualityChange() { lQuality.SetCaption(std::to_string((tbQuality.Position() + 1) * 10) + "%"); }

void TFormEdit::tbBrightnessChange() {
  lBrightness.SetCaption(std::to_string(tbBrightness.Position()));
  bmImage.SetBrightness(tbBrightness.Position());
}

std::string TFormEdit::EncodeResult(const std::string& target) const {
  // A PNG cover stays a PNG, lossless: the quality bar is for JPEG only.
  if (SameTextIgnoringCase(ExtractFileExt(target), ".png")) return EncodePng(bmImage.Result());
  return EncodeJpeg(bmImage.Result(), (tbQuality.Position() + 1) * 10);
}

void TFormEdit::SaveOver(const std::string& target) {
  // A read-only cover stays as it is, as Windows keeps it; the rename below would not ask.
  if (FileIsReadOnly(target)) throw EInvalidGraphic("Cannot write \"" + target + "\": the file is read-only.");
  // Written under a short name in the cover's folder and put in its place in one step: a failure
  // leaves the old cover, and a cover name as long as the file system allows still works.
  const std::string scratch = WriteNewFileBeside(target, "~", ".tmp", EncodeResult(target));
  std::string reason;
  if (!SystemFileLayer().Replace(scratch, target, reason)) {
    RemoveFile(scratch);
    throw EInOutError("Cannot write \"" + target + "\": " + reason);
  }
}

std::string TFormEdit::SaveAsCopy(const std::string& fileName) {
  return WriteNewFileBeside(fileName, "edited_cover_", ExtractFileExt(fileName), EncodeResult(fileName));
}

void TFormEdit::Button2Click() {
  if (FLoadedFile.empty() || bmImage.Result().Empty()) return;
  // A cover from the track's tag cannot be written back here, and the file the lookup extracts
  // it to is the next track's picture as soon as that track plays. So its edit goes to a new
  // file of its own beside it, the user is told where (to attach it, for one), and the window
  // shows it only while it still shows the very picture the edit was made from.
  const bool fromTag = FFromTag;
  std::string error, copy;
  try {
    if (fromTag) copy = SaveAsCopy(FLoadedFile);
    else SaveOver(FLoadedFile);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) {
    // The editor stays open with its state. Nothing of this form is touched after the box: the
    // player may quit while it is open and free the editor.
    ShowMessageBox(error, "Cover editor", MB_ICONERROR_ | MB_OK_);
    return;
  }
  const bool showCopy = fromTag && formCover && formCover->ShownCoverFile() == FLoadedFile && StillLoaded(FLoadedFile);
  Application::Guarded(false, [&] {
    if (!formCover) return;
    if (!fromTag) formCover->ReloadPicture();
    else if (showCopy) formCover->ShowPicture(copy);
  });
  Close();
  if (fromTag)
    ShowMessageBox("The cover inside the track is unchanged. The edited picture was saved as \"" + copy + "\".",
                   "Cover editor", MB_ICONINFORMATION_ | MB_OK_);
}

}  // namespace sleevo
