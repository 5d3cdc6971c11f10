// A picture of pixels (premultiplied ARGB, as cairo keeps them), read from and written to PNG
// files, and compared with another with a tolerance: tests of real windows check what a window
// shows against an expected picture, or against itself drawn again.
//
// Plain value; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kui::testing {

struct PictureDifference {
  size_t differingPixels = 0;  // pixels with a channel off by more than the tolerance
  int largest = 0;             // the largest channel difference seen (0-255)
  bool sizesDiffer = false;

  bool matches() const { return !sizesDiffer && differingPixels == 0; }
};

class Picture {
 public:
  Picture() = default;
  Picture(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}

  static std::optional<Picture> readPNG(const std::string& path);
  bool writePNG(const std::string& path) const;

  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const uint32_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  // The channels of a pixel, 0-255, alpha first.
  static int channel(uint32_t pixel, int index) {
    return static_cast<int>((pixel >> (24 - 8 * index)) & 0xFF);
  }

  // The part of the picture in the rectangle (cut to the picture).
  Picture crop(int x, int y, int width, int height) const;
  PictureDifference compare(const Picture& other, int tolerance) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

// The expected picture `name` kept in `folder` (<folder>/<name>.png), or none when there is none.
// With KUI_UPDATE_PICTURES=1 in the environment, `actual` is first written there: run so, look at
// the picture, and keep it.
std::optional<Picture> expectedPicture(const std::string& folder, const std::string& name,
                                       const Picture& actual);

}  // namespace kui::testing
