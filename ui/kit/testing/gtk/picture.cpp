/*
 * Moves pixel pictures between PNG files and memory through cairo, and cuts and compares them for
 * picture tests. Reading and writing both go through a cairo ARGB32 surface, so pixels keep one
 * 32-bit layout in memory. A test gets its reference from expectedPicture, which can first rewrite
 * the file from the actual picture, and then measures the two with compare.
 */
#include "ui/kit/testing/gtk/picture.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kui::testing {

std::optional<Picture> Picture::readPNG(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  // cairo reports a failed read through the status of the surface it returns, not through null.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  // Drawn onto an ARGB32 surface, so that any PNG comes out in one layout.
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, surface, 0, 0);
  // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(argb);
  Picture picture(width, height);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  int stride = cairo_image_surface_get_stride(argb);
  for (int y = 0; y < height; ++y)
    std::memcpy(&picture.at(0, y), data + y * stride, sizeof(uint32_t) * width);
  cairo_surface_destroy(argb);
  cairo_surface_destroy(surface);
  return picture;
}

bool Picture::writePNG(const std::string& path) const {
  if (width_ <= 0 || height_ <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height_; ++y) std::memcpy(data + y * stride, row(y), sizeof(uint32_t) * width_);
  // cairo has to be told that its pixels were changed behind its back.
  cairo_surface_mark_dirty(surface);
  bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

Picture Picture::crop(int x, int y, int width, int height) const {
  int x0 = std::clamp(x, 0, width_), y0 = std::clamp(y, 0, height_);
  // The part outside the picture is cut off, not padded: x -2 with width 5 on a picture 10 wide
  // gives columns 0 to 2. A negative width or height gives an empty picture.
  int x1 = std::clamp(x + width, x0, width_), y1 = std::clamp(y + height, y0, height_);
  Picture part(x1 - x0, y1 - y0);
  for (int row = y0; row < y1; ++row) {
    for (int column = x0; column < x1; ++column) part.at(column - x0, row - y0) = at(column, row);
  }
  return part;
}

PictureDifference Picture::compare(const Picture& other, int tolerance) const {
  PictureDifference difference;
  if (width_ != other.width_ || height_ != other.height_) {
    difference.sizesDiffer = true;
    return difference;
  }
  for (size_t i = 0; i < pixels_.size(); ++i) {
    int worst = 0;
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(channel(pixels_[i], c) - channel(other.pixels_[i], c)));
    // Counts differences within the tolerance too: channels off by 1, 0, 3, 0 make largest at
    // least 3, yet at tolerance 3 the pixel is not counted.
    difference.largest = std::max(difference.largest, worst);
    if (worst > tolerance) ++difference.differingPixels;
  }
  return difference;
}

std::optional<Picture> expectedPicture(const std::string& folder, const std::string& name,
                                       const Picture& actual) {
  const std::string path = folder + "/" + name + ".png";
  if (const char* update = std::getenv("KUI_UPDATE_PICTURES");
      update != nullptr && std::string(update) == "1")
    actual.writePNG(path);
  // Null when the file is absent or unreadable.
  return Picture::readPNG(path);
}

}  // namespace kui::testing
