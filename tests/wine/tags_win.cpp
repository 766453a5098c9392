// The tag readers in the Windows build: 8-bit text is in the ANSI code page (ISO-8859-1 bytes
// kept as they are, UTF-16 converted with the code page's default character for what it
// lacks), and files are read through the Windows C runtime.
// Usage: tags_win SCRATCH_DIR
#include <windows.h>

#include <cstdio>
#include <string>

#include "../tags/TagBytes.h"
#include "support/sysutils.h"
#include "tags/ID3v2.h"
#include "tags/JMp3.h"
#include "tags/OtherFormats.h"
#include "tags/WMAfile.h"

using namespace sleevo;
using namespace tagbytes;
using namespace std::string_literals;

namespace {

int failures = 0;
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

// Writes the bytes to DIR\NAME in binary mode, so no newline translation alters the tag, and
// returns the path for the reader under test.
std::string Write(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir + "\\" + name;
  std::FILE* f = OpenFile(path, "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  std::printf("ANSI code page %u\n", GetACP());
  // Checks whose expected bytes assume code page 1252 run only when that is the ANSI code page;
  // the others run on any.
  const bool cp1252 = GetACP() == 1252;

  TID3v2 tag;
  // One ID3v2.3 tag with an ISO-8859-1 album, a UTF-16 artist list of two names and a picture
  // frame, followed by one MPEG frame.
  tag.SetFileName(Write(dir, "a.mp3", Tag(3, Frame23("TALB", Text(0, "Caf\xE9")) +
                                                 Frame23("TPE1", Text(1, Utf16LE(u"Zo\u00EB/\u2603"))) +
                                                 Frame23("APIC", "\0image/jpeg\0\x03\0\xFF\xD8\xFF"s)) +
                                          MpegFrame()));
  tag.SetActive(true);
  Check(tag.Texts.Album() == "Caf\xE9", "ISO-8859-1 bytes are kept as they are");
  auto artists = tag.Texts.LeadArtist();
  Check(artists.size() == 2, "artist list split at /");
  if (cp1252 && artists.size() == 2) {
    Check(artists[0] == "Zo\xEB", "UTF-16 text converted into the ANSI code page");
    // The second name is a single character 1252 lacks, so the whole name becomes the default
    // character.
    Check(artists[1] == "?", "a character the code page lacks becomes its default character");
  }
  TID3Frame* f = nullptr;
  Check(tag.FindFrame(TID3FrameID::fiPicture, f), "picture frame found");
  if (f) {
    std::string out = dir + "\\cover_from_tag.jpg";
    // The frame is known to be a picture because FindFrame was asked for fiPicture.
    static_cast<TID3PictureFrame*>(f)->SaveDataToFile(out);
    Check(ReadWholeFile(out) == "\xFF\xD8\xFF", "picture data saved byte for byte");
  }
  tag.SetActive(false);

  // The header announces a tag far longer than the 100 bytes that follow, so reading has to fail
  // rather than run past the end.
  tag.SetFileName(Write(dir, "big.mp3", Tag(3, "", 0, 0x0FFFFFFF) + std::string(100, 'x')));
  std::string error;
  try {
    tag.SetActive(true);
  } catch (const EID3Error& e) {
    error = e.what();
  }
  Check(error == "Stream read error", "a tag larger than its file fails with the read error");
  tag.SetFileName(dir + "\\missing.mp3");
  error.clear();
  try {
    tag.SetActive(true);
  } catch (const EID3Error& e) {
    error = e.what();
  }
  // Only the prefix up to the quoted path is compared; whatever follows it is not checked.
  Check(error.rfind("Cannot open file \"" + dir + "\\missing.mp3\". ", 0) == 0, "missing file: " + error);

  TJMp3 mp3;
  // ReadInfo gives 0 on success; the ID3v1 block sits after the MPEG frame at the end of the file.
  Check(mp3.ReadInfo(Write(dir, "v1.mp3", MpegFrame() + Id3v1("T", "Art\xE9", "Alb", "1999", "", 1, 17))) == 0,
        "ID3v1 read");
  Check(mp3.Tag.HasTag && mp3.Tag.Artist == "Art\xE9" && mp3.Tag.Genre == "Rock", "ID3v1 fields in the code page");
  Check(mp3.BitRate == 128 && mp3.SampleRate == 44100, "MPEG header values");

  TWMAfile wma;
  // An ASF file with a stereo stream, the content description and one extended field holding the
  // album.
  Check(wma.ReadHeader(Write(dir, "a.wma", AsfFile({AsfStereo128(), AsfContentDesc(u"T", u"\u00C4rtist"),
                                                    AsfExtContentDesc({{u"WM/AlbumTitle", 0, AsfTextValue(u"Alb")}})}))),
        "WMA header read");
  Check(wma.Valid && wma.Artist == u"\u00C4rtist" && wma.Album == u"Alb", "WMA fields");
  // WMA fields stay UTF-16 in the reader; only WideToSystem brings them into the code page.
  if (cp1252) Check(WideToSystem(wma.Artist) == "\xC4rtist", "WMA artist in the code page");
  Check(!wma.ReadHeader(dir + "\\missing.wma"), "missing WMA file gives false");

  // The other formats: UTF-8 texts into the code page, a file name in it, the picture's bytes.
  const TOtherTags flac = ReadOtherTags(
      Write(dir, "Caf\xE9.flac", FlacTrack("Zo\xC3\xAB", "Alb", {{4, "back"}, {3, "\xFF\xD8\xFF" "front"}})), true);
  Check(flac.Valid && flac.Album == "Alb" && flac.Pictures.size() == 2, "FLAC read by its walk");
  if (cp1252) Check(flac.Artist == "Zo\xEB", "FLAC artist in the code page");
  // FrontIndex counts pictures from 0 in file order, so 1 is the second one, and FrontData must
  // hold exactly its bytes.
  Check(flac.FrontIndex == 1 && flac.FrontData == "\xFF\xD8\xFF" "front", "FLAC front cover after the back one");
  Check(!ReadOtherTags(dir + "\\missing.flac", true).Valid, "missing FLAC file: nothing read");

  std::printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
