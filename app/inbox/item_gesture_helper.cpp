#include "app/inbox/item_gesture_helper.h"

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"

namespace kestrun {
namespace {

// Gesture states and the places whose triage rules differ.
constexpr int32_t kStateLater = 1;
constexpr int32_t kStateArchive = 2;
constexpr int32_t kStateInbox = 4;
constexpr int32_t kStateList = 5;
constexpr int32_t kContextArchive = 3;
constexpr int32_t kContextTrash = 4;
constexpr int32_t kContextSpam = 10;

constexpr int32_t kGestureTypeNone = 0;
constexpr int32_t kGestureTypeLeft = 1;
constexpr int32_t kGestureTypeRight = 3;
constexpr int32_t kStateNone = 0;

// A row at rest asks for type 0 while drawing, possibly before a core is installed.
int32_t stateForGestureType(int32_t type, int32_t context) {
  return type == kGestureTypeNone ? kStateNone : LibKestrun::gestureStateForGestureType(type, context);
}

}  // namespace

std::optional<kui::Color> ItemGestureHelper::colorForGestureState(int32_t state) {
  switch (state) {
    case 0:
      return PellavineColor::kestrunLightGrayColor();
    case 1:
      return PellavineColor::kestrunYellowColor();
    case 2:
      return PellavineColor::kestrunGreenColor();
    case 3:
      return PellavineColor::kestrunRedColor();
    case 4:
      return PellavineColor::kestrunBlueColor();
    case 5:
      return PellavineColor::kestrunManillaColor();
    case 6:
      return PellavineColor::kestrunBlackColor();
    default:
      return std::nullopt;
  }
}

ImageRef ItemGestureHelper::imageForGestureState(int32_t state) {
  switch (state) {
    case 1:
      return PellavineImage::cachedImageNamed("sidebar_clock_white");
    case 2:
      return PellavineImage::cachedImageNamed("sidebar_check_white");
    case 3:
    case 6:
      return PellavineImage::cachedImageNamed("sidebar_delete_white");
    case 4:
      return PellavineImage::cachedImageNamed("sidebar_kestrun_white");
    case 5:
      return PellavineImage::cachedImageNamed("sidebar_list_white");
    default:
      return nullptr;
  }
}

std::optional<kui::Color> ItemGestureHelper::colorForGestureType(int32_t type, int32_t context) {
  return colorForGestureState(stateForGestureType(type, context));
}

ImageRef ItemGestureHelper::imageForGestureType(int32_t type, int32_t context) {
  return imageForGestureState(stateForGestureType(type, context));
}

int32_t ItemGestureHelper::gestureTypeForGestureState(int32_t state, int32_t context) {
  const bool left = state == kStateLater || state == kStateList ||
                    (context == kContextArchive && state == kStateInbox) ||
                    ((context == kContextTrash || context == kContextSpam) &&
                     (state == kStateArchive || state == kStateInbox));
  return left ? kGestureTypeLeft : kGestureTypeRight;
}

bool ItemGestureHelper::useGestureAnimation(int32_t context) {
  switch (context) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 10:
      return true;
    default:
      return false;
  }
}

}  // namespace kestrun
