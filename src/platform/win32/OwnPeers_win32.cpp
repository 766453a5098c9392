/*
 * Picks a peer from its own file for the kinds of control that have one, and returns null for any
 * other kind.
 */
#include "platform/win32/OwnPeers.h"

#include "platform/Controls.h"
#include "platform/RotateImage.h"

namespace sleevo::win32 {

std::unique_ptr<TWinPeer> CreateOwnFilePeer(TControl& c, HWND parent) {
  if (auto* image = dynamic_cast<TRotateImage*>(&c)) return CreateRotateImagePeer(*image, parent);
  if (auto* spin = dynamic_cast<TSpinEdit*>(&c)) return CreateSpinEditPeer(*spin, parent);
  // A speed button is taken here only when Pictured; a plain one falls through to null.
  if (auto* button = dynamic_cast<TSpeedButton*>(&c); button && button->Pictured())
    return CreatePicturedButtonPeer(*button, parent);
  return nullptr;
}

}  // namespace sleevo::win32
