#include "ui/kit/gtk/image_store.h"

#include <gdk/gdk.h>

#include <optional>

#include "ui/kit/bundle.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/log.h"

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

}  // namespace

ImageStore::~ImageStore() {
  for (auto& [name, surface] : surfaces_) {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
}

cairo_surface_t* ImageStore::surface(const Image& image) {
  auto found = surfaces_.find(image.name);
  if (found != surfaces_.end()) return found->second;
  cairo_surface_t* surface = nullptr;
  if (std::optional<std::string> path = pathOf(image.name)) {
    surface = load(*path);
  } else {
    Log::error("no picture named \"" + image.name + "\"");
  }
  surfaces_.emplace(image.name, surface);
  return surface;
}

}  // namespace kui::gtk
