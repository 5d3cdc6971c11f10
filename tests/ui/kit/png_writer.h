// PNG files of any colour type, depth and interlacing written with libpng, for the tests of the
// decoders: `rows` yields each row's packed samples as libpng takes them (big-endian 16-bit).
#pragma once

#include <png.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kui_test {

struct PNGFile {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = PNG_COLOR_TYPE_RGBA;
  int depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;       // tRNS of a palette picture
  std::optional<png_color_16> clearColour;  // tRNS of a grey or RGB picture
  std::function<std::vector<png_byte>(uint32_t y)> rows;
};

inline std::string writePNG(const PNGFile& file) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, file.width, file.height, file.depth, file.colourType,
               file.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!file.palette.empty())
    png_set_PLTE(png, info, file.palette.data(), static_cast<int>(file.palette.size()));
  if (!file.paletteAlpha.empty())
    png_set_tRNS(png, info, file.paletteAlpha.data(), static_cast<int>(file.paletteAlpha.size()), nullptr);
  if (file.clearColour) png_set_tRNS(png, info, nullptr, 0, &*file.clearColour);
  // Marked sRGB, as pictures from cameras and the web are: 16-bit samples are not taken as linear.
  png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  const int passes = file.interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < file.height; ++y) {
      std::vector<png_byte> row = file.rows(y);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace kui_test
