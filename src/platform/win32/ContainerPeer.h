// Forms, panels and group boxes: windows of our own that hold other controls, hand their
// notifications and owner drawing on to the children's peers and give them their colours.
#pragma once

#include "platform/win32/Win32Peer.h"

namespace sleevo::win32 {

class TContainerPeer : public TPaintedPeer {
public:
  using TPaintedPeer::TPaintedPeer;
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
  // A form draws nothing over its background; panels and group boxes draw their frames.
  void Paint(HDC) override {}
};

}  // namespace sleevo::win32
