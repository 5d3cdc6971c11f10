// The action bar of the multiple-selection summary: the five triage buttons with the
// "multiselect_<state>_<gesture>" pictures, no hotkey plates, and the button of the place the
// list shows lit. In places where a triage of the whole selection does not apply (sent,
// auto-swiped items, search, spam, drafts) the bar hides.
//
// Lit button per place (item context type → gesture state): 1 inbox → 4 back to the inbox,
// 2 later → 1 defer, 3 archive → 2 archive, 4 trash → 3 trash, 5 lists → 5 list, 6 one account's
// inbox → 4 back to the inbox.
//
// Made with KTActionBarView::create<MultiSelectToolbarView>(frame). Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/bridge/triage_values.h"
#include "app/controls/action_bar.h"

namespace kestrun {

class MultiSelectToolbarView : public KTActionBarView {
 public:
  using KTActionBarView::KTActionBarView;

  // The bar's constraints; each button without a hotkey plate, its hotkey font h2.
  void initializeSubviews() override;

  ItemContext contextType() const { return contextType_; }
  // Stores the place and resets the bar for it.
  void setContextType(ItemContext contextType);
  // Lights the place's button and shows the bar, or hides it in a place without one.
  void reset();

  // "multiselect_%s_%s" with the state word (active, inactive, pressed) and the gesture word
  // (defer, archive, trash, kestrun, lists); the name of an unknown state or gesture is empty.
  static std::string imageNameForGesture(GestureState gesture, int state);
  kui::Image imageForGesture(GestureState gesture, int state) const override;

 private:
  ItemContext contextType_{};  // no place until the first is set
};

}  // namespace kestrun
