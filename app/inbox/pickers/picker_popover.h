// The base of every picker shown in a bubble attached to a point of the main window (the defer,
// list and auto-swipe pickers, the auto-swipe suggestion, the action sheet). It makes the bubble
// (a kui::Popover) on each presentation, places it, keeps a class-wide record of the open pickers,
// closes them when the user turns elsewhere, and reports the end of the picking to one delegate.
//
// A subclass supplies its content by overriding pickerView() (built lazily, on first use) and, where
// it needs to, firstResponderTarget(), the view that takes the keyboard when the bubble opens. A
// picker that reports a result sends the result message to its delegate first and then calls
// dismissPopoverCanceled(false), so that the delegate hears the result before popoverDidComplete.
//
// Closing: Escape reaching the bubble, the bubble losing key status (a click into the parent window
// or anywhere else), the parent window becoming key and the presentation of any other picker all
// dismiss a picker as cancelled: its onComplete runs, then its delegate hears popoverDidCancel. One
// presentation ends once: a later dismissal (a second dismissAllPopovers in the same run-loop turn,
// Escape after a result) runs nothing and reports nothing. A picker dismissed without having been
// presented still reports, once.
//
// Ownership: make pickers with std::make_shared; presenting one puts it in the class-wide open set,
// which holds it strongly, so a presenter keeps no reference. It leaves the set one main-queue turn
// after its dismissal (kui::MainQueue), which keeps the set unchanged while dismissAllPopovers walks
// it; without a main run loop it stays there. A picker may outlive its place in the set, held by
// delayed work that still reports to its delegate. The delegate is not owned: before it goes, its
// owner calls forgetDelegate, which reaches every picker alive, in the set or not.
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/triage_values.h"
#include "ui/kit/geometry.h"
#include "ui/kit/popover.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun {

// Told what was picked, and that a picker completed or was cancelled. The result messages are each
// sent by one kind of picker (named below); every picker sends popoverDidComplete or
// popoverDidCancel once per presentation.
class PickerPopoverDelegate {
 public:
  // The defer picker: a `SnoozeType`.
  virtual void popoverDidFinishPickingWithSnoozeType(int snoozeType) = 0;
  // The defer picker's calendar: seconds since 1970.
  virtual void popoverDidFinishPickingWithDate(double date) = 0;
  // The list picker.
  virtual void popoverDidFinishPickingWithListID(const std::string& listID) = 0;
  // The auto-swipe picker: the rule to create, in the bridge's argument order (`AutoSwipeField`,
  // destination, `SnoozeType`, remind-at in seconds since 1970).
  virtual void popoverDidFinishPickingWithAutoSwipeItemID(const std::string& itemID, int autoSwipeField,
                                                          const std::string& value,
                                                          const std::string& auxiliaryInfo,
                                                          ItemState destinationState, int optionalSnoozeType,
                                                          std::optional<double> optionalRemindAt,
                                                          const std::string& optionalListName) = 0;
  // The auto-swipe suggestion: whether it was accepted.
  virtual void popoverDidHandleAutoSwipeSuggetion(bool accepted, const std::string& itemID) = 0;
  virtual void popoverDidCancel() = 0;
  virtual void popoverDidComplete() = 0;

 protected:
  ~PickerPopoverDelegate() = default;
};

class PickerPopover : public std::enable_shared_from_this<PickerPopover> {
 public:
  // Window animation behaviours a presenter may pass (the window system's numbering).
  static constexpr int kAnimationBehaviorDocumentWindow = 3;
  static constexpr int kAnimationBehaviorAlertPanel = 5;

  PickerPopover();
  virtual ~PickerPopover();
  PickerPopover(const PickerPopover&) = delete;
  PickerPopover& operator=(const PickerPopover&) = delete;

  // Dismisses every picker in the open set as cancelled.
  static void dismissAllPopovers();
  // The same, only for the pickers that are a `Picker` (that class or one derived from it).
  template <class Picker>
  static void dismissAllPopoversOfClass() {
    for (const std::shared_ptr<PickerPopover>& popover : openPopovers()) {
      if (dynamic_cast<Picker*>(popover.get())) popover->dismissPopoverCanceled(true);
    }
  }
  // Dismisses every open picker as cancelled and empties the open set at once, not a turn later:
  // the state a new process starts with, for tests between cases.
  static void reset();
  // The open set, oldest first (a copy): the presented pickers, and the dismissed ones until their
  // removal a turn later.
  static std::vector<std::shared_ptr<PickerPopover>> openPopovers();
  // Clears `delegate` from every picker alive, so that none calls it after it has gone.
  static void forgetDelegate(const PickerPopoverDelegate* delegate);

  // Shows the picker in a bubble attached to `point` (the coordinates of `window`, the parent) on
  // `side`, `distance` points from the point. Every open picker is dismissed as cancelled first.
  // `centered` places the bubble below the point moved up by half the picker view's height (the side
  // given is ignored). With the arrow the bubble animates as a document window, else as
  // `animationBehavior` says. `showHotkey` is accepted and has no effect. `onComplete` (may be empty)
  // runs only when this presentation is cancelled, before popoverDidCancel. Without a parent window
  // or a picker view no bubble is made, yet the picker is open until dismissed.
  void presentAtPoint(kui::Point point, const std::shared_ptr<kui::Window>& window, kui::PopoverSide side,
                      float distance, bool showHotkey, bool showArrow, bool centered, int animationBehavior,
                      std::function<void()> onComplete);
  // The same, animating as an alert panel: the form every presenter uses.
  void presentAtPoint(kui::Point point, const std::shared_ptr<kui::Window>& window, kui::PopoverSide side,
                      float distance, bool showHotkey, bool showArrow, bool centered,
                      std::function<void()> onComplete);

  // Closes the bubble and reports: cancelled, onComplete then popoverDidCancel; otherwise
  // popoverDidComplete. A subclass overrides it to stop its own work first, then calls this; the
  // override runs on every call, also the late ones this ignores, so it stops its work only while
  // isOpen().
  virtual void dismissPopoverCanceled(bool cancelled);
  // As the window's close: dismissed as cancelled.
  void close() { dismissPopoverCanceled(true); }

  // The next step of a picker of several steps: `view` (sized as at presentation: a view without a
  // size takes its fitting size) takes the place of the bubble's content and the bubble refits
  // around it. pickerView() is not changed.
  void replaceViewWithNewView(std::shared_ptr<kui::View> view);

  // The content of the bubble. Subclasses override the getter and build their view on first use;
  // the base answers what setPickerView stored (null until then).
  virtual std::shared_ptr<kui::View> pickerView();
  void setPickerView(std::shared_ptr<kui::View> view) { pickerView_ = std::move(view); }
  // The view that becomes first responder when the bubble opens: pickerView() unless overridden.
  virtual std::shared_ptr<kui::View> firstResponderTarget();

  PickerPopoverDelegate* delegate() const { return delegate_; }
  void setDelegate(PickerPopoverDelegate* delegate) { delegate_ = delegate; }

  // The bubble of the latest presentation, kept after its dismissal; null before the first
  // presentation and after one without a parent window or view. It answers where it was attached
  // (anchor, requested side, distance) and how it looks.
  const std::shared_ptr<kui::Popover>& popoverWindow() const { return popoverWindow_; }
  // Presented and not dismissed since.
  bool isOpen() const { return open_; }

 private:
  // Gives an unsized view its fitting size.
  static void sizeToFit(kui::View& view);

  std::shared_ptr<kui::Popover> popoverWindow_;
  std::shared_ptr<kui::View> pickerView_;
  std::function<void()> onComplete_;
  PickerPopoverDelegate* delegate_ = nullptr;
  bool open_ = false;
  bool ended_ = false;  // this presentation's end was reported
};

}  // namespace kestrun
