/*
 * Implements the fake host's answers. SendToHost records every message and answers host queries
 * from the public fields a test sets. CallEmbed hands out frames kept in a vector whose capacity
 * is fixed up front, so their addresses stay valid. Subclass keeps the procedure that Deliver
 * routes messages through; without one, Deliver falls back to CallOldWndProc, which records them.
 * MoveFrame writes into the state record the plug-in gave to the embed call.
 */
#include "core/FakeHost.h"

#include <algorithm>
#include <cstring>

#include "support/sysutils.h"
#include "support/wa_ipc.h"

namespace sleevo {

namespace {
// Only its address matters: it gives kWindow a unique, non-null value.
int fakeWindowToken;

// Copies text into the player's buffer of size characters, cut to fit and terminated.
template <typename Char>
void FillAnswer(const std::basic_string<Char>& text, Char* out, size_t size) {
  if (!out || size == 0) return;
  // Leaves room for the terminator: with size 4 and text "abcdef", n is 3 and out gets "abc"
  // followed by zero.
  const size_t n = std::min(text.size(), size - 1);
  std::copy_n(text.data(), n, out);
  out[n] = Char(0);
}
}  // namespace

void* const TFakeHost::kWindow = &fakeWindowToken;

TFakeHost::TFakeHost(std::string hostDir) : FHostDir(IncludeTrailingDelimiter(hostDir)) {
  // CallEmbed refuses a frame once the vector is full, so it never reallocates and the frame
  // addresses handed out stay valid.
  FFrames.reserve(8);  // frames are handed out by address
}

std::vector<TFakeFrame*> TFakeHost::Frames() const {
  std::vector<TFakeFrame*> out;
  for (const TFakeFrame& f : FFrames) out.push_back(const_cast<TFakeFrame*>(&f));
  return out;
}

intptr_t TFakeHost::SendToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Recorded before any check, so messages sent with no window, or of any other kind, still show
  // up in Messages.
  Messages.push_back({message, wParam, lParam, false});
  if (!HasWindow || message != wa::kWmUser) return 0;
  switch (lParam) {
    case wa::kIpcVersion: return Version;
    case wa::kIpcEmbedFunction: return kEmbedFunction;
    case wa::kIpcPluginMessageId: return PluginMessageAnswer;
    case wa::kIpcIsPlaying: return Playing ? 1 : 0;
    case wa::kIpcPlaybackPosition: return PositionMs;
    case wa::kIpcPlaylistIndex: return static_cast<intptr_t>(PlaylistIndex);
    case wa::kIpcPlaylistFile:
      return wParam < Playlist.size() ? reinterpret_cast<intptr_t>(Playlist[wParam].c_str()) : 0;
    case wa::kIpcPlaylistFileW:
      // Paths set in WidePlaylist take precedence. Otherwise the 8-bit entry is converted and kept
      // in FWideAnswer, so the returned address stays valid after the call, until the next such
      // conversion replaces it.
      if (Version < wa::kWidePathHostVersion) return 0;
      if (wParam < WidePlaylist.size()) return reinterpret_cast<intptr_t>(WidePlaylist[wParam].c_str());
      if (wParam >= Playlist.size()) return 0;
      FWideAnswer = SystemToWide(Playlist[wParam]);
      // A Linux path is bytes: one that is no text in the system code page has no wide form that
      // leads back to it, so the plug-in is left to ask for the 8-bit path, handed over as it is.
      if (WideToSystem(FWideAnswer) != Playlist[wParam]) return 0;
      return reinterpret_cast<intptr_t>(FWideAnswer.c_str());
    case wa::kIpcGetExtendedFileInfo: {
      auto* info = reinterpret_cast<wa::TExtendedFileInfo*>(wParam);
      std::string value;
      // A file missing from FileInfo answers 0. A known file with a missing field still answers 1,
      // with an empty string.
      if (!info || !info->fileName || !info->metadata || !FindFileInfo(info->fileName, info->metadata, value)) return 0;
      FillAnswer(value, info->ret, info->retLength);
      return 1;
    }
    case wa::kIpcGetExtendedFileInfoW: {
      auto* info = reinterpret_cast<wa::TExtendedFileInfoW*>(wParam);
      std::string value;
      if (Version < wa::kWideFileInfoHostVersion || !info || !info->fileName || !info->metadata ||
          !FindFileInfo(WideToSystem(info->fileName), WideToSystem(info->metadata), value))
        return 0;
      FillAnswer(SystemToWide(value), info->ret, info->retLength);
      return 1;
    }
    default: return 0;
  }
}

bool TFakeHost::FindFileInfo(const std::string& file, const std::string& field, std::string& value) const {
  const auto track = FileInfo.find(file);
  if (track == FileInfo.end()) return false;
  const auto entry = track->second.find(field);
  value = entry == track->second.end() ? std::string() : entry->second;
  return true;
}

void TFakeHost::Play(const std::string& path) {
  // Replacing the playlist ends the addresses handed out for old entries. Clearing WidePlaylist
  // makes wide answers come from converting the new path.
  Playlist = {path};
  WidePlaylist.clear();
  PlaylistIndex = 0;
  Playing = true;
}

void TFakeHost::PostToHost(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (HasWindow) Messages.push_back({message, wParam, lParam, true});
}

void* TFakeHost::CallEmbed(intptr_t embedFunction, uint8_t* embedState) {
  // Any address other than kEmbedFunction, or a full vector, gets no frame.
  if (embedFunction != kEmbedFunction || FFrames.size() == FFrames.capacity()) return nullptr;
  FFrames.push_back(TFakeFrame());
  FFrames.back().State = embedState;
  return &FFrames.back();
}

void TFakeHost::SetParent(TForm& child, void* frame) {
  if (frame) static_cast<TFakeFrame*>(frame)->Child = &child;
}

void TFakeHost::SetFrameText(void* frame, const std::string& text) {
  if (frame) static_cast<TFakeFrame*>(frame)->Title = text;
}

void TFakeHost::ShowFrame(void* frame, bool show) {
  if (frame) static_cast<TFakeFrame*>(frame)->Visible = show;
}

void TFakeHost::MoveFrame(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TFakeFrame* f = Frame();
  if (!f || !f->State) return;
  const int32_t rect[4] = {left, top, right, bottom};
  // Writes four 32-bit values, left, top, right and bottom, at kEmbedRectOffset into the record
  // the plug-in handed to CallEmbed.
  std::memcpy(f->State + wa::kEmbedRectOffset, rect, sizeof rect);
}

void TFakeHost::Subclass(void*, THostWndProc proc) { FProc = proc; }

void TFakeHost::RestoreWndProc(void*) { FProc = nullptr; }

intptr_t TFakeHost::CallOldWndProc(void*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HandledByHost.push_back({message, wParam, lParam, false});
  return 7;  // what the host's own procedure answers, so that passing it on can be seen
}

intptr_t TFakeHost::Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Without a subclass, the message goes straight to the host's own procedure and is recorded in
  // HandledByHost.
  if (FProc) return FProc(kWindow, message, wParam, lParam);
  return CallOldWndProc(kWindow, message, wParam, lParam);
}

}  // namespace sleevo
