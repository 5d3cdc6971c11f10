// An image by name and size in points, as the drawing code hands it on. How its pixels are found
// and drawn is the drawing backend's business. Plain value; any thread.
#pragma once

#include <string>

#include "ui/kit/geometry.h"

namespace kui {

struct Image {
  std::string name;
  Size size;

  bool isValid() const { return !name.empty(); }
  bool operator==(const Image&) const = default;
};

}  // namespace kui
