/*
 * Reads the header of an ASF file. It walks the objects that the header object lists, copies each
 * of the four wanted kinds into a buffer no larger than the file can supply, and gathers rates,
 * channel count and texts into a Collected record. A Cursor keeps every field read inside its
 * object's buffer; its out_of_range ends only that object, while a failed seek or short read
 * throws ReadFailure, which clears the object and returns false. The public fields are filled and
 * Valid set only when the gathered stream properties pass the plausibility test; otherwise the
 * read returns true with the fields cleared.
 */
#include "tags/WMAfile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "support/FileLayer.h"
#include "support/sysutils.h"

namespace sleevo {

namespace {
// Limit in bit/s on the stated maximum bit rate; the stated byte rate is held to one eighth of it,
// 1250000.
constexpr uint32_t kMaxPlausibleBitRate = 10000000;
}  // namespace
namespace {

using Guid = unsigned char[16];
// GUIDs as the file stores them (the first three groups little-endian).
const Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                          0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// Each object starts with its 16-byte GUID and its size field, 24 bytes in all; the field readers
// skip these first, and the walk refuses any smaller size.
constexpr size_t kObjectHeader = 24;
constexpr size_t kMaxChars = 250;

// Means the file itself could not be read; unlike out_of_range it abandons the whole header.
struct ReadFailure {};

// Little-endian reads within one object; a read past its end stops handling that object.
struct Cursor {
  // The object's bytes, starting at its GUID; size is how many of them were read, and pos is the
  // offset of the next field.
  const unsigned char* p;
  size_t size;
  size_t pos = 0;
  void Need(size_t n) const {
    // Compares n with the bytes left rather than pos + n with size, so a huge n cannot wrap; min
    // keeps the remainder at zero should pos pass size.
    if (n > size - std::min(pos, size)) throw std::out_of_range("object");
  }
  // Assembles the bytes least significant first: bytes 34 12 with a width of 2 give 0x1234. A
  // width above 4 would not fit the result.
  uint32_t U(int bytes) {
    Need(static_cast<size_t>(bytes));
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[pos + static_cast<size_t>(i)];
    pos += static_cast<size_t>(bytes);
    return v;
  }
  void Skip(size_t n) {
    Need(n);
    pos += n;
  }
  // L bytes of UTF-16LE text, of which at most 250 characters are kept.
  std::u16string Text(size_t length) {
    Need(length);
    std::u16string s;
    // An odd length loses its last byte: length 7 keeps 3 characters, yet pos moves on by all 7.
    size_t chars = std::min(length / 2, kMaxChars);
    for (size_t i = 0; i < chars; ++i)
      s.push_back(static_cast<char16_t>(p[pos + 2 * i] | p[pos + 2 * i + 1] << 8));
    pos += length;
    return s;
  }
};

// Strips code units up to the space from both ends, so NULs and control characters that pad stored
// strings go as well.
std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// Only ASCII a to z change, which is enough to compare attribute names without regard to case.
std::u16string UpperAZ(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// Returns 0 for empty text, any non-digit (a sign included), more than 10 digits, or a value above
// INT32_MAX; ten digits still fit in int64_t, so 9999999999 is computed and then rejected.
int32_t DecimalOrZero(const std::u16string& s) {
  if (s.empty() || s.size() > 10) return 0;
  int64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + (c - u'0');
  }
  return v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

std::u16string Decimal(uint32_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}


void ReadExact(std::FILE* f, void* buf, size_t n) {
  if (std::fread(buf, 1, n, f) != n) throw ReadFailure{};
}

// The width must be at most 4, the size of the local buffer.
uint32_t ReadLE(std::FILE* f, int bytes) {
  unsigned char b[4];
  ReadExact(f, b, static_cast<size_t>(bytes));
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

// What the walk collects before the plausibility test.
struct Collected {
  uint32_t maxBitRate = 0;
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  std::u16string title, artist, album, track, year, genre, comment;
};

// Five 16-bit lengths come before the five texts; the third and fifth texts are read past but not
// kept, so the cursor still reaches each following text. A zero length reads nothing.
void ReadContentDescription(Cursor& c, Collected& r) {
  c.Skip(kObjectHeader);
  uint32_t len[5];
  for (auto& l : len) l = c.U(2);
  std::u16string* targets[5] = {&r.title, &r.artist, nullptr, &r.comment, nullptr};
  for (int i = 0; i < 5; ++i) {
    if (len[i] == 0) continue;
    std::u16string s = c.Text(len[i]);
    if (targets[i]) *targets[i] = std::move(s);
  }
}

// Each entry holds a name, a 16-bit type and a value. Names match after trimming and uppercasing,
// so " wm/Year" is WM/YEAR. A later entry overrides an earlier one, and so do Content Description
// texts when that object comes later in the file.
void ReadExtendedContentDescription(Cursor& c, Collected& r) {
  c.Skip(kObjectHeader);
  uint32_t count = c.U(2);
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string name = c.Text(c.U(2));
    uint32_t type = c.U(2);
    std::u16string value;
    if (type == 0) {
      value = c.Text(c.U(2));
    } else if (type == 3) {
      uint32_t length = c.U(2);
      // Only 4 bytes are meaningful; a different stored length is read as far as it goes.
      size_t start = c.pos;
      c.Need(length);
      uint32_t v = 0;
      // Length 2 holding 07 00 gives 7; only the first four bytes count however long the stored
      // value is.
      for (size_t k = std::min<size_t>(length, 4); k-- > 0;) v = (v << 8) | c.p[start + k];
      c.pos = start + length;
      value = Decimal(v);
    } else {
      c.Skip(c.U(2));  // 64-bit numbers (length 8), booleans, byte arrays, words
    }
    std::u16string key = UpperAZ(Trim(name));
    if (key == u"WM/TITLE") r.title = value;
    else if (key == u"WM/AUTHOR") r.artist = value;
    else if (key == u"WM/ALBUMTITLE") r.album = value;
    else if (key == u"WM/TRACKNUMBER") r.track = value;
    else if (key == u"WM/YEAR") r.year = value;
    else if (key == u"WM/GENRE") r.genre = value;
    else if (key == u"WM/DESCRIPTION") r.comment = value;
  }
}

}  // namespace

// Assigning a default-constructed object resets every field, Valid included.
void TWMAfile::Clear() { *this = TWMAfile(); }

// Clears first, so a file that cannot be opened leaves nothing from an earlier read.
bool TWMAfile::ReadHeader(const std::string& fileName) {
  Clear();
  std::FILE* f = OpenForReading(fileName);
  if (!f) return false;
  bool ok = ReadHeader(f);
  std::fclose(f);
  return ok;
}

bool TWMAfile::ReadHeader(std::FILE* f) {
  Clear();
  Collected r;
  int64_t fileSize = FileSizeOf(f);
  try {
    if (fileSize < 0 || !SeekFile(f, 0)) throw ReadFailure{};
    unsigned char guid[16];
    ReadExact(f, guid, 16);
    // A file that does not begin with the header object is not a read failure: the walk is
    // skipped, the plausibility test fails, and the result is true with Valid false.
    if (std::memcmp(guid, kHeaderObject, 16) == 0) {
      ReadLE(f, 4);
      ReadLE(f, 4);
      uint32_t count = ReadLE(f, 4);
      int64_t pos = 30;
      for (uint32_t i = 0; i < count; ++i) {
        if (!SeekFile(f, pos)) throw ReadFailure{};
        ReadExact(f, guid, 16);
        uint32_t size = ReadLE(f, 4);
        // An object must at least hold its own header, so that the walk always moves on.
        if (size < kObjectHeader) throw ReadFailure{};
        const bool wanted = std::memcmp(guid, kFileProperties, 16) == 0 ||
                            std::memcmp(guid, kStreamProperties, 16) == 0 ||
                            std::memcmp(guid, kContentDescription, 16) == 0 ||
                            std::memcmp(guid, kExtendedContentDescription, 16) == 0;
        if (wanted) {
          // Only what the file really holds is read, whatever the object claims.
          size_t have = static_cast<size_t>(std::min<int64_t>(size, std::max<int64_t>(fileSize - pos, 0)));
          // At least one byte is allocated so the pointer is valid even when nothing remains.
          std::unique_ptr<unsigned char[]> buf(new unsigned char[have ? have : 1]);
          if (!SeekFile(f, pos)) throw ReadFailure{};
          ReadExact(f, buf.get(), have);
          Cursor c{buf.get(), have};
          try {
            if (std::memcmp(guid, kFileProperties, 16) == 0) {
              c.Skip(100);
              r.maxBitRate = c.U(4);
            } else if (std::memcmp(guid, kStreamProperties, 16) == 0) {
              c.Skip(80);
              r.channels = c.U(2);
              r.sampleRate = c.U(4);
              r.byteRate = c.U(4);
            } else if (std::memcmp(guid, kContentDescription, 16) == 0) {
              ReadContentDescription(c, r);
            } else {
              ReadExtendedContentDescription(c, r);
            }
          } catch (const std::out_of_range&) {
            // A field that runs past its object ends the handling of that object only.
          }
        }
        // pos is each object's absolute start; with count bounding the loop and every size at
        // least 24, the walk always ends.
        pos += size;
      }
    }
  } catch (const ReadFailure&) {
    Clear();
    return false;
  } catch (const std::exception&) {
    Clear();
    return false;
  }

  // The rates admit what real encoders write, up to lossless stereo at 96 kHz and 24 bits
  // (4.6 Mbit/s) with room to spare; 320 kbit/s files state exactly 320000 and 40000.
  if (r.maxBitRate >= 1 && r.maxBitRate <= kMaxPlausibleBitRate && (r.channels == 1 || r.channels == 2) &&
      r.sampleRate >= 8000 && r.sampleRate <= 96000 && r.byteRate >= 1 && r.byteRate <= kMaxPlausibleBitRate / 8) {
    Valid = true;
    FileSize = static_cast<int32_t>(fileSize);
    Channels = static_cast<uint16_t>(r.channels);
    SampleRate = static_cast<int32_t>(r.sampleRate);
    // From the whole file size and the stated maximum bit rate: 4000000 bytes at 128000 bit/s give
    // 250 seconds.
    Duration = static_cast<double>(FileSize) * 8 / r.maxBitRate;
    // The stated byte rate times eight, in kbit/s: 40000 gives 320.
    BitRate = static_cast<int32_t>(r.byteRate * 8 / 1000);
    Title = Trim(r.title);
    Artist = Trim(r.artist);
    Album = Trim(r.album);
    Track = DecimalOrZero(Trim(r.track));
    Year = Trim(r.year);
    Genre = Trim(r.genre);
    Comment = Trim(r.comment);
  }
  return true;
}

}  // namespace sleevo
