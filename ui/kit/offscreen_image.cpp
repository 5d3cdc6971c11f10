/*
 * Draws images into an RGBA buffer with bilinear sampling and premultiplied compositing, and keeps
 * the process-wide store that turns image names into pixels. drawImage gets its source from
 * pixelsOf, which tries the in-memory bitmaps, then the cache of files, and at last reads and
 * decodes the file. PNG goes through libpng, other formats through the decoder that was set. One
 * mutex guards the store and is not held while a file is read or decoded.
 */
#include "ui/kit/offscreen_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "ui/kit/bundle.h"
#include "ui/kit/file_contents.h"

namespace kui {

namespace {

// Shared by all threads under its mutex. The bitmaps are const and reference counted, so a pointer
// handed out stays valid after its entry is erased. Nothing erases from files, so a file is not
// read again once its result, good or null, is stored.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Bitmap>> memory;
  std::map<std::string, std::shared_ptr<const Bitmap>> files;  // null: not found or unreadable
  ImagePixels::Decoder decoder;
  // Only goes up, so the name of a removed image is not given to another one.
  uint64_t next = 1;
};

Registry& registry() {
  // Never deleted, so it can still be used while other static objects are being destroyed.
  static Registry* const shared = new Registry();
  return *shared;
}

std::optional<std::string> pathOf(const std::string& name) {
  // An absolute path is taken as it stands. Any other name is a bundle resource, looked up first
  // without an extension and then as a png.
  if (!name.empty() && name.front() == '/') return name;
  std::shared_ptr<const Bundle> bundle = Bundle::main();
  if (!bundle) return std::nullopt;
  if (std::optional<std::string> path = bundle->pathForResource(name, "")) return path;
  return bundle->pathForResource(name, "png");
}

// One pixel, premultiplied, samples 0..1.
struct Premultiplied {
  double r = 0, g = 0, b = 0, a = 0;
};

Premultiplied load(const Bitmap& bitmap, int x, int y) {
  std::array<uint8_t, 4> p = bitmap.pixelAt(x, y);
  // Colour is scaled by alpha so that averaging and compositing weigh it by coverage: red 255 at
  // alpha 128 loads as r = a = 0.502.
  double a = p[3] / 255.0;
  return {p[0] / 255.0 * a, p[1] / 255.0 * a, p[2] / 255.0 * a, a};
}

void store(Bitmap& bitmap, int x, int y, const Premultiplied& p) {
  uint8_t* out =
      &bitmap.rgba[(static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) + static_cast<size_t>(x)) * 4];
  auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  double a = std::clamp(p.a, 0.0, 1.0);
  out[3] = byte(a);
  // An alpha that rounds to 0 is written as clear black; this also keeps the divisions below away
  // from zero.
  if (out[3] == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  out[0] = byte(p.r / a);
  out[1] = byte(p.g / a);
  out[2] = byte(p.b / a);
}

// The source sampled bilinearly at a point of its pixel space (pixel centres at half pixels),
// clamped to its edges.
Premultiplied sample(const Bitmap& source, double x, double y) {
  // The half pixel moves centres onto whole numbers: x = 1.5 gives fx = 1, exactly pixel 1, while
  // x = 2 gives 1.5, an even mix of pixels 1 and 2. The source must not be empty, or the upper
  // bound of the clamp would fall below the lower one.
  double fx = std::clamp(x - 0.5, 0.0, source.width - 1.0);
  double fy = std::clamp(y - 0.5, 0.0, source.height - 1.0);
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = std::min(x0 + 1, source.width - 1), y1 = std::min(y0 + 1, source.height - 1);
  double tx = fx - x0, ty = fy - y0;
  Premultiplied c00 = load(source, x0, y0), c10 = load(source, x1, y0);
  Premultiplied c01 = load(source, x0, y1), c11 = load(source, x1, y1);
  auto mix = [&](double Premultiplied::*m) {
    double top = c00.*m * (1 - tx) + c10.*m * tx;
    double bottom = c01.*m * (1 - tx) + c11.*m * tx;
    return top * (1 - ty) + bottom * ty;
  };
  return {mix(&Premultiplied::r), mix(&Premultiplied::g), mix(&Premultiplied::b), mix(&Premultiplied::a)};
}

// Both inputs are premultiplied, so each channel needs only the other side's alpha. A clear source
// leaves the destination as it is, except with kSourceIn, which clears it.
Premultiplied composite(const Premultiplied& s, const Premultiplied& d, CompositingOperation operation) {
  switch (operation) {
    case CompositingOperation::kSourceOver:
      return {s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a), s.b + d.b * (1 - s.a), s.a + d.a * (1 - s.a)};
    case CompositingOperation::kSourceIn:
      return {s.r * d.a, s.g * d.a, s.b * d.a, s.a * d.a};
    case CompositingOperation::kDestinationOver:
      return {d.r + s.r * (1 - d.a), d.g + s.g * (1 - d.a), d.b + s.b * (1 - d.a), d.a + s.a * (1 - d.a)};
  }
  return d;
}

// The source made smaller by whole factors, each pixel the average of a block of kx by ky (fewer
// at the right and bottom edges), averaged premultiplied so that clear pixels lend no colour. One
// pass over the source: after it a destination pixel covers fewer than two of its pixels a side.
Bitmap reduced(const Bitmap& source, int kx, int ky) {
  // Rounds up so that leftover pixels get a block of their own: a width of 10 with kx = 4 gives 3
  // blocks, of 4, 4 and 2 pixels. Each block thus holds at least one pixel, and the count divided
  // by below is never 0.
  Bitmap out((source.width + kx - 1) / kx, (source.height + ky - 1) / ky);
  std::vector<Premultiplied> sums(static_cast<size_t>(out.width));
  std::vector<int> counts(static_cast<size_t>(out.width));
  for (int oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), Premultiplied());
    std::fill(counts.begin(), counts.end(), 0);
    for (int y = oy * ky; y < std::min(source.height, (oy + 1) * ky); ++y) {
      for (int x = 0; x < source.width; ++x) {
        Premultiplied p = load(source, x, y);
        Premultiplied& sum = sums[static_cast<size_t>(x / kx)];
        sum.r += p.r;
        sum.g += p.g;
        sum.b += p.b;
        sum.a += p.a;
        ++counts[static_cast<size_t>(x / kx)];
      }
    }
    for (int ox = 0; ox < out.width; ++ox) {
      const Premultiplied& sum = sums[static_cast<size_t>(ox)];
      const double n = counts[static_cast<size_t>(ox)];
      store(out, ox, oy, {sum.r / n, sum.g / n, sum.b / n, sum.a / n});
    }
  }
  return out;
}

// The whole factor a side is made smaller by before sampling: none below twice the destination.
int reduction(int sourceLength, double scale) {
  // A scale of 5.5 gives 5 and leaves 1.1 for the sampler. The cap at the source's length keeps a
  // block within the picture, and keeps the huge scale of a very thin destination from overflowing
  // the int.
  return scale < 2 ? 1 : static_cast<int>(std::min<double>(sourceLength, std::floor(scale)));
}

// A coordinate of the bitmap, as a whole pixel clamped to [0, limit].
int pixelIndex(double coordinate, int limit) {
  // Gives the first pixel whose centre is at or after the coordinate: 2.3 gives 2 (centre 2.5),
  // 2.6 gives 3. It serves as an inclusive start and an exclusive end, so rectangles that share an
  // edge neither overlap nor leave a gap.
  return static_cast<int>(std::clamp(std::ceil(coordinate - 0.5), 0.0, static_cast<double>(limit)));
}

// The largest bitmap made or decoded here: larger than any picture this application draws.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;

}  // namespace

std::array<uint8_t, 4> Bitmap::pixelAt(int x, int y) const {
  // Outside the bitmap the answer is a clear pixel. store() has no such test and relies on its
  // callers' loops staying in range.
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const uint8_t* p =
      &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

OffscreenImage::OffscreenImage(Size size) {
  // Sides are rounded to whole pixels, negative ones to 0. The area is compared as a double, so it
  // cannot overflow: 4096 by 4096 is exactly the limit and passes, while a larger area leaves
  // pixels_ at its default.
  const double width = std::max(0.0, std::round(size.width)), height = std::max(0.0, std::round(size.height));
  if (width * height <= static_cast<double>(kMaxPixels))
    pixels_ = Bitmap(static_cast<int>(width), static_cast<int>(height));
}

void OffscreenImage::drawImage(const Image& image, const Rect& destination, CompositingOperation operation) {
  // Written as a negation so that a NaN side is turned away too.
  if (!(destination.width() > 0 && destination.height() > 0)) return;
  // The pixels whose centres lie in the destination.
  const int x0 = pixelIndex(destination.minX(), pixels_.width),
            x1 = pixelIndex(destination.maxX(), pixels_.width);
  const int y0 = pixelIndex(destination.minY(), pixels_.height),
            y1 = pixelIndex(destination.maxY(), pixels_.height);
  // Nothing to cover, so the source is not looked up, which could mean reading and decoding a
  // file.
  if (x0 >= x1 || y0 >= y1) return;
  std::shared_ptr<const Bitmap> source = ImagePixels::pixelsOf(image);
  // A missing or empty source does not end the call: its pixels count as clear and are still
  // composited, so kSourceIn clears the covered area.
  const bool drawn = source && !source->isEmpty();
  // A picture made smaller is averaged over each pixel's footprint, so that no source pixel is
  // skipped: first by whole factors in one pass, then by n by n samples (n at most 2) a pixel. The
  // cost is one pass over the source and a few samples a bitmap pixel, whatever the proportions.
  Bitmap smaller;
  double sx = 1, sy = 1, kx = 1, ky = 1;
  int nx = 1, ny = 1;
  if (drawn) {
    // Source pixels per destination pixel. With 100 pixels drawn 30 wide, sx is 3.33 and rx is 3;
    // the reduced picture is 34 wide, 1.11 of its pixels remain per destination pixel, and so nx
    // is 2.
    sx = source->width / destination.width();
    sy = source->height / destination.height();
    const int rx = reduction(source->width, sx), ry = reduction(source->height, sy);
    if (rx > 1 || ry > 1) {
      smaller = reduced(*source, rx, ry);
      kx = rx;
      ky = ry;
    }
    nx = sx / kx > 1 ? 2 : 1;
    ny = sy / ky > 1 ? 2 : 1;
  }
  // Null when there is no source; it is dereferenced only under drawn.
  const Bitmap* from = smaller.isEmpty() ? source.get() : &smaller;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      Premultiplied s;
      if (drawn) {
        for (int j = 0; j < ny; ++j) {
          for (int i = 0; i < nx; ++i) {
            // Samples sit evenly inside the pixel, at 0.5 for nx = 1 and at 0.25 and 0.75 for nx =
            // 2. Subtracting the unrounded minX keeps a destination's fractional position, and
            // dividing by kx turns source units into those of the reduced picture.
            const double u = (x + (i + 0.5) / nx - destination.minX()) * sx / kx;
            const double v = (y + (j + 0.5) / ny - destination.minY()) * sy / ky;
            Premultiplied one = sample(*from, u, v);
            s.r += one.r;
            s.g += one.g;
            s.b += one.b;
            s.a += one.a;
          }
        }
        const double count = nx * ny;
        s = {s.r / count, s.g / count, s.b / count, s.a / count};
      }
      store(pixels_, x, y, composite(s, load(pixels_, x, y), operation));
    }
  }
}

// Each call stores a new copy under a new name, which stays until remove() is called with it.
// Later drawing does not change that copy.
Image OffscreenImage::image() const { return ImagePixels::add(pixels_); }

std::string OffscreenImage::pngData() const { return ImagePixels::encodePNG(pixels_); }

std::shared_ptr<const Bitmap> ImagePixels::pixelsOf(const Image& image) {
  if (std::shared_ptr<const Bitmap> memory = inMemory(image.name)) return memory;
  // A memory name not found above has been removed or never existed, so it must not be tried, and
  // cached, as a file.
  if (image.name.empty() || image.name.starts_with(kMemoryImagePrefix)) return nullptr;
  Registry& r = registry();
  {
    // The lock ends with this block because decode() takes the same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.files.find(image.name);
    if (found != r.files.end()) return found->second;
  }
  std::shared_ptr<const Bitmap> pixels;
  if (std::optional<std::string> path = pathOf(image.name)) {
    if (std::optional<std::string> bytes = readFileContents(*path)) {
      if (std::optional<Bitmap> decoded = decode(*bytes))
        pixels = std::make_shared<const Bitmap>(std::move(*decoded));
    }
  }
  std::lock_guard<std::mutex> lock(r.mutex);
  // Two threads may have decoded the same file meanwhile. emplace keeps the first result and both
  // return it. A null is stored too, so a failed name is not tried again.
  return r.files.emplace(image.name, pixels).first->second;
}

Image ImagePixels::add(Bitmap pixels) {
  Registry& r = registry();
  // Taken before the pixels are moved away below.
  Size size(pixels.width, pixels.height);
  std::lock_guard<std::mutex> lock(r.mutex);
  std::string name = kMemoryImagePrefix + std::to_string(r.next++);
  r.memory.emplace(name, std::make_shared<const Bitmap>(std::move(pixels)));
  return Image{name, size};
}

void ImagePixels::remove(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.memory.erase(name);
}

std::shared_ptr<const Bitmap> ImagePixels::inMemory(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.memory.find(name);
  return found == r.memory.end() ? nullptr : found->second;
}

std::optional<Image> ImagePixels::imageWithData(const std::string& bytes) {
  std::optional<Bitmap> decoded = decode(bytes);
  if (!decoded || decoded->isEmpty()) return std::nullopt;
  return add(std::move(*decoded));
}

void ImagePixels::setDecoder(Decoder decoder) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.decoder = std::move(decoder);
}

std::optional<Bitmap> ImagePixels::decode(const std::string& bytes) {
  // PNG data does not fall back to the decoder, even when libpng rejects it.
  if (isPNG(bytes)) return decodePNG(bytes);
  Decoder decoder;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Copied so that it runs without the lock: a slow decode does not hold up other threads, and
    // the decoder may itself call into this store.
    decoder = r.decoder;
  }
  if (!decoder) return std::nullopt;
  std::optional<Bitmap> decoded = decoder(bytes, kMaxPixels);
  // The decoder is given the limit, but its result is still checked against it.
  if (!decoded || decoded->isEmpty() ||
      static_cast<uint64_t>(decoded->width) * static_cast<uint64_t>(decoded->height) > kMaxPixels)
    return std::nullopt;
  return decoded;
}

bool ImagePixels::isPNG(const std::string& bytes) {
  // The size is tested first because png_sig_cmp reads eight bytes.
  return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::optional<Bitmap> ImagePixels::decodePNG(const std::string& bytes) {
  if (!isPNG(bytes)) return std::nullopt;
  // libpng's simplified API needs the structure zeroed and its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Refused before room is made for the pixels.
  if (uint64_t{image.width} * uint64_t{image.height} > kMaxPixels || image.width == 0 || image.height == 0) {
    // Reading the header has allocated state that png_image_finish_read would otherwise release,
    // so leaving early must free it.
    png_image_free(&image);
    return std::nullopt;
  }
  // Set between the two read calls, this has libpng convert whatever the file holds to the four
  // bytes a pixel that Bitmap stores. The row stride of 0 below means tightly packed rows.
  image.format = PNG_FORMAT_RGBA;
  Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, bitmap.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return bitmap;
}

std::string ImagePixels::encodePNG(const Bitmap& bitmap) {
  if (bitmap.isEmpty()) return std::string();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.width);
  image.height = static_cast<png_uint_32>(bitmap.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size; the second one writes into a string of that
  // length. Any failure gives an empty string, as an empty bitmap does.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.rgba.data(), 0, nullptr))
    return std::string();
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, bitmap.rgba.data(), 0, nullptr))
    return std::string();
  out.resize(size);
  return out;
}

}  // namespace kui
