// The tag writer on the Windows path (see tagwrite.cmake). Usage: tagwrite_win SCRATCH_DIR
#include <windows.h>

#include <cstdio>
#include <string>

#include "../tags/TagBytes.h"
#include "support/FileLayer.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;

namespace {

int failures = 0;
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

// Clears the attributes first so that a read-only or hidden track left by an earlier step can be
// overwritten; the write then replaces all its bytes.
std::string Write(const std::string& path, const std::string& bytes) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::FILE* f = OpenFile(path, "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Attaches a picture the old tag has no room for; returns the failure's message or "".
std::string Attach(const std::string& track) {
  try {
    TID3v2 tag;
    tag.SetFileName(track);
    tag.SetActive(true);
    auto* f = static_cast<TID3PictureFrame*>(tag.AppendFrame(TID3FrameID::fiPicture));
    f->MIMEType = "image/jpeg";
    f->PictureType = ptCoverFront;
    // 4 marker bytes plus 50000 filler, 50004 in all, the size checked when the tag is read back.
    f->Data = "\xFF\xD8\xFF\xE0"s + std::string(50000, 'j');
    tag.DropEmptyFrames();
    tag.WriteTag();
  } catch (const EID3Error& e) {
    return e.what();
  }
  return "";
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const std::string track = dir + "\\track.mp3";
  const std::u16string snowman = u"Zo\u00EB \u2603";
  // The track: an ID3v2.3 tag, one MPEG frame and a 128-byte ID3v1 tag at the end; later checks
  // compare against these exact bytes.
  const std::string original =
      Tag(3, Frame23("TPE1", Text(1, Utf16LE(snowman))) + Frame23("TALB", Text(0, "Caf\xE9"))) + MpegFrame() +
      Id3v1("t", "a", "b", "2001", "", 1, 1);
  // Every refusal of the writer starts with this text; the checks compare only this prefix.
  const std::string openMessage = "Cannot open file \"" + track + "\". ";

  // Open in another program, even one that shares everything: the writer wants the file alone.
  for (DWORD share : {DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
    Write(track, original);
    // Held open for the whole Attach call with the given share mode, so even full sharing must not
    // let the writer go ahead.
    HANDLE other = CreateFileA(track.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    const std::string msg = Attach(track);
    // The message must also carry something after the quoted path, not the prefix alone.
    Check(StartsWith(msg, openMessage) && msg.size() > openMessage.size(),
          "a track open elsewhere is refused: " + msg);
    CloseHandle(other);
    // A refused write must leave the track byte for byte as it was written.
    Check(ReadWholeFile(track) == original, "and stays as it was");
  }

  // The read-only attribute.
  Write(track, original);
  SetFileAttributesA(track.c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string msg = Attach(track);
  Check(StartsWith(msg, openMessage), "a read-only track is refused: " + msg);
  Check(ReadWholeFile(track) == original, "and stays as it was");
  // The refused write must not strip the read-only attribute either.
  Check(GetFileAttributesA(track.c_str()) & FILE_ATTRIBUTE_READONLY, "and keeps its attribute");

  // Free again, with the hidden attribute: the growing tag goes through a copy beside the track.
  SetFileAttributesA(track.c_str(), FILE_ATTRIBUTE_HIDDEN);
  Check(Attach(track).empty(), "the tag grows once the track is free");
  const std::string now = ReadWholeFile(track);
  // The last 128 bytes plus one MPEG frame are the audio and ID3v1 tail; after the tag grows, that
  // tail must equal the original's.
  Check(now.size() > original.size() && now.substr(now.size() - 128 - MpegFrame().size()) ==
                                            original.substr(original.size() - 128 - MpegFrame().size()),
        "the audio and ID3v1 tag follow the new tag unchanged");
  Check(GetFileAttributesA(track.c_str()) & FILE_ATTRIBUTE_HIDDEN, "the track keeps its attributes");
  // The snowman has no byte in the ANSI code page, so the frame must come back in UTF-16 exactly
  // as it was read.
  Check(now.find(Frame23("TPE1", Text(1, Utf16LE(snowman)))) != std::string::npos,
        "text the ANSI code page lacks is written back in UTF-16");
  Check(now.find(Frame23("TALB", Text(0, "Caf\xE9"))) != std::string::npos, "ISO-8859-1 text stays as it was");
  WIN32_FIND_DATAA found;
  // Leftovers of the exchange would match these name patterns beside the track; none may remain.
  HANDLE h = FindFirstFileA((dir + "\\track.mp3.sleevo-tmp-*").c_str(), &found);
  Check(h == INVALID_HANDLE_VALUE, "no copy is left beside the track");
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  h = FindFirstFileA((dir + "\\track.mp3.sleevo-old-*").c_str(), &found);
  Check(h == INVALID_HANDLE_VALUE, "nor the old track the exchange moved aside");
  if (h != INVALID_HANDLE_VALUE) FindClose(h);

  TID3v2 tag;
  tag.SetFileName(track);
  tag.SetActive(true);
  TID3Frame* f;
  // 50004 is the picture size Attach wrote, so the whole picture came through the rewrite.
  Check(tag.FindFrame(TID3FrameID::fiPicture, f) && static_cast<TID3PictureFrame*>(f)->Data.size() == 50004,
        "the picture reads back");
  // Hidden is cleared before the track is rewritten by the next steps.
  SetFileAttributesA(track.c_str(), FILE_ATTRIBUTE_NORMAL);
  tag.SetActive(false);

  // The readers let others read the track while they read it, but not write it.
  Write(track, original);
  {
    // Another handle writes the track while sharing reads and writes; the reader denies others
    // write access, so its open must fail while that writer exists.
    HANDLE writer = CreateFileA(track.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    std::string error;
    try {
      tag.SetActive(true);
    } catch (const EID3Error& e) {
      error = e.what();
    }
    Check(StartsWith(error, openMessage), "a track another program writes is not read: " + error);
    CloseHandle(writer);
    tag.SetActive(false);
    // This handle shares only reads and holds only read access, which fits the reader's own
    // sharing, so reading must succeed.
    HANDLE reader = CreateFileA(track.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool read = true;
    try {
      tag.SetActive(true);
    } catch (const EID3Error&) {
      read = false;
    }
    Check(read && tag.Texts.Album() == "Caf\xE9", "a track another program reads is read");
    CloseHandle(reader);
    tag.SetActive(false);
    // A file held through OpenForReading shows the share mode the readers use: a second writer is
    // refused, a second reader allowed.
    std::FILE* held = OpenForReading(track);
    HANDLE other = CreateFileA(track.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    Check(other == INVALID_HANDLE_VALUE, "while it is read, nobody may write the track");
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    other = CreateFileA(track.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
    Check(other != INVALID_HANDLE_VALUE, "while it is read, others may read the track");
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    if (held) std::fclose(held);
  }

  // A character the code page lacks becomes its default character, not a look-alike.
  std::printf("ANSI code page %u\n", GetACP());
  // Only in 1252 is the expected result known: the two Polish letters it lacks become '?', the
  // accented o stays one byte.
  if (GetACP() == 1252) {
    const std::string lodz = WideToSystem(u"\u0141\u00F3d\u017A");
    Check(lodz == "?\xF3" "d?", "\"\u0141\u00F3d\u017A\" in code page 1252 is \"?\xF3" "d?\": got " + lodz);
  }
  std::printf("%d failure(s)\n", failures);
  return failures ? 1 : 0;
}
