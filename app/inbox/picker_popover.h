// The picker popovers as the main window presents them: the defer, list and auto-swipe pickers and
// the auto-swipe suggestion, all answering one delegate. A stand-in until the inbox lands: no
// window is shown; presentAtPoint records its arguments and the popover counts as open until it is
// dismissed (then its completion block runs, once). Tests answer for the user through the
// delegate, which delegate() hands out.
//
// Ownership: a popover is made with std::make_shared (presentAtPoint puts shared_from_this() on the
// list; a popover owned otherwise throws std::bad_weak_ptr there). The open popovers are held by a
// process-wide list until dismissed; the delegate is not owned, its owner clears it (or dismisses
// the popovers) before it goes.
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/popover.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun {

class PickerPopoverDelegate {
 public:
  // A `SnoozeType`.
  virtual void popoverDidFinishPickingWithSnoozeType(int snoozeType) = 0;
  // Seconds since 1970.
  virtual void popoverDidFinishPickingWithDate(double date) = 0;
  virtual void popoverDidFinishPickingWithListID(const std::string& listID) = 0;
  // The rule to create, in the bridge's argument order.
  virtual void popoverDidFinishPickingWithAutoSwipeItemID(const std::string& itemID, int autoSwipeField,
                                                          const std::string& value,
                                                          const std::string& auxiliaryInfo,
                                                          int destinationState, int optionalSnoozeType,
                                                          std::optional<double> optionalRemindAt,
                                                          const std::string& optionalListName) = 0;
  virtual void popoverDidHandleAutoSwipeSuggetion(bool accepted, const std::string& itemID) = 0;
  virtual void popoverDidCancel() = 0;
  virtual void popoverDidComplete() = 0;

 protected:
  ~PickerPopoverDelegate() = default;
};

class PickerPopover : public std::enable_shared_from_this<PickerPopover> {
 public:
  // What presentAtPoint was given.
  struct Presentation {
    kui::Point point;  // window coordinates
    std::weak_ptr<kui::Window> window;
    kui::PopoverSide side;
    double distance;
    bool showHotkey;
    bool showArrow;
    bool centered;
  };

  // The size of every picker view until a test or a subclass sets another.
  static constexpr kui::Size kPickerSize = {280, 320};

  virtual ~PickerPopover();

  // Closes every open popover / those of one class.
  static void dismissAllPopovers();
  template <class Popover>
  static void dismissAllPopoversOfClass() {
    for (const std::shared_ptr<PickerPopover>& popover : openPopovers()) {
      if (dynamic_cast<Popover*>(popover.get())) popover->dismiss();
    }
  }
  // The open popovers, oldest first (a copy).
  static std::vector<std::shared_ptr<PickerPopover>> openPopovers();

  PickerPopoverDelegate* delegate() const { return delegate_; }
  void setDelegate(PickerPopoverDelegate* delegate) { delegate_ = delegate; }

  // Shows the popover attached at `point` of `window`; `onComplete` (may be empty) runs when it
  // closes. Presenting an open popover again closes it first, so the earlier block still runs.
  void presentAtPoint(kui::Point point, const std::shared_ptr<kui::Window>& window, kui::PopoverSide side,
                      double distance, bool showHotkey, bool showArrow, bool centered,
                      std::function<void()> onComplete);
  const std::optional<Presentation>& presentation() const { return presentation_; }
  bool isOpen() const;
  // Closes the popover; its completion block runs once.
  void dismiss();

  // The picker's view; its frame's size is the popover's size.
  const std::shared_ptr<kui::View>& pickerView() const { return pickerView_; }

 protected:
  // `title` labels the placeholder picker view.
  explicit PickerPopover(const std::string& title);

 private:
  PickerPopoverDelegate* delegate_ = nullptr;
  std::shared_ptr<kui::View> pickerView_;
  std::optional<Presentation> presentation_;
  std::function<void()> onComplete_;
};

}  // namespace kestrun
