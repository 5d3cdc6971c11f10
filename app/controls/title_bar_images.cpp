/*
 * Chooses between a grey and a coloured picture for a triage gesture and returns it by value, so
 * callers get an empty image rather than a null reference.
 */
#include "app/controls/title_bar_images.h"

#include "app/controls/action_bar.h"
#include "app/controls/named_images.h"

namespace kestrun {

kui::Image titleBarImageForGesture(GestureState gesture, int state) {
  // Only the off state selects grey; any other value, pressed included, takes the coloured
  // picture.
  const bool off = state == KTActionBarView::kImageOff;
  ImageRef image;
  switch (gesture) {
    case GestureState::Defer:
      image = off ? PellavineImage::topbarClockGray() : PellavineImage::topbarClock();
      break;
    case GestureState::Archive:
      image = off ? PellavineImage::topbarCheckGray() : PellavineImage::topbarCheck();
      break;
    case GestureState::Trash:
      image = off ? PellavineImage::topbarDeleteGray() : PellavineImage::topbarDelete();
      break;
    case GestureState::Inbox:
      image = off ? PellavineImage::topbarKestrunGray() : PellavineImage::topbarKestrun();
      break;
    case GestureState::List:
      image = off ? PellavineImage::topbarListGray() : PellavineImage::topbarList();
      break;
    default:
      break;
  }
  // The reference stays null for a gesture without a case, so it is tested before it is
  // dereferenced.
  return image ? *image : kui::Image();
}

}  // namespace kestrun
