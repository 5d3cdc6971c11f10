#include "ui/kit/gtk/image_store.h"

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

std::optional<std::string> pathOf(const std::string& name) {
  if (g_path_is_absolute(name.c_str())) return name;
  std::shared_ptr<const Bundle> bundle = Bundle::main();
  if (!bundle) return std::nullopt;
  if (std::optional<std::string> path = bundle->pathForResource(name, "")) return path;
  return bundle->pathForResource(name, "png");
}

cairo_surface_t* load(const std::string& path) {
  GError* error = nullptr;
  GObjectRef<GdkTexture> texture = GObjectRef<GdkTexture>::adopt(gdk_texture_new_from_filename(path.c_str(), &error));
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
  cairo_surface_mark_dirty(surface);
  return surface;
}

cairo_surface_t* fromBitmap(const Bitmap& bitmap) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < bitmap.width; ++x) {
      std::array<uint8_t, 4> p = bitmap.pixelAt(x, y);
      auto premultiplied = [&](uint8_t c) { return static_cast<uint32_t>((c * p[3] + 127) / 255); };
      row[x] = (uint32_t{p[3]} << 24) | (premultiplied(p[0]) << 16) | (premultiplied(p[1]) << 8) | premultiplied(p[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

std::optional<Bitmap> ImageStore::decode(const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GObjectRef<GdkTexture> texture = GObjectRef<GdkTexture>::adopt(gdk_texture_new_from_bytes(data, nullptr));
  g_bytes_unref(data);
  if (!texture) return std::nullopt;
  const int width = gdk_texture_get_width(texture.get());
  const int height = gdk_texture_get_height(texture.get());
  std::vector<uint32_t> argb(static_cast<size_t>(width) * static_cast<size_t>(height));
  gdk_texture_download(texture.get(), reinterpret_cast<guchar*>(argb.data()), static_cast<gsize>(width) * 4);
  Bitmap bitmap(width, height);
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint32_t p = argb[i];
    const uint32_t a = p >> 24;
    auto straight = [&](int shift) {
      return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a));
    };
    bitmap.rgba[i * 4] = straight(16);
    bitmap.rgba[i * 4 + 1] = straight(8);
    bitmap.rgba[i * 4 + 2] = straight(0);
    bitmap.rgba[i * 4 + 3] = static_cast<uint8_t>(a);
  }
  return bitmap;
}

ImageStore::~ImageStore() {
  for (auto& [name, surface] : surfaces_) {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
}

cairo_surface_t* ImageStore::surface(const Image& image) {
  auto found = surfaces_.find(image.name);
  if (found != surfaces_.end()) return found->second;
  cairo_surface_t* surface = nullptr;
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
