// Tracks an attacker would craft, one per way a container can lie or flood: made here in code,
// each a few megabytes, for the reader's tests and its benchmark.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sleevo::testing::hostile {

// Each encoder returns its bytes as a string: Be32 puts the most significant byte first and Le32
// the least, so Be32(0x01020304) gives 01 02 03 04 and Le32 gives 04 03 02 01. Be24 drops the top
// byte, so any size of 2^24 or more is cut short.
inline std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Be24(uint32_t v) { return {char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string Be64(uint64_t v) { return Be32(uint32_t(v >> 32)) + Be32(uint32_t(v)); }
// Seven bits a byte with the top bit always clear. For example, 200 (0xC8) becomes 00 00 01 48,
// and bits above the 28th are lost.
inline std::string Synchsafe(uint32_t v) { return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)}; }
inline std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  // Reserving the full size first means a million copies take one allocation instead of repeated
  // regrowth.
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// FLAC
inline std::string FlacBlock(int type, const std::string& body, bool last = false) {
  // The header byte holds the type in its low bits, with bit 7 set only on the block marked last.
  // It is followed by a 24-bit body length, which wraps for a body of 16 MiB or more.
  return char((last ? 0x80 : 0) | type) + Be24(uint32_t(body.size())) + body;
}
// The stream starts with a zeroed 34-byte block of type 0 that is never marked last, so whether
// any block carries the last flag depends only on the caller's blocks.
inline std::string Flac(const std::string& blocks) { return "fLaC" + FlacBlock(0, std::string(34, '\0')) + blocks; }
inline std::string XiphComment(const std::vector<std::string>& fields, size_t repeat = 1) {
  // The field count counts every repeat, not just the distinct fields. For example, {"A=b"} with
  // repeat 1400000 declares 1,400,000 fields of 7 bytes each: a 4-byte little-endian length plus 3
  // bytes of text.
  std::string c = Le32(6) + "sleevo" + Le32(uint32_t(fields.size() * repeat));
  std::string one;
  for (const std::string& f : fields) one += Le32(uint32_t(f.size())) + f;
  return c + Repeat(one, repeat);
}
inline std::string FlacPicture(int type, const std::string& mime, const std::string& data) {
  // In order: picture type, MIME length and MIME, a description length of 0, 16 zero bytes, then
  // the data length and the data.
  return Be32(type) + Be32(uint32_t(mime.size())) + mime + Be32(0) + std::string(16, '\0') + Be32(uint32_t(data.size())) + data;
}

// Ogg: pages of one stream; packets split into 255-byte segments, at most 255 of them a page.
inline uint32_t OggCrc(const std::string& page) {
  // The table is built once on first use, without reflection. Each entry is its index shifted into
  // the top byte and put through eight shift-and-xor steps.
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b) r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  // The checksum starts at zero and has no final xor, so the caller must hand over a page whose
  // checksum field is already zero.
  uint32_t crc = 0;
  for (unsigned char c : page) crc = crc << 8 ^ table[(crc >> 24 ^ c) & 0xFF];
  return crc;
}
inline std::string Ogg(const std::vector<std::string>& packets) {
  std::string out;
  uint32_t sequence = 0;
  std::string lacing, body;
  bool continued = false;
  auto flush = [&](bool last) {
    // Bit 0 marks a page that continues a packet from the page before, bit 1 marks the first page,
    // and bit 2 marks the page ending the last packet.
    const char flags = char((continued ? 1 : 0) | (sequence == 0 ? 2 : 0) | (last ? 4 : 0));
    // The granule position, the stream number field and the checksum are left zero. The segment
    // count fits in one byte because a page is flushed once it has 255 segments.
    std::string page = "OggS" + std::string(1, '\0') + flags + std::string(8, '\0') + Le32(0x5EE70) + Le32(sequence) + Le32(0) +
                       char(lacing.size()) + lacing + body;
    ++sequence;
    const uint32_t crc = OggCrc(page);
    // The checksum sits at offset 22, after the 4-byte capture pattern, version, flags, the 8-byte
    // granule position, the serial number and the sequence number.
    page.replace(22, 4, Le32(crc));
    out += page;
    lacing.clear();
    body.clear();
  };
  for (size_t p = 0; p < packets.size(); ++p) {
    const std::string& packet = packets[p];
    size_t at = 0;
    for (;;) {
      // Lacing values are 255 until the packet's last segment, which is always under 255. A packet
      // whose length is a multiple of 255, such as 510 bytes, therefore ends with a zero-length
      // segment.
      const size_t n = std::min<size_t>(255, packet.size() - at);
      lacing += char(n);
      body.append(packet, at, n);
      at += n;
      // A full segment table forces the page out in the middle of a packet. For example, a
      // 70,000-byte packet fills 255 segments (65,025 bytes) on one page, and the next page is
      // flagged continued because its last segment was a full 255.
      if (lacing.size() == 255) {
        flush(false);
        continued = n == 255;
      }
      if (n < 255) break;
    }
    // Each header packet ends its page, as encoders write them.
    if (!lacing.empty()) flush(p + 1 == packets.size());
    // The continued flag only concerns a packet that spans a page break, so each new packet starts
    // without it.
    continued = false;
  }
  return out;
}
inline std::string Opus(const std::string& comment) {
  // Three packets: the identification header with 11 bytes of 0x01 after its magic, the comment
  // header, and three bytes standing as an audio packet.
  return Ogg({"OpusHead" + std::string(11, '\x01'), "OpusTags" + comment, std::string(3, '\xF8')});
}

// MP4
inline std::string Atom(const std::string& name, const std::string& body) { return Be32(uint32_t(8 + body.size())) + name + body; }
inline std::string Ftyp() { return Atom("ftyp", "M4A " + Be32(0) + "M4A mp42isom"); }
// A data atom holds its type value, a zero locale, then the payload. Type 13 is used below for
// covr and type 1 for the artist text.
inline std::string Data(uint32_t type, const std::string& payload) { return Atom("data", Be32(type) + Be32(0) + payload); }
inline std::string Mp4WithItems(const std::string& items) {
  // The path is moov, udta, meta, ilst. Meta gets four zero version and flag bytes before its
  // children, and hdlr gets a zeroed 25-byte body.
  return Ftyp() + Atom("moov", Atom("udta", Atom("meta", Be32(0) + Atom("hdlr", std::string(25, '\0')) + Atom("ilst", items))));
}

// APEv2 at the end of a file that starts as its format does.
inline std::string ApeItem(const std::string& key, const std::string& value, bool binary = false) {
  // The value size comes first, then the flags (2 when binary), then the key, a NUL and the value.
  // For example, ApeItem("Ab", "c") is 4 + 4 + 2 + 1 + 1 = 12 bytes.
  return Le32(uint32_t(value.size())) + Le32(binary ? 2 : 0) + key + '\0' + value;
}
inline std::string ApeTagged(const std::string& head, const std::string& items, uint32_t count) {
  // The 32-byte footer's size field counts the items plus the footer itself. The count is passed
  // separately, so it can disagree with the items.
  return head + items + "APETAGEX" + Le32(2000) + Le32(uint32_t(items.size() + 32)) + Le32(count) + Le32(0) + std::string(8, '\0');
}

// ID3v2.4 with the frames given; a frame: ID, size, flags, content.
inline std::string Id3Frame(const std::string& id, const std::string& content, uint16_t flags = 0) {
  return id + Synchsafe(uint32_t(content.size())) + char(flags >> 8) + char(flags) + content;
}
// The size is synchsafe, so the frames must total under 2^28 bytes to be written correctly.
inline std::string Id3(const std::string& frames) { return "ID3\x04" + std::string(2, '\0') + Synchsafe(uint32_t(frames.size())) + frames; }
// An APIC frame whose compressed content inflates to `inflated` bytes.
inline std::string CompressedPictureFrame(size_t inflated) {
  // The head is given with its length because it holds NULs: encoding byte 0, the MIME and its
  // NUL, picture type 3, and the empty description's NUL, 13 bytes in all.
  std::string content = std::string("\0image/png\0\x03\0", 13);
  z_stream z{};
  deflateInit(&z, 9);
  std::string zipped;
  std::string zeros(1 << 20, '\0');
  std::string chunk(1 << 16, '\0');
  const std::string head = content;
  size_t left = inflated;
  bool headDone = false;
  // The first pass feeds the 13-byte head, and each later pass feeds up to 1 MiB of zeros until
  // `inflated` zeros are in. The frame therefore inflates to inflated + 13 bytes while only
  // compressed output is ever held.
  for (;;) {
    const std::string& in = headDone ? zeros : head;
    const size_t n = headDone ? std::min(left, zeros.size()) : head.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(n);
    if (headDone) left -= n;
    headDone = true;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // Output is drained in 64 KiB pieces until deflate leaves room in the buffer, a sign it has
    // taken all of this pass's input.
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = uInt(chunk.size());
      deflate(&z, flush);
      zipped.append(chunk.data(), chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  // Compression and a data length indicator: the inflated size first.
  return Id3Frame("APIC", Synchsafe(uint32_t(inflated + head.size())) + zipped, 0x0009);
}

// RIFF / AIFF
inline std::string Chunk(const std::string& id, const std::string& body, bool bigEndian) {
  // The size field leaves out the pad byte. An odd body gets one zero byte so that the next chunk
  // starts on an even offset.
  return id + (bigEndian ? Be32(uint32_t(body.size())) : Le32(uint32_t(body.size()))) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
// The container size counts the 4-byte form type and all the chunks, but not the 8-byte header
// before it.
inline std::string Wav(const std::string& chunks) { return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }
inline std::string Aiff(const std::string& chunks) { return "FORM" + Be32(uint32_t(4 + chunks.size())) + "AIFF" + chunks; }

// Make is run only on demand, so a case costs nothing until a test builds it. Ext is the extension
// to save the result under.
struct TCase {
  const char* name;
  const char* ext;
  std::function<std::string()> make;
  const char* problem;  // a problem the reader must report (nullptr: none needed)
};

// The floods and lies, each with the problem that names its bound.
inline std::vector<TCase> Cases() {
  return {
      {"M4A: 200,000 nested moov atoms", ".m4a",
       [] {
         std::string out;
         constexpr int kDepth = 200000;
         // Each header claims exactly its own 8 bytes plus every atom nested inside it: atom i has
         // 8 × (200000 − i) bytes, so the outermost has 1,600,000 and the innermost 8. Every size
         // is consistent and only the depth is extreme.
         for (int i = 0; i < kDepth; ++i) out += Be32(uint32_t(8 * (kDepth - i))) + "moov";
         return Ftyp() + out;
       },
       nullptr},
      {"M4A: a free atom of 2^63-16 bytes", ".m4a",
       [] { return Ftyp() + Be32(1) + "free" + Be64((uint64_t(1) << 63) - 16) + std::string(9700, '\0'); },
       "an MP4 atom larger than the file"},
      {"M4A: 1 M empty covr data atoms", ".m4a", [] { return Mp4WithItems(Atom("covr", Repeat(Data(13, ""), 1000000))); },
       "more than 4096 MP4 data atoms"},
      {"M4A: 1 M 12-byte data atoms in the artist", ".m4a",
       [] { return Mp4WithItems(Atom("\xA9" "ART", Repeat(Data(1, "abcd"), 1000000))); }, "more than 4096 MP4 data atoms"},
      {"M4A: 1 M top-level free atoms first", ".m4a", [] { return Ftyp() + Repeat(Atom("free", ""), 1000000); },
       "more than 100000 MP4 atoms"},
      {"FLAC: 4 M empty SEEKTABLE blocks", ".flac", [] { return Flac(Repeat(FlacBlock(3, ""), 4000000)); },
       "more than 4096 FLAC metadata blocks"},
      {"FLAC: 100 k tiny PICTURE blocks", ".flac",
       [] { return Flac(Repeat(FlacBlock(6, FlacPicture(3, "image/png", "")), 100000)); },
       "more than 4096 FLAC metadata blocks"},
      {"FLAC: 1.4 M comment fields", ".flac", [] { return Flac(FlacBlock(4, XiphComment({"A=b"}, 1400000), true)); },
       nullptr},
      {"FLAC: a 16 MB artist", ".flac", [] { return Flac(FlacBlock(4, XiphComment({"ARTIST=" + std::string((16u << 20) - 40, 'a')}), true)); },
       "a text longer than 65536 bytes was cut"},
      {"FLAC: four pictures with 16 MB MIME types", ".flac",
       [] { return Flac(Repeat(FlacBlock(6, FlacPicture(3, std::string((16u << 20) - 64, 'a'), "")), 4)); },
       "a picture whose MIME type is longer than 256 bytes"},
      {"FLAC: an ID3v2 picture frame that inflates to 255 MB", ".flac",
       [] { return Id3(CompressedPictureFrame(255u << 20)) + Flac(FlacBlock(1, "", true)); }, "an ID3v2 tag that cannot be read"},
      {"WAV: an ID3v2 picture frame that inflates to 255 MB", ".wav",
       [] { return Wav(Chunk("id3 ", Id3(CompressedPictureFrame(255u << 20)), false)); }, "an ID3v2 tag that cannot be read"},
      {"Opus: a 50 MB artist", ".opus", [] { return Opus(XiphComment({"ARTIST=" + std::string(50u << 20, 'a')})); },
       "a text longer than 65536 bytes was cut"},
      {"Opus: 1 M comment fields", ".opus", [] { return Opus(XiphComment({"ALBUM=x"}, 1000000)); },
       "more than 64 values of one field"},
      {"WavPack: an APEv2 tag of 1 M items", ".wv", [] { return ApeTagged("wvpk", Repeat(ApeItem("Ab", "c"), 1000000), 1000000); },
       "more than 65536 APEv2 items"},
      {"APE: an artist of a\\0 2 M times", ".ape",
       [] { return ApeTagged("MAC ", ApeItem("Artist", Repeat(std::string("a\0", 2), 2000000)), 1); }, "a text longer than 65536 bytes"},
      {"AIFF: an artist of a\\0 1 M times", ".aiff",
       [] { return Aiff(Chunk("ID3 ", Id3(Id3Frame("TPE1", "\x03" + Repeat(std::string("a\0", 2), 1000000))), true)); },
       nullptr},
      {"WAV: 1 M chunks", ".wav", [] { return Wav(Repeat(Chunk("junk", "", false), 1000000)); }, "more than 65536 chunks"},
      {"AIFF: an ID3 chunk of 300 k frames", ".aiff",
       [] { return Aiff(Chunk("ID3 ", Id3(Repeat(Id3Frame("TXXX", "\x03" "a"), 300000)), true)); },
       "an ID3v2 tag that cannot be read"},
  };
}

}  // namespace sleevo::testing::hostile
