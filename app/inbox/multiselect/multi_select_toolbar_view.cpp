/*
 * Turns a place into a lit button, and a gesture with a button state into a picture.
 * setContextType() stores the place and calls reset(), which asks gestureLitIn() for the button
 * and then either lights it or hides the bar. The picture functions depend on their arguments
 * alone: a state or gesture without a word gives a null, which becomes an empty name and then an
 * empty image.
 */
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

// The gesture state whose button is lit in a place; none outside the inboxes, later, archive,
// trash and lists.
GestureState gestureLitIn(ItemContext contextType) {
  switch (contextType) {
    case ItemContext::Inbox:
    case ItemContext::AccountInbox:
      return GestureState::Inbox;
    case ItemContext::Later:
      return GestureState::Defer;
    case ItemContext::Archive:
      return GestureState::Archive;
    case ItemContext::Trash:
      return GestureState::Trash;
    case ItemContext::List:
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

void MultiSelectToolbarView::setContextType(ItemContext contextType) {
  contextType_ = contextType;
  reset();
}

void MultiSelectToolbarView::reset() {
  const GestureState gesture = gestureLitIn(contextType_);
  // Returns before turnOn(), as there is no button to light; the next place that has one shows the
  // bar again.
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
  // Must come before the concatenation, since appending a null character pointer to a std::string
  // is undefined behaviour.
  if (stateName == nullptr || gestureName == nullptr) return "";
  // kImageOn with Inbox gives "multiselect_active_kestrun".
  return std::string("multiselect_") + stateName + "_" + gestureName;
}

kui::Image MultiSelectToolbarView::imageForGesture(GestureState gesture, int state) const {
  const std::string name = imageNameForGesture(gesture, state);
  ImageRef image = name.empty() ? nullptr : PellavineImage::cachedImageNamed(name);
  // A named picture that cannot be found also ends as an empty image, so the null is never
  // dereferenced.
  return image ? *image : kui::Image();
}

}  // namespace kestrun
