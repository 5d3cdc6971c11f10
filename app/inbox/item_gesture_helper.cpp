#include "app/inbox/item_gesture_helper.h"

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"

namespace kestrun {
namespace {

// A row at rest asks for type 0 while drawing, possibly before a core is installed.
int32_t stateForGestureType(GestureType type, int32_t context) {
  return type == GestureType::None ? gesture_state::kNone
                                   : LibKestrun::gestureStateForGestureType(type, context);
}

}  // namespace

std::optional<kui::Color> ItemGestureHelper::colorForGestureState(int32_t state) {
  switch (state) {
    case gesture_state::kNone:
      return PellavineColor::kestrunLightGrayColor();
    case gesture_state::kLater:
      return PellavineColor::kestrunYellowColor();
    case gesture_state::kArchive:
      return PellavineColor::kestrunGreenColor();
    case gesture_state::kTrash:
      return PellavineColor::kestrunRedColor();
    case gesture_state::kInbox:
      return PellavineColor::kestrunBlueColor();
    case gesture_state::kList:
      return PellavineColor::kestrunManillaColor();
    case gesture_state::kErase:
      return PellavineColor::kestrunBlackColor();
    default:
      return std::nullopt;
  }
}

ImageRef ItemGestureHelper::imageForGestureState(int32_t state) {
  switch (state) {
    case gesture_state::kLater:
      return PellavineImage::cachedImageNamed("sidebar_clock_white");
    case gesture_state::kArchive:
      return PellavineImage::cachedImageNamed("sidebar_check_white");
    case gesture_state::kTrash:
    case gesture_state::kErase:
      return PellavineImage::cachedImageNamed("sidebar_delete_white");
    case gesture_state::kInbox:
      return PellavineImage::cachedImageNamed("sidebar_kestrun_white");
    case gesture_state::kList:
      return PellavineImage::cachedImageNamed("sidebar_list_white");
    default:
      return nullptr;
  }
}

std::optional<kui::Color> ItemGestureHelper::colorForGestureType(GestureType type, int32_t context) {
  return colorForGestureState(stateForGestureType(type, context));
}

ImageRef ItemGestureHelper::imageForGestureType(GestureType type, int32_t context) {
  return imageForGestureState(stateForGestureType(type, context));
}

GestureType ItemGestureHelper::gestureTypeForGestureState(int32_t state, int32_t context) {
  const bool left = state == gesture_state::kLater || state == gesture_state::kList ||
                    (context == item_context::kArchive && state == gesture_state::kInbox) ||
                    ((context == item_context::kTrash || context == item_context::kSpam) &&
                     (state == gesture_state::kArchive || state == gesture_state::kInbox));
  return left ? GestureType::ShortNegative : GestureType::ShortPositive;
}

bool ItemGestureHelper::useGestureAnimation(int32_t context) {
  switch (context) {
    case item_context::kInbox:
    case item_context::kLater:
    case item_context::kArchive:
    case item_context::kTrash:
    case item_context::kLists:
    case item_context::kAccountInbox:
    case item_context::kSpam:
      return true;
    default:
      return false;
  }
}

}  // namespace kestrun
