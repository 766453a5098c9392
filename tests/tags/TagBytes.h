// Builders for the byte layouts the tag readers take apart: ID3v2 tags and frames, ID3v1 tags,
// MPEG frame headers, ASF headers and FLAC metadata.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tagbytes {

// Writes the n low bytes of v with the most significant first, e.g. BE(0x010203, 3) gives 01 02
// 03; bits above 8*n are dropped.
inline std::string BE(uint32_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
// The little-endian counterpart takes 64 bits and is used for ASF sizes and lengths; LE(0x161, 2)
// gives 61 01.
inline std::string LE(uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
// Stores seven bits per byte with the top bit always clear, highest group first: 200 with n 4
// gives 00 00 01 48. Bits above 7*n are lost.
inline std::string Synchsafe(uint32_t v, int n = 4) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (7 * i)) & 0x7F));
  return s;
}
// Each int keeps only its low 8 bits.
inline std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// An ID3v2.2 frame: a 3-character ID and a 3-byte big-endian size, with no flag bytes.
inline std::string Frame22(std::string_view id, std::string_view content) {
  return std::string(id) + BE(static_cast<uint32_t>(content.size()), 3) + std::string(content);
}
// An ID3v2.3 frame: a plain 4-byte big-endian size, then the status and format flag bytes.
inline std::string Frame23(std::string_view id, std::string_view content, uint8_t status = 0,
                           uint8_t format = 0) {
  return std::string(id) + BE(static_cast<uint32_t>(content.size()), 4) +
         static_cast<char>(status) + static_cast<char>(format) + std::string(content);
}
// Differs from Frame23 only in writing the size as synchsafe.
inline std::string Frame24(std::string_view id, std::string_view content, uint8_t status = 0,
                           uint8_t format = 0) {
  return std::string(id) + Synchsafe(static_cast<uint32_t>(content.size())) +
         static_cast<char>(status) + static_cast<char>(format) + std::string(content);
}
// Any major other than 2 or 3 builds a v2.4 frame.
inline std::string Frame(int major, std::string_view id, std::string_view content) {
  return major == 2 ? Frame22(id, content) : major == 3 ? Frame23(id, content) : Frame24(id, content);
}

// Tag header + body; size is the body's length unless given.
inline std::string Tag(int major, std::string_view body, uint8_t flags = 0, int64_t size = -1) {
  // The default negative size means the body length; an explicit size lets a header claim a length
  // its body does not have.
  uint32_t sz = size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size);
  // The header is ten bytes: ID3, the major version, a zero revision byte, the flags and a
  // four-byte synchsafe size.
  return std::string("ID3") + static_cast<char>(major) + '\0' + static_cast<char>(flags) +
         Synchsafe(sz) + std::string(body);
}

// Text content: encoding byte then the text bytes as given.
inline std::string Text(int encoding, std::string_view bytes) {
  return static_cast<char>(encoding) + std::string(bytes);
}
// Writes each UTF-16 unit as two little-endian bytes after an optional FF FE mark; surrogate pairs
// pass through as two units.
inline std::string Utf16LE(std::u16string_view s, bool bom = true) {
  std::string r = bom ? "\xFF\xFE" : "";
  for (char16_t c : s) r += LE(c, 2);
  return r;
}
inline std::string Utf16BE(std::u16string_view s, bool bom = true) {
  std::string r = bom ? "\xFE\xFF" : "";
  for (char16_t c : s) r += BE(c, 2);
  return r;
}

// Cuts s to len bytes or pads it with pad, so every ID3v1 field keeps its fixed width.
inline std::string Field(std::string_view s, size_t len, char pad = ' ') {
  std::string r(s.substr(0, len));
  r.resize(len, pad);
  return r;
}
inline std::string Id3v1(std::string_view title, std::string_view artist, std::string_view album,
                         std::string_view year, std::string_view comment, int track, int genre,
                         char pad = ' ') {
  // 128 bytes in all: TAG, then 30+30+30+4 bytes of text, a 29-byte comment padded with zeros, and
  // one byte each for track and genre.
  return "TAG" + Field(title, 30, pad) + Field(artist, 30, pad) + Field(album, 30, pad) +
         Field(year, 4, pad) + Field(comment, 29, '\0') + static_cast<char>(track) +
         static_cast<char>(genre);
}

// An MPEG-1 layer III 128 kbit/s 44100 Hz joint-stereo frame header and a little silence.
inline std::string MpegFrame() { return Bytes({0xFF, 0xFB, 0x90, 0x44}) + std::string(413, '\0'); }

// --- ASF ---
inline std::string Guid(std::initializer_list<int> b) { return Bytes(b); }
inline const std::string kAsfHeader = Guid({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6,
                                            0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
inline const std::string kAsfFileProps = Guid({0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E,
                                               0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
inline const std::string kAsfStreamProps = Guid({0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
inline const std::string kAsfContentDesc = Guid({0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
inline const std::string kAsfExtContentDesc = Guid({0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                    0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50});

// Each ASF object is a 16-byte GUID and an 8-byte little-endian size, and that size counts those
// 24 bytes plus the payload.
inline std::string AsfObject(const std::string& guid, std::string_view payload) {
  return guid + LE(24 + payload.size(), 8) + std::string(payload);
}
inline std::string AsfFileProps(uint32_t maxBitRate) {
  // The 76 zero bytes put the maximum bit rate at payload offset 76, which is byte 100 of the
  // object.
  return AsfObject(kAsfFileProps, std::string(76, '\0') + LE(maxBitRate, 4));
}
// The format tag is always 0x161, whatever the arguments; 8 zero bytes follow the byte rate.
inline std::string AsfStreamProps(uint16_t channels, uint32_t sampleRate, uint32_t byteRate) {
  // The audio format starts at 78: format tag, channels, samples per second, bytes per second.
  return AsfObject(kAsfStreamProps, std::string(54, '\0') + LE(0x161, 2) + LE(channels, 2) +
                                        LE(sampleRate, 4) + LE(byteRate, 4) + std::string(8, '\0'));
}
// UTF-16LE with no mark and a two-byte zero terminator, which the stored lengths include.
inline std::string AsfString(std::u16string_view s) { return Utf16LE(s, false) + std::string(2, '\0'); }
inline std::string AsfContentDesc(std::u16string_view title, std::u16string_view author,
                                  std::u16string_view copyright = u"", std::u16string_view desc = u"",
                                  std::u16string_view rating = u"") {
  std::string lens, strs;
  for (auto s : {title, author, copyright, desc, rating}) {
    // An empty field is stored with length 0 and no terminator at all, not as a lone terminator.
    std::string enc = s.empty() ? "" : AsfString(s);
    // The five two-byte lengths come first, then all the strings in the same order.
    lens += LE(enc.size(), 2);
    strs += enc;
  }
  return AsfObject(kAsfContentDesc, lens + strs);
}
// One extended content descriptor, holding the name, type code and value bytes as they will be
// stored.
struct AsfDescriptor {
  std::u16string name;
  int type;           // 0 text, 3 dword, other: raw value
  std::string value;  // for text: UTF-16 units; for others the raw bytes
};
// Text values carry the terminator, as names do.
inline std::string AsfTextValue(std::u16string_view s) { return AsfString(s); }
inline std::string AsfExtContentDesc(const std::vector<AsfDescriptor>& ds) {
  // The descriptor count comes first, as two little-endian bytes.
  std::string p = LE(ds.size(), 2);
  for (const auto& d : ds) {
    std::string name = AsfString(d.name);
    // Each descriptor is name length, name, type, value length and value, every number two bytes
    // wide; a length above 65535 loses its top bits.
    p += LE(name.size(), 2) + name + LE(static_cast<uint64_t>(d.type), 2) + LE(d.value.size(), 2) + d.value;
  }
  return AsfObject(kAsfExtContentDesc, p);
}
// A header object around the given objects (a string may hold several; they are counted).
inline std::string AsfFile(const std::vector<std::string>& objects) {
  std::string body;
  for (const auto& o : objects) body += o;
  uint32_t count = 0;
  // Walks the joined objects by the size field of each and counts every one whose 24-byte head
  // fits, so a string holding several objects adds several to the count.
  for (size_t at = 0; at + 24 <= body.size(); ++count) {
    uint64_t size = 0;
    // Reads the 8-byte little-endian size at offset 16, starting from the top byte.
    for (int i = 7; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(body[at + 16 + static_cast<size_t>(i)]);
    at += size;
  }
  // The 30 covers the header's own GUID, size, object count and two fixed bytes; the 64 zero bytes
  // after the body are outside that size.
  return kAsfHeader + LE(30 + body.size(), 8) + LE(count, 4) + Bytes({1, 2}) + body +
         std::string(64, '\0');  // a stand-in for the data object
}
// A stereo 44100 Hz stream at 128000 bit/s; its byte rate of 16000 is 128000 / 8.
inline std::string AsfStereo128() { return AsfFileProps(128000) + AsfStreamProps(2, 44100, 16000); }

// A FLAC stream's metadata as an encoder lays it out (no audio frames: the lookup never reads
// them): an empty STREAMINFO, a Vorbis comment with the UTF-8 texts given, then one PICTURE block
// per picture given as {type, bytes}.
inline std::string FlacTrack(const std::string& artist, const std::string& album,
                             const std::vector<std::pair<int, std::string>>& pictures = {}) {
  // STREAMINFO is block type 0, with a 34-byte body of zeros.
  std::vector<std::pair<int, std::string>> blocks{{0, std::string(34, '\0')}};
  std::vector<std::string> fields;
  // An empty artist or album adds no field at all.
  if (!artist.empty()) fields.push_back("ARTIST=" + artist);
  if (!album.empty()) fields.push_back("ALBUM=" + album);
  // Vorbis comment numbers are little-endian: the vendor length 4 and the vendor text, then the
  // field count.
  std::string comment = LE(4, 4) + "test" + LE(fields.size(), 4);
  for (const std::string& f : fields) comment += LE(f.size(), 4) + f;
  blocks.push_back({4, comment});
  // Each PICTURE block holds the big-endian type, MIME length 10 and image/jpeg, 20 zero bytes for
  // an empty description and the four picture dimensions, then the data length and data; the MIME
  // stays image/jpeg whatever the bytes are.
  for (const auto& [type, bytes] : pictures)
    blocks.push_back({6, BE(type, 4) + BE(10, 4) + "image/jpeg" + std::string(20, '\0') + BE(bytes.size(), 4) + bytes});
  std::string out = "fLaC";
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Only the final block sets the top bit of its header byte; the low bits hold the block type.
    const int last = i + 1 == blocks.size() ? 0x80 : 0;
    // Block lengths are 3-byte big-endian.
    out += static_cast<char>(last | blocks[i].first) + BE(static_cast<uint32_t>(blocks[i].second.size()), 3);
    out += blocks[i].second;
  }
  return out;
}

}  // namespace tagbytes
