#include "app/controls/title_bar_images.h"

#include "app/controls/action_bar.h"
#include "app/controls/named_images.h"

namespace kestrun {

kui::Image titleBarImageForGesture(int gesture, int state) {
  const bool off = state == KTActionBarView::kImageOff;
  ImageRef image;
  switch (gesture) {
    case 1:
      image = off ? PellavineImage::topbarClockGray() : PellavineImage::topbarClock();
      break;
    case 2:
      image = off ? PellavineImage::topbarCheckGray() : PellavineImage::topbarCheck();
      break;
    case 3:
      image = off ? PellavineImage::topbarDeleteGray() : PellavineImage::topbarDelete();
      break;
    case 4:
      image = off ? PellavineImage::topbarKestrunGray() : PellavineImage::topbarKestrun();
      break;
    case 5:
      image = off ? PellavineImage::topbarListGray() : PellavineImage::topbarList();
      break;
    default:
      break;
  }
  return image ? *image : kui::Image();
}

}  // namespace kestrun
