// Small JPEG pictures made with libjpeg for the tests and the benchmark.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <string>
#include <vector>

namespace sleevo::testing {

// A width x height RGB picture; noisy pictures compress badly, which makes big files.
inline std::string MakeJpeg(int width, int height, int quality = 85, bool noisy = false) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(width) * 3);
  unsigned seed = 12345;
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245u + 12345u;
        row[size_t(x) * 3 + k] = noisy ? (unsigned char)(seed >> 16) : (unsigned char)((x * (k + 1) + c.next_scanline) & 255);
      }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

}  // namespace sleevo::testing
