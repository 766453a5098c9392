// The toolkit's controls: plain objects that own their state and carry their event handlers.
// A control may have a native peer (the Win32 backend gives each one a real window); every state
// change is pushed into the peer, and the peer turns user input into the same calls a test makes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ControlVisitor.h"

namespace sleevo {

using TColor = uint32_t;  // 0x00BBGGRR, or a system colour (high byte 0x80), or clNone
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clDefault = 0x20000000;

enum TAnchor : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
inline constexpr uint8_t akTopLeft = akLeft | akTop;
inline constexpr uint8_t akAll = akLeft | akTop | akRight | akBottom;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class TCursor : uint8_t { crDefault, crHandPoint };

struct TFont {
  std::string Name = "MS Sans Serif";
  int Size = 8;         // points; 0 when Height is used
  int Height = 0;       // pixels (positive), when the product gives a pixel size
  TColor Color = clWindowText;
  bool Bold = false;
  bool Underline = false;
  uint8_t Charset = 1;  // DEFAULT_CHARSET; 238 is Central European
};

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TRect&) const = default;
};

// What changed, so that a peer updates only that.
enum class TChange : uint8_t {
  Bounds, Visible, Enabled, Text, Font, Color, Checked, Items, ItemIndex, Position, Picture, Lines, LineAdded, Menu,
  Style
};

class TControl;
class TPopupMenu;

class TPeer {
public:
  virtual ~TPeer() = default;
  virtual void Changed(TChange what) = 0;
  // The native handle (HWND on Windows), or null.
  virtual void* Handle() const = 0;
};

class TControl {
public:
  TControl(TControl* parent, std::string name);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return FName; }
  TControl* Parent() const { return FParent; }
  const std::vector<TControl*>& Children() const { return FChildren; }

  const TRect& Bounds() const { return FBounds; }
  // A new size moves and stretches the children by their anchors.
  void SetBounds(int left, int top, int width, int height);
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Caption or text, whichever the control shows.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& font);
  void SetFontColor(TColor color);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool transparent) { FTransparent = transparent; }
  uint8_t Anchors() const { return FAnchors; }
  void SetAnchors(uint8_t anchors) { FAnchors = anchors; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor) { FCursor = cursor; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* menu);

  TPeer* Peer() const { return FPeer.get(); }
  void AttachPeer(std::unique_ptr<TPeer> peer) { FPeer = std::move(peer); }
  void* Handle() const { return FPeer ? FPeer->Handle() : nullptr; }
  // Tells the visitor which kind of control this is; every kind answers for itself.
  virtual void Accept(TControlVisitor& visitor) = 0;

  // Clicks reach these handlers from the user (through the peer) and from tests alike.
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  virtual void Click();
  void DblClick();

protected:
  void Changed(TChange what) {
    if (FPeer) FPeer->Changed(what);
  }
  // After the bounds changed, peer told.
  virtual void BoundsChanged() {}

private:
  void FollowParent(int dw, int dh);

  std::string FName;
  TControl* FParent;
  std::vector<TControl*> FChildren;
  TRect FBounds;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  TFont FFont;
  TColor FColor = clBtnFace;
  bool FTransparent = false;
  uint8_t FAnchors = akTopLeft;
  TCursor FCursor = TCursor::crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  std::unique_ptr<TPeer> FPeer;
};

}  // namespace sleevo
