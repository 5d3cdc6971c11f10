/*
 * The gesture state decides the look: two switches map it to a colour and to an icon, and the
 * calls that take a gesture type first turn type and place into a state, then use the same
 * switches. A type therefore never looks different from its state. The way back, from a state to a
 * side, is a separate rule that does not ask the core, so a change to the core's gesture table has
 * to be matched there by hand.
 */
#include "app/inbox/item_gesture_helper.h"

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"

namespace kestrun {
namespace {

// A row at rest asks for type 0 while drawing, possibly before a core is installed.
GestureState stateForGestureType(GestureType type, ItemContext context) {
  return type == GestureType::None ? GestureState::None
                                   : LibKestrun::gestureStateForGestureType(type, context);
}

}  // namespace

std::optional<kui::Color> ItemGestureHelper::colorForGestureState(GestureState state) {
  switch (state) {
    case GestureState::None:
      return PellavineColor::kestrunLightGrayColor();
    case GestureState::Defer:
      return PellavineColor::kestrunYellowColor();
    case GestureState::Archive:
      return PellavineColor::kestrunGreenColor();
    case GestureState::Trash:
      return PellavineColor::kestrunRedColor();
    case GestureState::Inbox:
      return PellavineColor::kestrunBlueColor();
    case GestureState::List:
      return PellavineColor::kestrunManillaColor();
    case GestureState::DeleteForGood:
      return PellavineColor::kestrunBlackColor();
    default:
      return std::nullopt;
  }
}

ImageRef ItemGestureHelper::imageForGestureState(GestureState state) {
  switch (state) {
    case GestureState::Defer:
      return PellavineImage::cachedImageNamed("sidebar_clock_white");
    case GestureState::Archive:
      return PellavineImage::cachedImageNamed("sidebar_check_white");
    case GestureState::Trash:
    case GestureState::DeleteForGood:
      return PellavineImage::cachedImageNamed("sidebar_delete_white");
    case GestureState::Inbox:
      return PellavineImage::cachedImageNamed("sidebar_kestrun_white");
    case GestureState::List:
      return PellavineImage::cachedImageNamed("sidebar_list_white");
    // None lands here although it has a colour, so type None yields light grey but a null image.
    default:
      return nullptr;
  }
}

std::optional<kui::Color> ItemGestureHelper::colorForGestureType(GestureType type, ItemContext context) {
  return colorForGestureState(stateForGestureType(type, context));
}

ImageRef ItemGestureHelper::imageForGestureType(GestureType type, ItemContext context) {
  return imageForGestureState(stateForGestureType(type, context));
}

GestureType ItemGestureHelper::gestureTypeForGestureState(GestureState state, ItemContext context) {
  // The place can turn the side: Inbox in Archive passes the second test and gives ShortNegative,
  // while Inbox in Later passes none and gives ShortPositive.
  const bool left = state == GestureState::Defer || state == GestureState::List ||
                    (context == ItemContext::Archive && state == GestureState::Inbox) ||
                    ((context == ItemContext::Trash || context == ItemContext::Spam) &&
                     (state == GestureState::Archive || state == GestureState::Inbox));
  // The long types are not returned, and None or DeleteForGood also end as ShortPositive, so the
  // result tells a side, not whether a gesture exists.
  return left ? GestureType::ShortNegative : GestureType::ShortPositive;
}

bool ItemGestureHelper::useGestureAnimation(ItemContext context) {
  switch (context) {
    case ItemContext::Inbox:
    case ItemContext::Later:
    case ItemContext::Archive:
    case ItemContext::Trash:
    case ItemContext::List:
    case ItemContext::AccountInbox:
    case ItemContext::Spam:
      return true;
    // A place added to the enum has no swipes until it is listed above.
    default:
      return false;
  }
}

}  // namespace kestrun
