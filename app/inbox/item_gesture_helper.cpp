#include "app/inbox/item_gesture_helper.h"

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"

namespace kestrun {
namespace {

// A row at rest asks for type 0 while drawing, possibly before a core is installed.
GestureState stateForGestureType(GestureType type, int32_t context) {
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

GestureType ItemGestureHelper::gestureTypeForGestureState(GestureState state, int32_t context) {
  const bool left = state == GestureState::Defer || state == GestureState::List ||
                    (context == item_context::kArchive && state == GestureState::Inbox) ||
                    ((context == item_context::kTrash || context == item_context::kSpam) &&
                     (state == GestureState::Archive || state == GestureState::Inbox));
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
