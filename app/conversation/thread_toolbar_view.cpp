#include "app/conversation/thread_toolbar_view.h"

#include "app/controls/named_images.h"

namespace kestrun {

void ThreadToolbarView::initializeSubviews() {
  KTActionBarView::initializeSubviews();
  installConstraints();
  updateItem(std::nullopt);
}

kui::Image ThreadToolbarView::imageForGesture(int gesture, int state) const {
  static const char* const names[] = {
      "", "topbar_clock", "topbar_check", "topbar_delete", "topbar_kestrun", "topbar_list"};
  if (gesture < 1 || gesture > 5) return {};
  const std::string name = std::string(names[gesture]) + (state == kImageOff ? "_gray" : "_colored");
  if (ImageRef image = PellavineImage::imageNamed(name)) return *image;
  return {name, {30, 30}};
}

void ThreadToolbarView::updateItem(const std::optional<Item>& item) {
  itemID_ = item ? std::optional<std::string>(item->itemID()) : std::nullopt;
  for (const std::shared_ptr<ActionBarButton>& button : buttons()) button->setHidden(!item);
}

void ThreadToolbarView::cancelHighlight() { turnOffAll(); }

}  // namespace kestrun
