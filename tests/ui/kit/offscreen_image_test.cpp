// Off-screen images: the three operators land on the pixels they name and nowhere else, images
// scale into their rectangle, pixels come from memory or from PNG files, and layer masks record
// where the renderer draws them.
#include "ui/kit/offscreen_image.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ui/kit/png_writer.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/layer.h"
#include "ui/kit/render.h"

namespace kui {
namespace {

using Pixel = std::array<uint8_t, 4>;

// A memory image of one colour, dropped when the fixture goes.
class Images {
 public:
  // Pixels live in a store shared through ImagePixels and are found by name, so they would outlast
  // the test without this. The snapshot test removes its image by hand first, so the same name can
  // be removed twice.
  ~Images() {
    for (const Image& image : made_) ImagePixels::remove(image.name);
  }
  Image solid(int width, int height, Pixel colour) {
    Bitmap bitmap(width, height);
    // Steps by four because a pixel is four bytes in the order red, green, blue, alpha.
    for (size_t i = 0; i < bitmap.rgba.size(); i += 4)
      std::copy(colour.begin(), colour.end(), bitmap.rgba.begin() + i);
    return keep(ImagePixels::add(std::move(bitmap)));
  }
  // Hands the image back so that a call which creates one can be wrapped in place; use it for
  // images that were not made by solid().
  Image keep(Image image) {
    made_.push_back(image);
    return image;
  }

 private:
  std::vector<Image> made_;
};

constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kClear = {0, 0, 0, 0};

TEST(OffscreenImageTest, EachOperatorCompositesOnlyInsideItsRectangle) {
  Images images;
  const Image blue = images.solid(2, 1, kBlue);
  // Colours are straight, not multiplied by alpha: half-transparent red keeps its full 255 in the
  // red byte.
  const Image halfRed = images.solid(2, 1, {255, 0, 0, 128});
  const Image green = images.solid(4, 1, kGreen);
  struct Case {
    const char* name;
    CompositingOperation operation;
    // Source-over at x 1: red gives 255 * 128 / 255 = 128, the blue beneath keeps 255 * 127 / 255
    // = 127, and the alpha stays 255. Source-in scales the source by the alpha already there, so
    // it is whole over blue and gone over nothing. Destination-over shows the source only where
    // the blue does not cover it.
    Pixel insideOverBlue;   // at x 1, where blue lies under the drawn image
    Pixel insideOverClear;  // at x 2, drawn but with nothing under it
  };
  // The half-transparent red is drawn over x 1 and 2; blue lies at x 0 and 1.
  const Case cases[] = {
      {"source-over", CompositingOperation::kSourceOver, {128, 0, 127, 255}, {255, 0, 0, 128}},
      {"source-in", CompositingOperation::kSourceIn, {255, 0, 0, 128}, kClear},
      {"destination-over", CompositingOperation::kDestinationOver, kBlue, {255, 0, 0, 128}},
  };
  for (const Case& c : cases) {
    // A fresh bitmap for each case, so one operator's result is not the background of the next.
    OffscreenImage bitmap(Size(4, 1));
    bitmap.drawImage(blue, Point(0, 0), CompositingOperation::kSourceOver);
    bitmap.drawImage(halfRed, Point(1, 0), c.operation);
    // Matters most for source-in: applied to the whole bitmap it would clear this blue pixel,
    // because the source has nothing here. The operator has to stop at the edge of the drawn
    // rectangle.
    EXPECT_EQ(bitmap.pixels().pixelAt(0, 0), kBlue) << c.name << ": left of the rectangle";
    EXPECT_EQ(bitmap.pixels().pixelAt(1, 0), c.insideOverBlue) << c.name;
    EXPECT_EQ(bitmap.pixels().pixelAt(2, 0), c.insideOverClear) << c.name;
    EXPECT_EQ(bitmap.pixels().pixelAt(3, 0), kClear) << c.name << ": right of the rectangle";
  }

  // A card behind a picture kept to a mask: the picture where the mask is, the card elsewhere.
  OffscreenImage card(Size(4, 1));
  // The order of the three steps counts. The opaque black at x 1 and 2 is only a mask; source-in
  // then replaces it with the picture, and the green goes underneath last, so it fills what is
  // still clear or translucent.
  card.drawImage(images.solid(2, 1, {0, 0, 0, 255}), Point(1, 0), CompositingOperation::kSourceOver);
  card.drawImage(halfRed, Point(1, 0), CompositingOperation::kSourceIn);
  card.drawImage(green, Point(0, 0), CompositingOperation::kDestinationOver);
  EXPECT_EQ(card.pixels().pixelAt(0, 0), kGreen);
  // The red has alpha 128, so it gives 128 and lets 127 of the green below show through.
  EXPECT_EQ(card.pixels().pixelAt(1, 0), (Pixel{128, 127, 0, 255}));
  EXPECT_EQ(card.pixels().pixelAt(3, 0), kGreen);
}

TEST(OffscreenImageTest, ImagesScaleIntoTheirRectangleAndMissingOnesDrawClear) {
  Images images;
  Bitmap quarters(2, 2);
  const Pixel corners[] = {kRed, kBlue, kGreen, {255, 255, 255, 255}};
  // Pixels are stored row by row: red and blue form the top row, green and white the bottom one.
  for (size_t i = 0; i < 4; ++i)
    std::copy(corners[i].begin(), corners[i].end(), quarters.rgba.begin() + i * 4);
  const Image picture = images.keep(ImagePixels::add(quarters));
  EXPECT_EQ(picture.size, Size(2, 2));

  OffscreenImage bitmap(Size(9, 9));
  // The 2 x 2 picture fills x and y from 1 to 8, so a source pixel covers a 4 x 4 block. Row and
  // column 0 lie outside and must stay clear; the checks look at the outermost pixel of each
  // block.
  bitmap.drawImage(picture, Rect(1, 1, 8, 8), CompositingOperation::kSourceOver);
  EXPECT_EQ(bitmap.pixels().pixelAt(0, 0), kClear);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 1), kRed);
  EXPECT_EQ(bitmap.pixels().pixelAt(8, 1), kBlue);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 8), kGreen);
  EXPECT_EQ(bitmap.pixels().pixelAt(8, 8), (Pixel{255, 255, 255, 255}));

  // Made smaller, a picture is averaged: no source pixel is skipped.
  OffscreenImage small(Size(1, 1));
  small.drawImage(picture, Rect(0, 0, 1, 1), CompositingOperation::kSourceOver);
  // Each colour channel is 255 in two of the four source pixels, so its mean is 510 / 4 = 127.5,
  // rounded up to 128. All four are opaque, so alpha stays 255.
  EXPECT_EQ(small.pixels().pixelAt(0, 0), (Pixel{128, 128, 128, 255}));

  // What has no pixels is a transparent picture: over, it changes nothing; in, it clears.
  bitmap.drawImage(Image{"no-such-picture", Size(4, 4)}, Point(1, 1), CompositingOperation::kSourceOver);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 1), kRed);
  // The 4 x 4 rectangle at (1, 1) ends at x and y 4. Source-in with a transparent source clears
  // inside it, and the white corner at (8, 8) must survive.
  bitmap.drawImage(Image{"no-such-picture", Size(4, 4)}, Point(1, 1), CompositingOperation::kSourceIn);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 1), kClear);
  EXPECT_EQ(bitmap.pixels().pixelAt(8, 8), (Pixel{255, 255, 255, 255}));
}

TEST(OffscreenImageTest, TheImageIsASnapshotThatDrawsUntilRemoved) {
  Images images;
  OffscreenImage bitmap(Size(3, 2));
  bitmap.drawImage(images.solid(1, 1, kRed), Rect(0, 0, 3, 2), CompositingOperation::kSourceOver);
  // image() registers the snapshot under a name of its own, so it needs keep() like any other
  // image made here.
  const Image made = images.keep(bitmap.image());
  bitmap.drawImage(images.solid(1, 1, kBlue), Rect(0, 0, 3, 2), CompositingOperation::kSourceOver);
  EXPECT_EQ(made.size, Size(3, 2));
  // An assertion, not an expectation, because the next line dereferences the pointer.
  ASSERT_NE(ImagePixels::pixelsOf(made), nullptr);
  EXPECT_EQ(ImagePixels::pixelsOf(made)->pixelAt(2, 1), kRed) << "later drawing does not reach the image";
  // The Image value itself lives on; only its pixels leave the store, after which the lookup gives
  // null.
  ImagePixels::remove(made.name);
  EXPECT_EQ(ImagePixels::pixelsOf(made), nullptr);
}

TEST(OffscreenImageTest, PNGRoundTripsAndFilesAreReadByPath) {
  Bitmap bitmap(3, 2);
  // The cast wraps modulo 256, giving varied bytes and translucent alphas: byte 3 is 111, byte 7
  // is 259 - 256 = 3. With an alpha that low, a codec that multiplied colours by alpha on the way
  // would not give them back exactly.
  for (size_t i = 0; i < bitmap.rgba.size(); ++i) bitmap.rgba[i] = static_cast<uint8_t>(i * 37);
  const std::string png = ImagePixels::encodePNG(bitmap);
  EXPECT_EQ(ImagePixels::decodePNG(png), bitmap);

  // The process id keeps test processes running at the same time from writing to the same file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("offscreen-image-test-" + std::to_string(::getpid()) + ".png"))
                               .string();
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before it is read.
  std::ofstream(path, std::ios::binary) << png;
  // Nothing was added to the store under this name, so the pixels have to come from the file at
  // that path.
  std::shared_ptr<const Bitmap> read = ImagePixels::pixelsOf(Image{path, Size(3, 2)});
  // Removed before the assertion, which would leave the test early and the file behind.
  std::filesystem::remove(path);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*read, bitmap);

  // A header claiming more pixels than any picture here has is refused before room is made.
  std::string huge = png;
  // Width and height are big-endian 32-bit numbers at bytes 16 to 23, after the signature and the
  // chunk's length and type. The explicit length is needed because the literal begins with a zero
  // byte, where a plain C string would end.
  huge.replace(16, 8, std::string("\x00\x00\x20\x00\x00\x00\x20\x00", 8));  // 8192 x 8192
  for (const std::string& bad :
       {std::string(), std::string("\xff\xd8\xff\0 a picture", 14), png.substr(0, 40), huge}) {
    EXPECT_FALSE(ImagePixels::decodePNG(bad)) << bad.size();
    EXPECT_FALSE(ImagePixels::imageWithData(bad)) << "no decoder is installed headless";
  }
  Images images;
  // Unlike decodePNG, which returns the bitmap, this returns a named image, so it is handed to
  // keep() for removal.
  std::optional<Image> decoded = ImagePixels::imageWithData(png);
  ASSERT_TRUE(decoded);
  images.keep(*decoded);
  EXPECT_EQ(decoded->size, Size(3, 2));
}

// A path that cannot be read as a file (here a folder) gives no pixels, like a missing file.
TEST(OffscreenImageTest, APathThatCannotBeReadGivesNoPixels) {
  // On POSIX systems a folder can be opened for reading and only the read itself fails, so a
  // successful open is no proof that there is data.
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(ImagePixels::pixelsOf(Image{folder, Size(3, 2)}), nullptr);
}

// A picture of extreme proportions, reduced in one pass over its pixels, still averages every one
// of them; sizes that overflow whole pixels draw nothing.
TEST(OffscreenImageTest, ShrinkingAVeryWidePictureAveragesIt) {
  Images images;
  Bitmap wide(1 << 20, 1);
  for (int x = 0; x < wide.width; ++x) {
    // The colour changes at x 524288, exactly the middle, so that reductions to an even width have
    // no mixed column.
    const Pixel& colour = x < wide.width / 2 ? kRed : kBlue;
    std::copy(colour.begin(), colour.end(), wide.rgba.begin() + static_cast<ptrdiff_t>(x) * 4);
  }
  const Image picture = images.keep(ImagePixels::add(std::move(wide)));
  OffscreenImage card(Size(256, 256));
  // Each of the 256 columns averages 1048576 / 256 = 4096 source pixels. The change of colour
  // falls between columns 127 and 128, so the outer columns are pure red and pure blue. The single
  // source row is stretched over the full height.
  card.drawImage(picture, Rect(0, 0, 256, 256), CompositingOperation::kSourceOver);
  EXPECT_EQ(card.pixels().pixelAt(0, 0), kRed);
  EXPECT_EQ(card.pixels().pixelAt(255, 255), kBlue);
  OffscreenImage one(Size(1, 1));
  one.drawImage(picture, Rect(0, 0, 1, 1), CompositingOperation::kSourceOver);
  // Half of the source is red and half blue, so both channels average 127.5 and round up to 128.
  EXPECT_EQ(one.pixels().pixelAt(0, 0), (Pixel{128, 0, 128, 255})) << "half of each";

  // The first rectangle is far smaller than a pixel. The second starts at -1e300 and its far edge
  // comes out at 0, just touching the bitmap. The third starts beyond the largest 32-bit int,
  // 2147483647, and converting such a double to int is undefined in C++, so range checks have to
  // come before the conversion.
  for (const Rect& r : {Rect(0, 0, 1e-300, 1e-300), Rect(-1e300, -1e300, 1e300, 1e300), Rect(3e9, 0, 1, 1)}) {
    OffscreenImage bitmap(Size(4, 4));
    bitmap.drawImage(picture, r, CompositingOperation::kSourceOver);
    EXPECT_EQ(bitmap.pixels().pixelAt(0, 0), kClear);
  }
  // 1e12 x 1e12 is 1e24 pixels, more than 64 bits can count, so the size must be refused before it
  // is multiplied out or allocated.
  OffscreenImage overflowing(Size(1e12, 1e12));
  EXPECT_TRUE(overflowing.pixels().isEmpty());
  // A negative side becomes 0 on its own; the other side keeps its value.
  EXPECT_EQ(OffscreenImage(Size(-3, 5)).size(), Size(0, 5));
  EXPECT_EQ(ImagePixels::encodePNG(Bitmap()), "") << "an empty bitmap has no PNG";
}

// PNG in every form libpng writes decodes to straight RGBA: palettes with their transparency,
// small and 16-bit depths, Adam7 interlacing, a grey or RGB colour made clear.
TEST(OffscreenImageTest, PNGOfEveryKindDecodes) {
  using kui_test::PNGFile;
  // The rows are captured by value because the returned function is stored in a PNGFile and called
  // long after the argument is gone.
  auto rowsOf = [](std::vector<std::vector<png_byte>> rows) {
    return [rows](uint32_t y) { return rows[y]; };
  };
  struct Case {
    const char* what;
    PNGFile file;
    std::vector<Pixel> wanted;  // row by row
  };
  // The byte 00011011 packs four 2-bit palette indices, highest bits first: 0, 1, 2, 3. The
  // transparency list has only two entries, 255 and 0, so index 1 is clear, and indices 2 and 3,
  // beyond its end, are opaque.
  PNGFile palette{4,
                  1,
                  PNG_COLOR_TYPE_PALETTE,
                  2,
                  false,
                  {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}},
                  {255, 0},
                  std::nullopt,
                  rowsOf({{0b00011011}})};
  // Two bytes a sample, high byte first. The first pixel is FFFF, 0000, 8080, which reduces to
  // 255, 0, 128, since 0x8080 / 257 = 128.
  PNGFile deep{2,
               1,
               PNG_COLOR_TYPE_RGB,
               16,
               false,
               {},
               {},
               std::nullopt,
               rowsOf({{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}})};
  // One byte holds eight pixels, highest bit first, so only pixels 0 and 2 are white.
  PNGFile bits{8, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, std::nullopt, rowsOf({{0b10100000}})};
  png_color_16 clearGrey{};
  clearGrey.gray = 7;
  // The sample equal to the clear value 7 becomes transparent; 200 does not match and stays
  // opaque.
  PNGFile grey{2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, clearGrey, rowsOf({{7, 200}})};
  png_color_16 clearRGB{};
  clearRGB.red = 1;
  clearRGB.green = 2;
  clearRGB.blue = 3;
  // A pixel is clear only if all three samples match: 1, 2, 3 does, 4, 5, 6 does not.
  PNGFile rgb{2, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, clearRGB, rowsOf({{1, 2, 3, 4, 5, 6}})};
  // Adam7 works in 8 x 8 tiles, so 9 x 9 also covers partial tiles at the right and bottom.
  // writePNG asks for all rows again in each of the seven passes, so this function must give the
  // same row for the same y. Columns, rows and their sums all leave a mark in the samples, so a
  // pixel put in the wrong place shows up.
  PNGFile interlaced{
      9, 9, PNG_COLOR_TYPE_RGBA, 8, true, {}, {}, std::nullopt, [](uint32_t y) {
        std::vector<png_byte> row;
        for (uint32_t x = 0; x < 9; ++x) {
          for (png_byte sample : {png_byte(x * 20), png_byte(y * 20), png_byte(x + y), png_byte(255 - x)})
            row.push_back(sample);
        }
        return row;
      }};
  // Built with the same formulas as the rows above; the two must be changed together.
  std::vector<Pixel> interlacedPixels;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x)
      interlacedPixels.push_back({static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 20),
                                  static_cast<uint8_t>(x + y), static_cast<uint8_t>(255 - x)});
  }
  const std::vector<Case> cases = {
      {"palette of 2 bits with transparency",
       palette,
       {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 255}, {10, 20, 30, 255}}},
      {"16 bits a sample", deep, {{255, 0, 128, 255}, {0, 255, 0, 255}}},
      {"1 bit grey",
       bits,
       {{255, 255, 255, 255},
        {0, 0, 0, 255},
        {255, 255, 255, 255},
        {0, 0, 0, 255},
        {0, 0, 0, 255},
        {0, 0, 0, 255},
        {0, 0, 0, 255},
        {0, 0, 0, 255}}},
      {"grey with a clear value", grey, {{0, 0, 0, 0}, {200, 200, 200, 255}}},
      {"RGB with a clear colour", rgb, {{0, 0, 0, 0}, {4, 5, 6, 255}}},
      {"interlaced", interlaced, interlacedPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string png = kui_test::writePNG(c.file);
    ASSERT_FALSE(png.empty());
    std::optional<Bitmap> decoded = ImagePixels::decode(png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, static_cast<int>(c.file.width));
    ASSERT_EQ(decoded->height, static_cast<int>(c.file.height));
    for (size_t i = 0; i < c.wanted.size(); ++i) {
      // Turns the running index into a position: with width 9, index 10 is x 1, y 1.
      const int x = static_cast<int>(i % c.file.width), y = static_cast<int>(i / c.file.width);
      Pixel got = decoded->pixelAt(x, y);
      if (got[3] == 0) got = kClear;  // a clear pixel's colour is nobody's business
      EXPECT_EQ(got, c.wanted[i]) << x << "," << y;
    }
  }
}

// The installed decoder is told the limit, and what it answers beyond the limit is refused all
// the same; PNG never reaches it.
TEST(OffscreenImageTest, TheInstalledDecoderIsHeldToTheLimit) {
  uint64_t told = 0;
  int calls = 0;
  // This decoder stands for the whole process, and the lambda refers to told and calls, so it must
  // not stay installed once the test has returned.
  ImagePixels::setDecoder([&](const std::string& bytes, uint64_t maxPixels) -> std::optional<Bitmap> {
    told = maxPixels;
    ++calls;
    Bitmap answer;
    // 8192 x 2048 is exactly 1 << 24 pixels, so a width of 8193 goes over the limit by one column
    // of 2048. No bytes are supplied for it; the 2 x 2 answer carries its full 2 * 2 * 4 = 16.
    answer.width = bytes == "wide" ? 8193 : 2;
    answer.height = bytes == "wide" ? 2048 : 2;
    answer.rgba.resize(bytes == "wide" ? 0 : 16, 255);
    return answer;
  });
  EXPECT_FALSE(ImagePixels::decode("wide"));
  EXPECT_EQ(told, uint64_t{1} << 24);
  std::optional<Bitmap> read = ImagePixels::decode("fine");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pixelAt(1, 1), (Pixel{255, 255, 255, 255}));
  // The first 30 bytes still hold the PNG signature, which is enough for the file to count as PNG
  // although its header chunk is cut off.
  EXPECT_FALSE(ImagePixels::decode(ImagePixels::encodePNG(Bitmap(2, 2)).substr(0, 30)));
  EXPECT_EQ(calls, 2) << "PNG, even damaged, is read by the PNG decoder alone";
  ImagePixels::setDecoder(nullptr);
}

// Damaged or malformed files are refused: checksums, the header's methods, the data's size.
TEST(OffscreenImageTest, DamagedPNGIsRefused) {
  Bitmap bitmap(4, 4);
  for (size_t i = 0; i < bitmap.rgba.size(); ++i) bitmap.rgba[i] = static_cast<uint8_t>(i * 13);
  const std::string png = ImagePixels::encodePNG(bitmap);
  // The untouched file must decode first; otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_EQ(ImagePixels::decodePNG(png), bitmap);
  // The header chunk: length at 8, type at 12, fields from 16 (width, height, depth, colour,
  // compression at 26, filter at 27, interlace at 28), CRC at 29; the data chunk follows at 33.
  auto changed = [&](size_t at, char to) {
    std::string copy = png;
    copy[at] = to;
    return copy;
  };
  // Recomputes a chunk's checksum after one of its fields was changed, so that the refusal comes
  // from the field and not from a stale checksum. The CRC covers type and data but not the length,
  // hence length + 4 bytes from chunk + 4. For the header at 8 with length 13 it is stored at 8 +
  // 8 + 13 = 29.
  auto withCRC = [](std::string file, size_t chunk) {
    // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
    // otherwise widen to a number with its high bits set.
    const uint32_t length = (uint32_t(uint8_t(file[chunk])) << 24) |
                            (uint32_t(uint8_t(file[chunk + 1])) << 16) |
                            (uint32_t(uint8_t(file[chunk + 2])) << 8) | uint32_t(uint8_t(file[chunk + 3]));
    uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.data() + chunk + 4), length + 4));
    // Stored big-endian: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i)
      file[chunk + 8 + length + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
    return file;
  };
  // Byte 17 belongs to the width and its checksum is left stale. Flipping a bit with ^ 0x40 is
  // sure to change the byte, whatever it was. The closing IEND chunk takes the last 12 bytes, so
  // cutting 16 also takes the checksum of the chunk before it.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a header whose checksum is wrong", changed(17, '\x7f')},
      {"data whose checksum is wrong",
       changed(png.size() - 20, static_cast<char>(png[png.size() - 20] ^ 0x40))},
      {"an unknown compression method", withCRC(changed(26, 1), 8)},
      {"an unknown filter method", withCRC(changed(27, 1), 8)},
      {"a depth the colour type has not", withCRC(changed(24, 4), 8)},
      {"cut short", png.substr(0, png.size() - 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Guards against a change that happens to write the value already there, which would leave a
    // valid file.
    ASSERT_NE(c.bytes, png);
    EXPECT_FALSE(ImagePixels::decodePNG(c.bytes));
  }
}

// Layer masks: the masked layer draws as the content of a masked group, the mask after it.
class ColouredLayer : public LayerDelegate {
 public:
  // White differs from the black background and the red sublayer, so the recorded fills show where
  // the delegate's drawing falls in the order.
  void drawLayer(Layer& layer, DrawContext& context) override {
    context.setFillColor(Color::white());
    context.fillRect(layer.bounds());
  }
};

TEST(LayerMaskTest, TheMaskDrawsAfterTheLayersWholeContent) {
  ColouredLayer content;
  std::shared_ptr<Layer> root = Layer::create();
  std::shared_ptr<Layer> masked = Layer::create();
  masked->setFrame({10, 20, 30, 30});
  masked->setBackgroundColor(Color::black());
  masked->setDelegate(&content);
  std::shared_ptr<Layer> sub = Layer::create();
  sub->setFrame({0, 0, 5, 5});
  sub->setBackgroundColor(Color::rgb255(255, 0, 0));
  masked->addSublayer(sub);
  std::shared_ptr<Layer> mask = Layer::create();
  mask->setFrame({2, 2, 20, 20});
  mask->setBackgroundColor(Color::black());
  masked->setMask(mask);
  root->addSublayer(masked);
  EXPECT_EQ(mask->superlayer(), nullptr) << "a mask is no sublayer";

  RecordingDrawContext context;
  renderLayer(*root, context);
  // Inside the group come the background, the delegate's drawing and then the sublayer; the mask
  // follows beginMask. The mask's translate(2, 2) sits within translate(10, 20), so its frame is
  // in the masked layer's coordinates. The sublayer starts at the origin and records no
  // translation.
  EXPECT_EQ(context.operations(), (std::vector<std::string>{
                                      "save",
                                      "save",
                                      "translate(10, 20)",
                                      "beginMaskedGroup",
                                      "fill rect(0, 0, 30, 30) #000000FF",
                                      "fill rect(0, 0, 30, 30) #FFFFFFFF",
                                      "save",
                                      "fill rect(0, 0, 5, 5) #FF0000FF",
                                      "restore",
                                      "beginMask",
                                      "save",
                                      "translate(2, 2)",
                                      "fill rect(0, 0, 20, 20) #000000FF",
                                      "restore",
                                      "endMaskedGroup",
                                      "restore",
                                      "restore",
                                  }));

  masked->setMask(nullptr);
  // The recorder accumulates, so the earlier beginMask must be cleared before counting.
  context.clear();
  renderLayer(*masked, context);
  EXPECT_EQ(std::count(context.operations().begin(), context.operations().end(), "beginMask"), 0);
}

// A mask that would draw the layer it masks, or that is drawn elsewhere, is refused; a change to
// the mask asks for its layer to be displayed again, until it is replaced.
TEST(LayerMaskTest, MasksThatCannotBeDrawnAreRefusedAndChangesReachTheirLayer) {
  std::shared_ptr<Layer> root = Layer::create(), host = Layer::create(), child = Layer::create();
  root->addSublayer(host);
  host->addSublayer(child);
  std::shared_ptr<Layer> mask = Layer::create(), other = Layer::create();
  // Gives this layer a mask of its own, which the last line of the test replaces.
  ASSERT_TRUE(other->setMask(Layer::create()));
  const struct {
    const char* what;
    std::shared_ptr<Layer> candidate;
  } refused[] = {
      {"itself", host},
      {"its tree's root", root},
      {"a layer in a tree", child},
  };
  for (const auto& c : refused) {
    if (!c.candidate) continue;
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(host->setMask(c.candidate));
    EXPECT_EQ(host->mask(), nullptr);
  }
  ASSERT_TRUE(host->setMask(mask));
  EXPECT_FALSE(other->setMask(mask)) << "a mask masks one layer";
  // host is already masked by mask, so accepting this would make drawing run from host to mask and
  // back without end.
  EXPECT_FALSE(mask->setMask(host)) << "masks leading back";
  std::shared_ptr<Layer> inner = Layer::create();
  ASSERT_TRUE(mask->setMask(inner));
  // The same loop one step longer: host, mask, inner, host. The check has to follow the whole
  // chain of masks.
  EXPECT_FALSE(inner->setMask(host)) << "through a mask's mask";
  root->addSublayer(mask);
  EXPECT_EQ(mask->superlayer(), nullptr) << "a mask joins no tree";

  // Both flags are cleared first, so a true on host can only come from the change made to its
  // mask.
  host->markDisplayed();
  mask->markDisplayed();
  mask->setNeedsDisplay();
  EXPECT_TRUE(host->needsDisplay());
  host->markDisplayed();
  mask->setFrame(Rect(5, 5, 10, 10));
  EXPECT_TRUE(host->needsDisplay()) << "the mask moved";
  host->markDisplayed();
  inner->setNeedsDisplay();
  EXPECT_TRUE(host->needsDisplay()) << "through the mask's own mask";

  // Clearing the mask must cut the link in both directions: changes to mask no longer reach host,
  // and mask is free to be given to another layer.
  ASSERT_TRUE(host->setMask(nullptr));
  host->markDisplayed();
  mask->setNeedsDisplay();
  EXPECT_FALSE(host->needsDisplay()) << "a replaced mask reaches nothing";
  EXPECT_TRUE(other->setMask(mask)) << "and may mask another";
}

}  // namespace
}  // namespace kui
