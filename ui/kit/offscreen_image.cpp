#include "ui/kit/offscreen_image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "ui/kit/bundle.h"

namespace kui {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Bitmap>> memory;
  std::map<std::string, std::shared_ptr<const Bitmap>> files;  // null: not found or unreadable
  ImagePixels::Decoder decoder;
  uint64_t next = 1;
};

Registry& registry() {
  static Registry* const shared = new Registry();
  return *shared;
}

std::optional<std::string> pathOf(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  std::shared_ptr<const Bundle> bundle = Bundle::main();
  if (!bundle) return std::nullopt;
  if (std::optional<std::string> path = bundle->pathForResource(name, "")) return path;
  return bundle->pathForResource(name, "png");
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One pixel, premultiplied, samples 0..1.
struct Premultiplied {
  double r = 0, g = 0, b = 0, a = 0;
};

Premultiplied load(const Bitmap& bitmap, int x, int y) {
  std::array<uint8_t, 4> p = bitmap.pixelAt(x, y);
  double a = p[3] / 255.0;
  return {p[0] / 255.0 * a, p[1] / 255.0 * a, p[2] / 255.0 * a, a};
}

void store(Bitmap& bitmap, int x, int y, const Premultiplied& p) {
  uint8_t* out =
      &bitmap.rgba[(static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) + static_cast<size_t>(x)) * 4];
  auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  double a = std::clamp(p.a, 0.0, 1.0);
  out[3] = byte(a);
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

uint32_t bigEndian(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void putBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putChunk(std::string& out, const char* type, const std::string& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  putBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

constexpr unsigned char kPNGSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::array<uint8_t, 4> Bitmap::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const uint8_t* p =
      &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

OffscreenImage::OffscreenImage(Size size)
    : pixels_(static_cast<int>(std::max(0L, std::lround(size.width))),
              static_cast<int>(std::max(0L, std::lround(size.height)))) {}

void OffscreenImage::drawImage(const Image& image, const Rect& destination, CompositingOperation operation) {
  if (destination.width() <= 0 || destination.height() <= 0) return;
  std::shared_ptr<const Bitmap> source = ImagePixels::pixelsOf(image);
  const Premultiplied clear;
  // The pixels whose centres lie in the destination.
  int x0 = std::max(0, static_cast<int>(std::ceil(destination.minX() - 0.5)));
  int y0 = std::max(0, static_cast<int>(std::ceil(destination.minY() - 0.5)));
  int x1 = std::min(pixels_.width, static_cast<int>(std::ceil(destination.maxX() - 0.5)));
  int y1 = std::min(pixels_.height, static_cast<int>(std::ceil(destination.maxY() - 0.5)));
  const bool drawn = source && !source->isEmpty();
  // Source pixels per bitmap pixel; a picture made smaller is averaged over each pixel's
  // footprint (n by n samples), so that no source pixel is skipped.
  const double sx = drawn ? source->width / destination.width() : 1;
  const double sy = drawn ? source->height / destination.height() : 1;
  const int nx = std::max(1, static_cast<int>(std::ceil(sx))),
            ny = std::max(1, static_cast<int>(std::ceil(sy)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      Premultiplied s = clear;
      if (drawn) {
        for (int j = 0; j < ny; ++j) {
          for (int i = 0; i < nx; ++i) {
            double u = (x + (i + 0.5) / nx - destination.minX()) * sx;
            double v = (y + (j + 0.5) / ny - destination.minY()) * sy;
            Premultiplied one = sample(*source, u, v);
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

Image OffscreenImage::image() const { return ImagePixels::add(pixels_); }

std::string OffscreenImage::pngData() const { return ImagePixels::encodePNG(pixels_); }

std::shared_ptr<const Bitmap> ImagePixels::pixelsOf(const Image& image) {
  if (std::shared_ptr<const Bitmap> memory = inMemory(image.name)) return memory;
  if (image.name.empty() || image.name.starts_with(kMemoryImagePrefix)) return nullptr;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.files.find(image.name);
    if (found != r.files.end()) return found->second;
  }
  std::shared_ptr<const Bitmap> pixels;
  if (std::optional<std::string> path = pathOf(image.name)) {
    if (std::optional<std::string> bytes = readFile(*path)) {
      if (std::optional<Bitmap> decoded = decode(*bytes))
        pixels = std::make_shared<const Bitmap>(std::move(*decoded));
    }
  }
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.files.emplace(image.name, pixels).first->second;
}

Image ImagePixels::add(Bitmap pixels) {
  Registry& r = registry();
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
  if (std::optional<Bitmap> png = decodePNG(bytes)) return png;
  Decoder decoder;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    decoder = r.decoder;
  }
  return decoder ? decoder(bytes) : std::nullopt;
}

std::optional<Bitmap> ImagePixels::decodePNG(const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8 || !std::equal(std::begin(kPNGSignature), std::end(kPNGSignature), data))
    return std::nullopt;
  uint32_t width = 0, height = 0;
  int channels = 0;
  std::string compressed;
  bool ended = false;
  for (size_t at = 8; at + 12 <= bytes.size() && !ended;) {
    uint32_t length = bigEndian(data + at);
    if (length > bytes.size() - at - 12) return std::nullopt;
    std::string type = bytes.substr(at + 4, 4);
    const unsigned char* body = data + at + 8;
    if (type == "IHDR") {
      if (length < 13) return std::nullopt;
      width = bigEndian(body);
      height = bigEndian(body + 4);
      const int depth = body[8], colour = body[9], interlace = body[12];
      if (depth != 8 || interlace != 0) return std::nullopt;
      channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
      if (channels == 0) return std::nullopt;
    } else if (type == "IDAT") {
      compressed.append(reinterpret_cast<const char*>(body), length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + static_cast<size_t>(length);
  }
  // A picture larger than any this application draws is refused before its pixels are made room for.
  constexpr uint64_t kMaxPixels = uint64_t{1} << 24;
  if (channels == 0 || width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels)
    return std::nullopt;
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  std::vector<unsigned char> raw(static_cast<size_t>(height) * (stride + 1));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      rawSize != raw.size()) {
    return std::nullopt;
  }

  Bitmap bitmap(static_cast<int>(width), static_cast<int>(height));
  std::vector<unsigned char> previous(stride, 0), line(stride);
  for (size_t y = 0; y < height; ++y) {
    const unsigned char* in = &raw[y * (stride + 1)];
    const int filter = in[0];
    for (size_t i = 0; i < stride; ++i) {
      int left = i >= static_cast<size_t>(channels) ? line[i - static_cast<size_t>(channels)] : 0;
      int up = previous[i];
      int upLeft = i >= static_cast<size_t>(channels) ? previous[i - static_cast<size_t>(channels)] : 0;
      int predictor = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predictor = left;
          break;
        case 2:
          predictor = up;
          break;
        case 3:
          predictor = (left + up) / 2;
          break;
        case 4:
          predictor = paeth(left, up, upLeft);
          break;
        default:
          return std::nullopt;
      }
      line[i] = static_cast<unsigned char>(in[1 + i] + predictor);
    }
    for (size_t x = 0; x < width; ++x) {
      const unsigned char* p = &line[x * static_cast<size_t>(channels)];
      uint8_t* out = &bitmap.rgba[(y * width + x) * 4];
      const bool grey = channels <= 2;
      out[0] = p[0];
      out[1] = grey ? p[0] : p[1];
      out[2] = grey ? p[0] : p[2];
      out[3] = channels == 2 ? p[1] : channels == 4 ? p[3] : 255;
    }
    std::swap(previous, line);
  }
  return bitmap;
}

std::string ImagePixels::encodePNG(const Bitmap& bitmap) {
  std::string raw;
  const size_t stride = static_cast<size_t>(bitmap.width) * 4;
  raw.reserve(static_cast<size_t>(bitmap.height) * (stride + 1));
  for (int y = 0; y < bitmap.height; ++y) {
    raw.push_back('\0');  // no filter
    raw.append(reinterpret_cast<const char*>(&bitmap.rgba[static_cast<size_t>(y) * stride]), stride);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  compressed.resize(size);

  std::string header;
  putBigEndian(header, static_cast<uint32_t>(bitmap.width));
  putBigEndian(header, static_cast<uint32_t>(bitmap.height));
  header +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter method, not interlaced
  std::string out(reinterpret_cast<const char*>(kPNGSignature), sizeof kPNGSignature);
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", compressed);
  putChunk(out, "IEND", "");
  return out;
}

}  // namespace kui
