#include "app/inbox/multiselect/multi_select_toolbar_view.h"

#include "app/bridge/triage_values.h"
#include "app/controls/named_images.h"
#include "app/controls/typography.h"

namespace kestrun {
namespace {

const char* stateWord(int state) {
  switch (state) {
    case KTActionBarView::kImageOn:
      return "active";
    case KTActionBarView::kImageOff:
      return "inactive";
    case KTActionBarView::kImagePressed:
      return "pressed";
    default:
      return nullptr;
  }
}

const char* gestureWord(GestureState gesture) {
  switch (gesture) {
    case GestureState::Defer:
      return "defer";
    case GestureState::Archive:
      return "archive";
    case GestureState::Trash:
      return "trash";
    case GestureState::Inbox:
      return "kestrun";
    case GestureState::List:
      return "lists";
    default:
      return nullptr;
  }
}

// The gesture state whose button is lit in a place; none outside places 1 to 6.
GestureState gestureLitIn(int32_t contextType) {
  switch (contextType) {
    case item_context::kInbox:
    case item_context::kAccountInbox:
      return GestureState::Inbox;
    case item_context::kLater:
      return GestureState::Defer;
    case item_context::kArchive:
      return GestureState::Archive;
    case item_context::kTrash:
      return GestureState::Trash;
    case item_context::kLists:
      return GestureState::List;
    default:
      return GestureState::None;
  }
}

}  // namespace

void MultiSelectToolbarView::initializeSubviews() {
  KTActionBarView::initializeSubviews();
  installConstraints();
  for (const std::shared_ptr<ActionBarButton>& button : buttons()) {
    button->setKeyEquivalentHasBorder(false);
    button->setKeyEquivalentFont(PellavineFont::h2());
    button->setDiscoverable(false);
  }
}

void MultiSelectToolbarView::setContextType(int32_t contextType) {
  contextType_ = contextType;
  reset();
}

void MultiSelectToolbarView::reset() {
  const GestureState gesture = gestureLitIn(contextType_);
  if (gesture == GestureState::None) {
    setHidden(true);
    return;
  }
  turnOn(gesture);
  setHidden(false);
}

std::string MultiSelectToolbarView::imageNameForGesture(GestureState gesture, int state) {
  const char* stateName = stateWord(state);
  const char* gestureName = gestureWord(gesture);
  if (stateName == nullptr || gestureName == nullptr) return "";
  return std::string("multiselect_") + stateName + "_" + gestureName;
}

kui::Image MultiSelectToolbarView::imageForGesture(GestureState gesture, int state) const {
  const std::string name = imageNameForGesture(gesture, state);
  ImageRef image = name.empty() ? nullptr : PellavineImage::cachedImageNamed(name);
  return image ? *image : kui::Image();
}

}  // namespace kestrun
