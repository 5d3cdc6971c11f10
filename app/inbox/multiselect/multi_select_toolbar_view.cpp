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

const char* gestureWord(int gesture) {
  switch (gesture) {
    case gesture_state::kLater:
      return "defer";
    case gesture_state::kArchive:
      return "archive";
    case gesture_state::kTrash:
      return "trash";
    case gesture_state::kInbox:
      return "kestrun";
    case gesture_state::kList:
      return "lists";
    default:
      return nullptr;
  }
}

// The gesture state whose button is lit in a place; none outside places 1 to 6.
int32_t gestureLitIn(int32_t contextType) {
  switch (contextType) {
    case item_context::kInbox:
    case item_context::kAccountInbox:
      return gesture_state::kInbox;
    case item_context::kLater:
      return gesture_state::kLater;
    case item_context::kArchive:
      return gesture_state::kArchive;
    case item_context::kTrash:
      return gesture_state::kTrash;
    case item_context::kLists:
      return gesture_state::kList;
    default:
      return gesture_state::kNone;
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
  const int32_t gesture = gestureLitIn(contextType_);
  if (gesture == gesture_state::kNone) {
    setHidden(true);
    return;
  }
  turnOn(gesture);
  setHidden(false);
}

std::string MultiSelectToolbarView::imageNameForGesture(int gesture, int state) {
  const char* stateName = stateWord(state);
  const char* gestureName = gestureWord(gesture);
  if (stateName == nullptr || gestureName == nullptr) return "";
  return std::string("multiselect_") + stateName + "_" + gestureName;
}

kui::Image MultiSelectToolbarView::imageForGesture(int gesture, int state) const {
  const std::string name = imageNameForGesture(gesture, state);
  ImageRef image = name.empty() ? nullptr : PellavineImage::cachedImageNamed(name);
  return image ? *image : kui::Image();
}

}  // namespace kestrun
