// Hostile pictures built in code: small files that claim huge frames, progressive JPEGs with
// thousands of scans, PNGs whose text or image data inflates far beyond what the picture needs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sleevo::testing {

// A flat grey picture, baseline or progressive (libjpeg's standard scan script).
inline std::string FlatGreyJpeg(int width, int height, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(width), 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// One marker segment of a JPEG file, from its 0xFF to the next marker; a scan's entropy-coded
// data belongs to its SOS segment.
struct JpegSegment {
  uint8_t marker;
  size_t begin, end;
};

inline std::vector<JpegSegment> JpegSegments(const std::string& jpg) {
  auto at = [&](size_t i) { return uint8_t(jpg[i]); };
  std::vector<JpegSegment> out;
  size_t i = 2;
  while (i + 4 <= jpg.size() && at(i) == 0xFF) {
    const uint8_t marker = at(i + 1);
    if (marker == 0xD9) {
      out.push_back({marker, i, i + 2});
      break;
    }
    size_t end = i + 2 + ((size_t(at(i + 2)) << 8) | at(i + 3));
    if (marker == 0xDA)
      while (end + 1 < jpg.size() && !(at(end) == 0xFF && at(end + 1) != 0 && (at(end + 1) < 0xD0 || at(end + 1) > 0xD7)))
        ++end;
    out.push_back({marker, i, end});
    i = end;
  }
  return out;
}

// A progressive picture whose first AC scan is repeated `scans` more times: every copy is a few
// bytes (end-of-band runs) yet makes the decoder walk every block of the picture again.
inline std::string ScanBombJpeg(int width, int height, int scans) {
  const std::string base = FlatGreyJpeg(width, height, true);
  std::string head, scan;
  for (const JpegSegment& s : JpegSegments(base)) {
    if (s.marker == 0xD9) break;
    head.append(base, s.begin, s.end - s.begin);
    // Greyscale SOS: length, Ns, Cs/Td-Ta, then Ss.
    if (s.marker == 0xDA && scan.empty() && uint8_t(base[s.begin + 7]) > 0) scan = base.substr(s.begin, s.end - s.begin);
  }
  std::string out = base.substr(0, 2) + head;
  out.reserve(out.size() + scan.size() * size_t(scans) + 2);
  for (int k = 0; k < scans; ++k) out += scan;
  return out + "\xFF\xD9";
}

// A small picture whose frame header claims width x height; strayByte puts one byte of garbage
// right after the start marker, which libjpeg skips with a warning.
inline std::string HugeFrameJpeg(int width, int height, bool progressive, bool strayByte = false) {
  std::string jpg = FlatGreyJpeg(16, 16, progressive);
  for (const JpegSegment& s : JpegSegments(jpg))
    if (s.marker == 0xC0 || s.marker == 0xC2) {
      jpg[s.begin + 5] = char(height >> 8);
      jpg[s.begin + 6] = char(height);
      jpg[s.begin + 7] = char(width >> 8);
      jpg[s.begin + 8] = char(width);
    }
  if (strayByte) jpg.insert(2, 1, '\0');
  return jpg;
}

inline void AppendBigEndian(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
}

inline std::string PngChunk(const char* type, const std::string& data) {
  std::string chunk;
  AppendBigEndian(chunk, uint32_t(data.size()));
  chunk.append(type, 4);
  chunk += data;
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(chunk.size() - 4));
  AppendBigEndian(chunk, uint32_t(crc));
  return chunk;
}

// One zlib stream: `data`, then `zeros` zero bytes, compressed in pieces so that the zeros are
// never held uncompressed.
inline std::string Deflate(const std::string& data, size_t zeros) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string out;
  std::vector<unsigned char> buf(1 << 16);
  const std::vector<unsigned char> zero(1 << 20, 0);
  auto pump = [&](const unsigned char* in, size_t n, int flush) {
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = uInt(n);
    do {
      z.next_out = buf.data();
      z.avail_out = uInt(buf.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  };
  pump(reinterpret_cast<const unsigned char*>(data.data()), data.size(), zeros ? Z_NO_FLUSH : Z_FINISH);
  while (zeros > 0) {
    const size_t n = zeros < zero.size() ? zeros : zero.size();
    zeros -= n;
    pump(zero.data(), n, zeros ? Z_NO_FLUSH : Z_FINISH);
  }
  deflateEnd(&z);
  return out;
}

// A width x height 8-bit grey PNG; its image data stream goes on with trailingZeros bytes past the
// last row, and textChunks zTXt chunks that each inflate to textBytes stand before the image data.
inline std::string InflatingPng(int width, int height, size_t trailingZeros, int textChunks, size_t textBytes) {
  std::string ihdr;
  AppendBigEndian(ihdr, uint32_t(width));
  AppendBigEndian(ihdr, uint32_t(height));
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // depth 8, grey, deflate, no filter, no interlace
  std::string rows;
  for (int y = 0; y < height; ++y) rows += '\0' + std::string(size_t(width), char(0x60));
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += PngChunk("IHDR", ihdr);
  if (textChunks > 0) {
    const std::string ztxt = std::string("Comment\0\0", 9) + Deflate("", textBytes);
    for (int k = 0; k < textChunks; ++k) png += PngChunk("zTXt", ztxt);
  }
  png += PngChunk("IDAT", Deflate(rows, trailingZeros));
  png += PngChunk("IEND", "");
  return png;
}

struct Bomb {
  const char* name;
  std::string bytes;
};

// Small JPEG files that each would take a lot of memory or processor time to show.
inline std::vector<Bomb> JpegBombs() {
  return {
      {"progressive, 30000 x 30000 declared", HugeFrameJpeg(30000, 30000, true)},
      {"baseline, 65500 x 65500 declared", HugeFrameJpeg(65500, 65500, false)},
      {"12000 x 12000 behind a stray byte", HugeFrameJpeg(12000, 12000, false, true)},
      {"30000 x 30000 behind a stray byte", HugeFrameJpeg(30000, 30000, false, true)},
      {"5000 scans over 4096 x 4096", ScanBombJpeg(4096, 4096, 5000)},
  };
}

// What a decode may take at most: four times the file, and 50 MB.
inline long long MemoryGoal(const std::string& bytes) { return 4LL * (long long)bytes.size() + (50LL << 20); }

}  // namespace sleevo::testing
