// Pictures made in memory: an off-screen bitmap that images are composited into, and the pixel
// source that finds the pixels of any image (image.h) for it.
//
// OffscreenImage: RGBA, 8 bits a sample, a pixel a point, transparent at first. Each draw
// composites one image, scaled into a rectangle (bilinear; averaged over each pixel where it
// shrinks), at full opacity with one of three operators,
// within that rectangle only (outside it the bitmap keeps what it has):
//   source-over       the image over what is there
//   source-in         the image only where the bitmap is opaque, as much as it is (the bitmap's
//                     alpha masks the image; what was there goes)
//   destination-over  the image behind what is there
// The bitmap reads back as its pixels and as an image that every backend draws (registered with
// ImagePixels under a name of its own), and encodes as PNG.
//
// ImagePixels: the pixels of an image are those registered in memory under its name, else those
// of the file the name stands for (an absolute path, else a resource of the main bundle by the
// name as given or with ".png"), decoded once and kept. PNG is decoded here (libpng: every colour
// type, depth and interlacing, transparency chunks, checksums); the backend may install a decoder
// for the other formats it reads. No picture of more than 2^24 pixels is decoded, whichever
// decoder reads it: the pictures come from the network, and none this application draws is that
// large. An image whose pixels cannot be found or decoded has none, and draws as a transparent one
// would.
//
// Threads: OffscreenImage is used by one thread at a time; ImagePixels may be called from any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/image.h"

namespace kui {

// The names of pictures registered in memory start so; no file path or bundle resource does.
inline constexpr char kMemoryImagePrefix[] = "memory-image:";

// Straight (not premultiplied) RGBA, rows top down, 4 bytes a pixel.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Bitmap() = default;
  // Transparent.
  Bitmap(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // The pixel's four samples; transparent black outside the bitmap.
  std::array<uint8_t, 4> pixelAt(int x, int y) const;
  bool operator==(const Bitmap&) const = default;
};

enum class CompositingOperation { kSourceOver, kSourceIn, kDestinationOver };

class OffscreenImage {
 public:
  // Of the size rounded to whole pixels (nothing below 0); empty beyond 2^24 pixels.
  explicit OffscreenImage(Size size);

  Size size() const { return Size(pixels_.width, pixels_.height); }
  // Composites the image scaled into `destination` (bitmap points, origin top left).
  void drawImage(const Image& image, const Rect& destination, CompositingOperation operation);
  // At its own size with its top left corner at `at`.
  void drawImage(const Image& image, Point at, CompositingOperation operation) {
    drawImage(image, Rect(at, image.size), operation);
  }

  const Bitmap& pixels() const { return pixels_; }
  // The pixels as they are now, registered under a new name: later drawing into the bitmap does
  // not change the image. The caller removes it (ImagePixels::remove) when done with it.
  Image image() const;
  // The pixels as a PNG file.
  std::string pngData() const;

 private:
  Bitmap pixels_;
};

class ImagePixels {
 public:
  // Decodes the bytes, refusing (answering none) a picture of more than `maxPixels` pixels before
  // making room for them.
  using Decoder = std::function<std::optional<Bitmap>(const std::string& bytes, uint64_t maxPixels)>;

  // The image's pixels (see above), or null.
  static std::shared_ptr<const Bitmap> pixelsOf(const Image& image);
  // Registers the pixels under a new name and answers the image, a point a pixel.
  static Image add(Bitmap pixels);
  // Forgets pixels registered in memory; other names are left alone.
  static void remove(const std::string& name);
  // Whether the name is one of pixels registered in memory, and those pixels.
  static std::shared_ptr<const Bitmap> inMemory(const std::string& name);
  // The encoded picture (a file's bytes) decoded and registered; none when it cannot be decoded.
  static std::optional<Image> imageWithData(const std::string& bytes);

  // The decoder for the formats other than PNG; none (the default) reads nothing more.
  static void setDecoder(Decoder decoder);
  // PNG here, the rest by the installed decoder; none beyond 2^24 pixels.
  static std::optional<Bitmap> decode(const std::string& bytes);
  static bool isPNG(const std::string& bytes);
  static std::optional<Bitmap> decodePNG(const std::string& bytes);
  // Empty for an empty bitmap.
  static std::string encodePNG(const Bitmap& bitmap);
};

}  // namespace kui
