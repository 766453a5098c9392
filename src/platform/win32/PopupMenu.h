// The popup menu of a control on WM_CONTEXTMENU; the chosen item's click runs once it closed.
#pragma once

#include <windows.h>
#include <windowsx.h>

#include "platform/Control.h"

namespace sleevo::win32 {

// Shows the menu of the control or of its nearest parent with one at `where` (the message's
// screen point); false when there is none.
bool ShowPopupMenu(TControl& control, HWND window, LPARAM where);

}  // namespace sleevo::win32
