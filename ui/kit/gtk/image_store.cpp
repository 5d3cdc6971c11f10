/*
 * Turns pictures into cairo surfaces for drawing, and encoded bytes into bitmaps. A surface is
 * looked up by the picture's name in the store's cache first, then made from pixels in memory, or
 * else from a file or a bundle resource. The store owns what it caches, failures included, which
 * stay as null. Decoding stands apart from the cache and bounds the pixel count before it
 * allocates a bitmap.
 */
#include "ui/kit/gtk/image_store.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/kit/bundle.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/log.h"
#include "ui/kit/offscreen_image.h"

namespace kui::gtk {

namespace {

// An absolute path is returned as it is, without a look at whether the file exists. Other names
// are tried in the bundle as written, then with the type "png".
std::optional<std::string> pathOf(const std::string& name) {
  if (g_path_is_absolute(name.c_str())) return name;
  std::shared_ptr<const Bundle> bundle = Bundle::main();
  if (!bundle) return std::nullopt;
  if (std::optional<std::string> path = bundle->pathForResource(name, "")) return path;
  return bundle->pathForResource(name, "png");
}

// The caller owns the surface returned; null means that the file could not be read or the surface
// not made.
cairo_surface_t* load(const std::string& path) {
  GError* error = nullptr;
  GObjectRef<GdkTexture> texture =
      GObjectRef<GdkTexture>::adopt(gdk_texture_new_from_filename(path.c_str(), &error));
  if (!texture) {
    Log::error("the picture " + path + " cannot be read: " + (error ? error->message : "unknown format"));
    if (error) g_error_free(error);
    return nullptr;
  }
  int width = gdk_texture_get_width(texture.get());
  int height = gdk_texture_get_height(texture.get());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // GDK's download layout is cairo's ARGB32: premultiplied, native-endian.
  gdk_texture_download(texture.get(), cairo_image_surface_get_data(surface),
                       static_cast<gsize>(cairo_image_surface_get_stride(surface)));
  // Cairo does not notice pixels written straight into its memory, so it has to be told.
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Bitmaps hold straight alpha and cairo wants it multiplied in, so each pixel is converted. The
// caller owns the result.
cairo_surface_t* fromBitmap(const Bitmap& bitmap) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < bitmap.height; ++y) {
    // The stride counts bytes, so the row is found before the cast to 32-bit pixels.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < bitmap.width; ++x) {
      std::array<uint8_t, 4> p = bitmap.pixelAt(x, y);
      // Adding 127 rounds to the nearest value: a colour of 200 at alpha 128 gives (25600 + 127) /
      // 255 = 100.
      auto premultiplied = [&](uint8_t c) { return static_cast<uint32_t>((c * p[3] + 127) / 255); };
      row[x] = (uint32_t{p[3]} << 24) | (premultiplied(p[0]) << 16) | (premultiplied(p[1]) << 8) |
               premultiplied(p[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

// Gives none for bytes that are empty, broken, or hold more than `maxPixels` pixels; a picture of
// exactly that many passes. The result keeps straight alpha.
std::optional<Bitmap> ImageStore::decode(const std::string& bytes, uint64_t maxPixels) {
  GObjectRef<GdkPixbufLoader> loader = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  // The loader tells the size as soon as it has read it; a size of nothing asks it to stop there.
  struct Refusal {
    uint64_t maxPixels;
    bool refused = false;
  } refusal{maxPixels};
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* l, int width, int height, Refusal* r) {
                     // Multiplied as 64-bit numbers, since 65536 by 65536 would overflow an int.
                     if (width > 0 && height > 0 &&
                         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= r->maxPixels)
                       return;
                     r->refused = true;
                     gdk_pixbuf_loader_set_size(l, 0, 0);
                   }),
                   &refusal);
  // In pieces, so that a refused picture is not read on.
  constexpr size_t kPiece = 64 * 1024;
  bool written = true;
  for (size_t at = 0; at < bytes.size() && written && !refusal.refused; at += kPiece) {
    const size_t length = std::min(kPiece, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + at),
                                      length, nullptr) != FALSE;
  }
  // A loader has to be closed before it is released, even after a failed write. Closing can also
  // be what first reports the size of a short input, so the refusal is tested after it.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  if (!written || !closed || refusal.refused) return std::nullopt;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  // Checked again on the size really decoded, before the bitmap is allocated.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels) return std::nullopt;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  Bitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // A pixel takes three or four bytes, and rows may be padded, hence the separate steps by
      // channels and by stride.
      const guchar* p = row + static_cast<ptrdiff_t>(x) * channels;
      uint8_t* out =
          &bitmap.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = alpha ? p[3] : 255;
    }
  }
  return bitmap;
}

ImageStore::~ImageStore() {
  for (auto& [name, surface] : surfaces_) {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
}

// The surface stays the store's: a caller that keeps it longer takes its own reference. A name
// that failed is answered with null from then on, without another try or log line.
cairo_surface_t* ImageStore::surface(const Image& image) {
  auto found = surfaces_.find(image.name);
  if (found != surfaces_.end()) return found->second;
  cairo_surface_t* surface = nullptr;
  // Holding `pixels` keeps the bitmap alive until it is copied. The sweep runs only when a memory
  // picture is not yet cached, so a surface whose pixels have gone can linger until then.
  if (std::shared_ptr<const Bitmap> pixels = ImagePixels::inMemory(image.name)) {
    // Pictures made in memory come and go: forget those that went.
    std::erase_if(surfaces_, [](const auto& entry) {
      const bool gone = entry.first.starts_with(kMemoryImagePrefix) && !ImagePixels::inMemory(entry.first);
      if (gone && entry.second != nullptr) cairo_surface_destroy(entry.second);
      return gone;
    });
    surface = fromBitmap(*pixels);
  } else if (std::optional<std::string> path = pathOf(image.name)) {
    surface = load(*path);
  } else {
    Log::error("no picture named \"" + image.name + "\"");
  }
  surfaces_.emplace(image.name, surface);
  return surface;
}

}  // namespace kui::gtk
