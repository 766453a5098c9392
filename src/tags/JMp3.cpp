/*
 * Reads an MPEG audio file's technical details and its ID3v1 tag. ReadInfo rewinds the file, finds
 * the first frame sync with FindFrameSync, decodes the four header bytes there through the bitrate
 * and sample-rate tables, then reads the last 128 bytes as a tag. Reset clears every result first,
 * so nothing from a previous file survives a failed or partial read. Genres is built once by the
 * constructor and indexed by the tag's genre byte.
 */
#include "tags/JMp3.h"

#include <cstring>
#include <memory>

#include "support/jString.h"
#include "support/jUtils.h"
#include "support/sysutils.h"

namespace sleevo {
namespace {

// Comma-separated names whose position is the tag's genre byte; the constructor splits it into
// Genres.
const char kGenreText[] =
    "Blues,Classic Rock,Country,Dance,Disco,Funk,Grunge,Hip-Hop,Jazz,Metal,New Age,Oldies,Other,"
    "Pop,R&B,Rap,Reggae,Rock,Techno,Industrial,Alternative,Ska,Death Metal,Pranks,Soundtrack,"
    "Euro-Techno,Ambient,Trip-Hop,Vocal,Jazz+Funk,Fusion,Trance,Classical,Instrumental,Acid,House,"
    "Game,Sound Clip,Gospel,Noise,AlternRock,Bass,Soul,Punk,Space,Meditative,Instrumental Pop,"
    "Instrumental Rock,Ethnic,Gothic,Darkwave,Techno-Industrial,Electronic,Pop-Folk,Eurodance,"
    "Dream,Southern Rock,Comedy,Cult,Gangsta,Top 40,Christian Rap,Pop/Funk,Jungle,"
    "Native American,Cabaret,New Wave,Psychadelic,Rave,Showtunes,Trailer,Lo-Fi,Tribal,Acid Punk,"
    "Acid Jazz,Polka,Retro,Musical,Rock & Roll,Hard Rock,Folk,Folk-Rock,National Folk,Swing,"
    "Fast Fusion,Bebob,Latin,Revival,Celtic,Bluegrass,Avantgarde,Gothic Rock,Progressive Rock,"
    "Psychedelic Rock,Symphonic Rock,Slow Rock,Big Band,Chorus,Easy Listening,Acoustic,Humour,"
    "Speech,Chanson,Opera,Chamber Music,Sonata,Symphony,Booty Bass,Primus,Porn Groove,Satire,"
    "Slow Jam,Club,Tango,Samba,Folklore,Ballad,Power Ballad,Rhythmic Soul,Freestyle,Duet,"
    "Punk Rock,Drum Solo,A capella,Euro-House,Dance Hall,Goa,Drum & Bass,Club-House,Hardcore,"
    "Terror,Indie,BritPop,Negerpunk,Polsk Punk,Beat,Christian Gangs,Heavy Metal,Black Metal,"
    "Crossover,Contemporary Ch?,Cristian Rock,Merengue,Salsa,Thrash Metal,Anime,JPop,Synthpop";

// kbit/s by [MPEG-1 = 0, MPEG-2/2.5 = 1][layer - 1][index 0..14].
const int16_t kBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// Rows follow versionRow (0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5), columns the two-bit rate index; index 3
// never reaches this table.
const int32_t kSampleRates[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};


// Lets unique_ptr close the file on every return and on the throw in ReadInfo.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};


}  // namespace

TJMp3::TJMp3() {
  std::string_view text = kGenreText;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    // For the last name comma is npos, so the length is huge and substr stops at the text's end.
    Genres.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

void TJMp3::Reset() {
  MpegVersion = 0;
  Layer = 0;
  BitRate = 0;
  Protected = false;
  Tag = {};
  SampleRate = 0;
  ChannelMode.clear();
}

int64_t TJMp3::FindFrameSync(std::FILE* f) {
  // Finds the same pair a byte-by-byte walk would, but scans large blocks with memchr.
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBlock + 1]);
  int64_t base = 0;
  size_t carry = 0;  // 1 when the previous block ended in 0xFF, kept at buf[0]
  buf[0] = 0;
  for (;;) {
    size_t got = std::fread(buf.get() + carry, 1, kBlock, f);
    if (got == 0) return -1;
    size_t n = carry + got;
    const unsigned char* p = buf.get();
    const unsigned char* end = p + n;
    while (p + 1 < end) {
      // Searching one byte short of end keeps p[1] inside the buffer; that last byte is carried
      // instead.
      p = static_cast<const unsigned char*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p - 1)));
      if (!p) break;
      // buf[0] sits one byte before base when carry is 1. Example: a first block of 1048576 bytes
      // ending in 0xFF, then a second block starting with 0xFB, returns 1048576 - 1 + 0 = 1048575.
      if ((p[1] & 0xE0) == 0xE0) return base - static_cast<int64_t>(carry) + (p - buf.get());
      ++p;
    }
    base += static_cast<int64_t>(got);
    // Only a trailing 0xFF can start a pair across the block boundary, so only it is kept.
    carry = buf[n - 1] == 0xFF ? 1 : 0;
    buf[0] = buf[n - 1];
  }
}

int TJMp3::ReadInfo(const std::string& fileName) {
  std::unique_ptr<std::FILE, FileCloser> f(OpenFile(fileName, "rb"));
  if (!f) throw EInOutError("Cannot open file \"" + fileName + "\". " + LastSystemError());
  return ReadInfo(f.get());
}

int TJMp3::ReadInfo(std::FILE* file) {
  // The sync offset is absolute, so the search must start at byte 0 whatever the caller read
  // before.
  SeekFile(file, 0);
  int64_t sync = FindFrameSync(file);
  // Runs before the -1 return, so a file without a sync reports all fields cleared.
  Reset();
  if (sync < 0) return -1;

  unsigned char h[4] = {0, 0, 0, 0};  // bytes past the end of the file read as 0
  SeekFile(file, sync);
  (void)std::fread(h, 1, 4, file);
  const uint8_t b1 = h[1], b2 = h[2], b3 = h[3];

  int versionRow;  // index into kSampleRates
  switch (GetBits(4, 2, b1)) {
    case 0: MpegVersion = 2.5; versionRow = 2; break;
    case 2: MpegVersion = 2; versionRow = 1; break;
    case 3: MpegVersion = 1; versionRow = 0; break;
    // Includes version code 1; versionRow 0 then still gives a sample rate.
    default: MpegVersion = -1; versionRow = 0; break;
  }
  static const int32_t kLayers[4] = {0, 3, 2, 1};
  // Code 0 is reserved and maps to layer 0; codes 1 to 3 map to layers 3 down to 1.
  Layer = kLayers[GetBits(6, 2, b1)];
  Protected = GetBits(8, 1, b1) == 0;

  const int bitRateIndex = GetBits(1, 4, b2);
  const int sampleRateIndex = GetBits(5, 2, b2);
  if (bitRateIndex == 15) BitRate = -1;
  else if (Layer == 0) BitRate = 0;  // reserved layer: no table entry
  else BitRate = kBitRates[versionRow == 0 ? 0 : 1][Layer - 1][bitRateIndex];
  SampleRate = sampleRateIndex == 3 ? -1 : kSampleRates[versionRow][sampleRateIndex];

  static const char* const kModes[4] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
  ChannelMode = kModes[GetBits(1, 2, b3)];

  // A file shorter than 128 bytes has no room for an ID3v1 tag.
  int64_t size = FileSizeOf(file);
  unsigned char t[128];
  // A missing or unreadable tag still returns 0: the frame header fields already hold.
  if (size < 128 || !SeekFile(file, size - 128) || std::fread(t, 1, 128, file) != 128) return 0;
  if (std::memcmp(t, "TAG", 3) != 0) return 0;
  auto field = [&](int from, int len) {
    // A field ends at its first zero byte: what follows is whatever the writer left there.
    std::string_view raw(reinterpret_cast<char*>(t) + from, len);
    raw = raw.substr(0, raw.find('\0'));
    return Latin1ToSystem(Trim(raw));
  };
  Tag.HasTag = true;
  Tag.Title = field(3, 30);
  Tag.Artist = field(33, 30);
  Tag.Album = field(63, 30);
  // Unlike the fields above, kept whole with its zero bytes.
  Tag.Comment = Latin1ToSystem(std::string_view(reinterpret_cast<char*>(t) + 97, 29));
  Tag.Track = t[126];
  Tag.GenreIndex = t[127];
  // An index past the list leaves Genre empty, as Reset made it.
  if (Tag.GenreIndex < Genres.size()) Tag.Genre = Genres[Tag.GenreIndex];
  uint32_t year = 0;
  bool digits = true;
  // Example: "1999" gives 1999. A non-digit anywhere sets digits to false, so the partial sum is
  // discarded and Year stays 0.
  for (int i = 93; i < 97; ++i) {
    digits = digits && t[i] >= '0' && t[i] <= '9';
    year = year * 10 + static_cast<uint32_t>(t[i] - '0');
  }
  Tag.Year = digits ? static_cast<uint16_t>(year) : 0;
  return 0;
}

}  // namespace sleevo
