// The cover editor: crop the shown cover, turn it by quarter turns, brighten it, choose the JPEG
// quality and save it over its file. Not modal; opened from the cover window's Edit command.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/RotateImage.h"

namespace sleevo {

class TFormEdit : public TForm {
public:
  TFormEdit();

  TLabel Label1;
  TLabel lOryginalSize;
  TLabel Label2;
  TLabel lModifiedSize;
  TPanel Panel1;
  TRotateImage ri1;
  TPanel Panel2;
  TRotateImage bmImage;
  TGroupBox GroupBox1;
  TSpinEdit seTop;
  TSpinEdit seLeft;
  TSpinEdit seRight;
  TSpinEdit seBottom;
  TSpeedButton SpeedButton3;
  TGroupBox GroupBox2;
  TLabel Label4;
  TLabel lAngle;
  TSpeedButton SpeedButton1;
  TSpeedButton SpeedButton2;
  TGroupBox GroupBox3;
  TLabel Label3;
  TLabel lQuality;
  TTrackBar tbQuality;
  TLabel Label5;
  TLabel lBrightness;
  TTrackBar tbBrightness;
  TGroupBox GroupBox4;
  TButton Button2;
  TButton Button1;

  // The file to edit, set before the editor is shown.
  std::string EditFileName;
  // The result's turn in degrees counter-clockwise: 0, 90, 180 or 270.
  int AngleDeg = 0;
  // Picture pixels per pixel of the left view.
  double ScaleFactor = 1.0;
  bool CropDragging = false;
  struct {
    int X = 0, Y = 0;
  } CropStart;

  // What the cover window's Edit command does: shows the editor with the file, or, while it is
  // open, loads the file again unless it still holds the very bytes the editor works on.
  void Edit(const std::string& fileName);
  // The file whose picture the editor holds, which Save writes (for the tag's picture: a new file
  // beside it); empty when none could be loaded.
  const std::string& LoadedFile() const { return FLoadedFile; }

  void FormShow();
  void ResetCrop();
  void ApplyCrop();
  void CropTo(int left, int top, int width, int height);
  void seTopChange();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click() { ResetCrop(); }
  void tbQualityChange();
  void tbBrightnessChange();
  void ri1MouseDown(TMouseButton button, uint8_t shift, int x, int y);
  void ri1MouseMove(uint8_t shift, int x, int y);
  void ri1MouseUp(TMouseButton button, uint8_t shift, int x, int y);
  void Button2Click();
  void Button1Click() { Close(); }

  // A view coordinate as a picture coordinate: times ScaleFactor, rounded half to even.
  int ToPicture(int v) const;

private:
  // A row of crop values set together (a drag step, ResetCrop) crops the picture once at the end
  // with the last rectangle that was valid, which is what cropping at every value leaves.
  template <typename F>
  void CropBatch(F&& setValues) {
    ++FBatch;
    try {
      setValues();
    } catch (...) {
      --FBatch;
      throw;
    }
    if (--FBatch == 0) FlushCrop();
  }
  void LoadEditFile();
  // The file holds what was loaded from it, byte for byte.
  bool StillLoaded(const std::string& fileName) const;
  // The result in the format the target's name asks for, written beside it and put in its place.
  void SaveOver(const std::string& target);
  // The result written to a new file of the editor's own beside fileName; returns its path.
  std::string SaveAsCopy(const std::string& fileName);
  std::string EncodeResult(const std::string& target) const;
  void SetCropFromDrag(int x, int y);
  void FlushCrop();
  void AfterTurn();

  std::string FLoadedFile;
  std::string FLoadedBytes;  // the file's content when it was loaded
  bool FFromTag = false;     // loaded from the tag picture the lookup extracts for every track
  int FBatch = 0;
  bool FCropPending = false;
  bool FSourceChanged = false;
  TRect FCrop;         // the rectangle of the cropped picture
  TRect FPendingCrop;  // the last valid rectangle not yet drawn
};

// The editor, created by init and freed by quit.
extern TFormEdit* FormEdit;

// "width x height"
std::string SizeText(int width, int height);

}  // namespace sleevo
