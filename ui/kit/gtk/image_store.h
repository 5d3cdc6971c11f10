// The pictures that drawing asks for by name (image.h), loaded once as cairo surfaces: a picture
// made in memory (offscreen_image.h) is its pixels, kept while it is registered; a name that is an
// absolute path is that file; any other is a resource of the main bundle (bundle.h), by its
// name as given or with ".png". PNG, JPEG and the other formats GDK reads are understood. A picture
// that cannot be found or read is logged once and draws nothing.
//
// Threads: main thread only.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ui/kit/image.h"
#include "ui/kit/offscreen_image.h"

namespace kui::gtk {

class ImageStore {
 public:
  ImageStore() = default;
  ImageStore(const ImageStore&) = delete;
  ImageStore& operator=(const ImageStore&) = delete;
  ~ImageStore();

  // The picture's pixels, or null; owned by the store.
  cairo_surface_t* surface(const Image& image);
  // Encoded picture bytes in any format GDK reads, as straight RGBA (ImagePixels' decoder here);
  // none for a picture of more than `maxPixels` pixels, refused when its size is read.
  static std::optional<Bitmap> decode(const std::string& bytes, uint64_t maxPixels);

 private:
  std::map<std::string, cairo_surface_t*> surfaces_;  // null for a picture that failed
};

}  // namespace kui::gtk
