#include "app/conversation/thread_toolbar_view.h"

#include "app/controls/title_bar_images.h"

namespace kestrun {

void ThreadToolbarView::initializeSubviews() {
  KTActionBarView::initializeSubviews();
  installConstraints();
  updateItem(std::nullopt);
}

kui::Image ThreadToolbarView::imageForGesture(int gesture, int state) const {
  return titleBarImageForGesture(gesture, state);
}

void ThreadToolbarView::updateItem(const std::optional<Item>& item) {
  itemID_ = item ? std::optional<std::string>(item->itemID()) : std::nullopt;
  for (const std::shared_ptr<ActionBarButton>& button : buttons()) button->setHidden(!item);
}

void ThreadToolbarView::cancelHighlight() { turnOffAll(); }

}  // namespace kestrun
