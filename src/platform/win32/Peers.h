// One Create per kind of control, each in the file of its peer; the backend picks the one the
// control asks for (Peers_win32.cpp).
#pragma once

#include <windows.h>

#include <memory>

#include "platform/ControlVisitor.h"
#include "platform/win32/Win32Peer.h"

namespace sleevo::win32 {

std::unique_ptr<TWinPeer> CreateFormPeer(TForm& form);
std::unique_ptr<TWinPeer> CreateLabelPeer(TLabel& label, HWND parent);
std::unique_ptr<TWinPeer> CreateShadowLabelPeer(TShadowLabel& label, HWND parent);
std::unique_ptr<TWinPeer> CreateStaticTextPeer(TStaticText& text, HWND parent);
std::unique_ptr<TWinPeer> CreateLinkLabelPeer(TLinkLabel& link, HWND parent);
std::unique_ptr<TWinPeer> CreateGroupBoxPeer(TGroupBox& group, HWND parent);
std::unique_ptr<TWinPeer> CreatePanelPeer(TPanel& panel, HWND parent);
std::unique_ptr<TWinPeer> CreateButtonPeer(TButton& button, HWND parent);
// A speed button that shows a character (the arrows, the question mark) or nothing.
std::unique_ptr<TWinPeer> CreateSpeedButtonPeer(TSpeedButton& button, HWND parent);
// A speed button that shows a drawn picture.
std::unique_ptr<TWinPeer> CreatePicturedButtonPeer(TSpeedButton& button, HWND parent);
std::unique_ptr<TWinPeer> CreateCheckBoxPeer(TCheckBox& box, HWND parent);
std::unique_ptr<TWinPeer> CreateMemoPeer(TMemo& memo, HWND parent);
std::unique_ptr<TWinPeer> CreateSpinEditPeer(TSpinEdit& spin, HWND parent);
std::unique_ptr<TWinPeer> CreateTrackBarPeer(TTrackBar& bar, HWND parent);
std::unique_ptr<TWinPeer> CreateCheckListBoxPeer(TCheckListBox& list, HWND parent);
std::unique_ptr<TWinPeer> CreateDirectoryEditPeer(TDirectoryEdit& edit, HWND parent);
std::unique_ptr<TWinPeer> CreateGaugePeer(TTextProgressBar& bar, HWND parent);
std::unique_ptr<TWinPeer> CreateImagePeer(TImage& image, HWND parent);
std::unique_ptr<TWinPeer> CreateRotateImagePeer(TRotateImage& image, HWND parent);

}  // namespace sleevo::win32
