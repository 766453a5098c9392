// A memo: a read-only multi-line edit that shows the control's lines.
#include "platform/Controls.h"
#include "platform/win32/Peers.h"

namespace sleevo::win32 {

namespace {

class TMemoPeer : public TWinPeer {
public:
  TMemoPeer(TMemo& memo, HWND window) : TWinPeer(memo, window), FMemo(memo) {
    SendMessageA(Window, EM_SETLIMITTEXT, 0, 0);  // no 32 K limit on what is appended
    Changed(TChange::Lines);
  }
  void Changed(TChange what) override {
    switch (what) {
      case TChange::Lines: ShowAll(); return;
      case TChange::LineAdded: AppendLast(); return;
      case TChange::Text: return;
      default: TWinPeer::Changed(what); return;
    }
  }

private:
  void ShowAll() {
    std::string text;
    for (const std::string& line : FMemo.Lines()) text += line + "\r\n";
    SetWindowTextA(Window, text.c_str());
    FShown = FMemo.Lines().size();
    SendMessageA(Window, EM_LINESCROLL, 0, static_cast<LPARAM>(FShown));
  }
  // Only the new line goes in, and the oldest comes out as the memo drops it: the text is never
  // rebuilt, however often the grabbers write.
  void AppendLast() {
    if (FShown >= TMemo::MaxLines && FShown > 0) {
      const LRESULT second = SendMessageA(Window, EM_LINEINDEX, 1, 0);
      SendMessageA(Window, EM_SETSEL, 0, second > 0 ? second : 0);
      SendMessageA(Window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
      --FShown;
    }
    const std::string line = FMemo.Lines().empty() ? std::string() : FMemo.Lines().back() + "\r\n";
    const int end = GetWindowTextLengthA(Window);
    SendMessageA(Window, EM_SETSEL, end, end);
    SendMessageA(Window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    ++FShown;
  }

  TMemo& FMemo;
  size_t FShown = 0;  // lines in the window
};

}  // namespace

std::unique_ptr<TWinPeer> CreateMemoPeer(TMemo& memo, HWND parent) {
  const DWORD scroll = memo.ScrollBars ? WS_VSCROLL | WS_HSCROLL : 0;
  return std::make_unique<TMemoPeer>(
      memo, CreateChildWindow("EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | scroll,
                              WS_EX_CLIENTEDGE, memo, parent));
}

}  // namespace sleevo::win32
