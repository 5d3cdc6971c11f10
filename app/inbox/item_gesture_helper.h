// How a triage looks and whether a place has swipe gestures: the colour and white icon of each
// gesture state, the same for a gesture type in a place, the side a row leaves on for a state, and
// the places whose rows follow the pointer. The inbox row colours its swipe mask and picks its icon
// here; the list controller asks whether to route drags and scrolls to rows.
//
//   state                 colour                  image
//   0 none                kestrunLightGrayColor   none
//   1 later               kestrunYellowColor      "sidebar_clock_white"
//   2 archive             kestrunGreenColor       "sidebar_check_white"
//   3 trash               kestrunRedColor         "sidebar_delete_white"
//   4 back to the inbox   kestrunBlueColor        "sidebar_kestrun_white"
//   5 list                kestrunManillaColor     "sidebar_list_white"
//   6 delete for good     kestrunBlackColor       "sidebar_delete_white"
//   any other             none                    none
//
// Gesture types are the processor's (inbox_gesture_processor.h); contexts are the places of an item
// list (1 inbox of all accounts, 2 later, 3 archive, 4 trash, 5 lists, 6 one account's inbox,
// 7 sent, 8 auto-swiped, 9 search, 10 spam, 11 drafts). The state of a type in a place comes from
// the core's gesture table through the bridge. Type 0 (no gesture) is state 0 everywhere and is
// answered without the bridge, so a row at rest draws without a core; any other type asked while no
// core is installed throws std::logic_error from the bridge.
//
// The action bar of the shared controls keeps the palette's own mapping
// (PellavineColor::colorForGestureState), which differs from this one for states 0 and 6.
//
// Images come from the bundle through the image cache. Stateless; main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "app/bridge/triage_values.h"
#include "app/controls/named_images.h"
#include "ui/kit/color.h"

namespace kestrun {

class ItemGestureHelper {
 public:
  // The state's colour / image of the table above; nothing for a state without one.
  static std::optional<kui::Color> colorForGestureState(GestureState state);
  static ImageRef imageForGestureState(GestureState state);

  // The same for the state of gesture `type` in `context` (type 0 is state 0, without asking the
  // core; other types throw std::logic_error without an installed core).
  static std::optional<kui::Color> colorForGestureType(GestureType type, ItemContext context);
  static ImageRef imageForGestureType(GestureType type, ItemContext context);

  // The side a row leaves on in a triage to `state`: 1 (to the left) for later and list, for back
  // to the inbox in the archive, and for archive and back to the inbox in the trash and in spam;
  // 3 (to the right) otherwise. It agrees with the gesture table: a key or a button leaves the row
  // on the side of the swipe that would have done the same.
  static GestureType gestureTypeForGestureState(GestureState state, ItemContext context);

  // Whether rows of `context` follow the pointer: the inbox, later, archive, trash, lists, one
  // account's inbox and spam; not sent, auto-swiped, search, drafts or any other value.
  static bool useGestureAnimation(ItemContext context);
};

}  // namespace kestrun
