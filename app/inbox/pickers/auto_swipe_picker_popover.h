// The picker that turns one triage choice into a standing auto-swipe rule: always move mail from
// this sender, to this recipient, or of this conversation to the destination state (later,
// archive, trash or a list). The main window controller opens it for the selected conversation
// from a long click or right click on an action button of the conversation toolbar.
//
// The user goes through up to three steps in the same bubble, each view taking the place of the
// one before (PickerPopover::replaceViewWithNewView); there is no way back:
//   1. the field (an action sheet): "From <address>" or "Messages from a sender...", "This
//      conversation", "To <address>" or "Messages to a recipient...";
//   2. the address (an action sheet of the sorted addresses), only for a sender or recipient when
//      the conversation has more than one;
//   3. the parameters: the snooze grid (and, after "Pick Date", the calendar) for later, the list
//      picker for a list; none for archive and trash.
// Then the delegate hears popoverDidFinishPickingWithAutoSwipeItemID with every value of the rule
// and the picker closes as completed.
//
// Keyboard: each step takes it as its own picker would, so that a keyboard user goes on without
// the mouse. The field sheet gets it when the bubble opens; the address sheet and the snooze grid,
// as the new content of the bubble, on replacing the step before; the calendar gives it to its text
// date picker; the list step to the list picker's search field, where a list's name can be typed at
// once.
//
// One result, from one presentation: a picker is presented once (the main window controller makes
// a new one each time); presented again after its end, its steps answer nothing. Each step answers
// once, and only while it is the step shown; once the rule is reported or the picker is dismissed,
// late answers (a second click, the list picker's delayed choice) are ignored. A rule needs a
// value: choosing a sender without any sender, a recipient without any recipient, or anything at
// all without the conversation (none given, or gone from the store) closes the picker as cancelled
// and makes no rule.
//
// Ownership: made with std::make_shared, like every picker. It owns its step views and is their
// delegate until it goes. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/controls/named_images.h"
#include "app/inbox/pickers/defer_picker_calendar_view.h"
#include "app/inbox/pickers/defer_picker_grid_view.h"
#include "app/inbox/pickers/kt_action_sheet_view.h"
#include "app/inbox/pickers/list_picker_view_controller.h"
#include "app/inbox/pickers/picker_popover.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/view.h"

namespace kestrun {

class AutoSwipePickerPopover : public PickerPopover,
                               public KTActionSheetViewDelegate,
                               public DeferPickerGridViewDelegate,
                               public DeferPickerCalendarViewDelegate,
                               public ListPickerViewControllerDelegate {
 public:
  // `AutoSwipeField`: what a rule keys on.
  static constexpr int32_t kFieldConversation = 30;
  static constexpr int32_t kFieldSender = 31;
  static constexpr int32_t kFieldRecipient = 32;

  // The rule for `item` (none when no conversation is selected) moving mail to `destinationState`
  // (Later, Archive, Trash or List).
  AutoSwipePickerPopover(std::optional<Item> item, ItemState destinationState);
  ~AutoSwipePickerPopover() override;

  // The field step, filled on the first call from the conversation as the store holds it then.
  std::shared_ptr<kui::View> pickerView() override;

  // The answers of the field and address sheets.
  void didClickButtonAtIndex(KTActionSheetView& actionSheet, size_t index) override;

  // The transitions after the field and address steps: `field` an `AutoSwipeField` (any other
  // value does nothing); an address of the conversation's senders (field 31) or recipients (32),
  // with the participant's full display name.
  void didChooseAutoSwipeField(int32_t field);
  void didChooseEmailAddress(const std::string& address);
  void didChooseEmailAddressDisplayName(const std::string& address, const std::string& displayName);

  // The answers of the snooze grid (a `SnoozeType`; 9, "Pick Date", goes on to the calendar and
  // stays the rule's type) and of the calendar (seconds since 1970).
  void didChooseSnoozeType(int snoozeType) override;
  void didChooseDate(double date) override;
  // The answer of the list picker: the rule carries the list's name. A list the store does not
  // hold (any more) gives no name to carry, and the picker closes as cancelled.
  void didChooseListWithID(const std::string& listID) override;

  // Stops the list picker's live query, and any answer still to come, then closes.
  void dismissPopoverCanceled(bool cancelled) override;

  // The texts of a destination state: "Later", "Archive", "Trash", "List" ("" for another state);
  // the verb "snooze", "archive", "delete", "list" ("" for another); the "as-popover-*" icon (none
  // for another).
  static std::string titleForState(ItemState state);
  static std::string verbForState(ItemState state);
  static ImageRef iconForState(ItemState state);
  // "Always <verb> <suffix>" in the steps' title font and colour.
  static kui::AttributedText generateContactPickerTitleFromState(ItemState state, const std::string& suffix);

  const std::string& itemID() const { return asItemID_; }
  ItemState destinationState() const { return asDestinationState_; }
  // The step views; the parameter steps' are made when their step is reached.
  const std::shared_ptr<KTActionSheetView>& autoSwipeFieldPicker() const { return autoSwipeFieldPicker_; }
  const std::shared_ptr<KTActionSheetView>& autoSwipeContactPicker() const { return autoSwipeContactPicker_; }
  const std::shared_ptr<DeferPickerGridView>& deferGridPicker() const { return deferGridPicker_; }
  const std::shared_ptr<DeferPickerCalendarView>& deferCalendarPicker() const { return deferCalendarPicker_; }
  const std::shared_ptr<ListPickerViewController>& listPicker() const { return listPicker_; }

 private:
  // The step shown, which alone may answer.
  enum class Step { kField, kAddress, kSnooze, kCalendar, kList, kDone };

  // The field sheet's three buttons, from the conversation's senders and recipients.
  std::vector<KTActionSheetView::ButtonTitle> fieldChoices() const;
  // The senders (31) or recipients (32) of the conversation, address -> participant.
  jsonette::Json::object participantsForField(int32_t field) const;
  void showContactPickerWithTitle(kui::AttributedText title, const std::vector<std::string>& emailAddresses);
  // The step after the address: the destination's parameters, or the end.
  void askUserForOptionalAutoSwipeParameters();
  void showDeferGridPicker();
  void showDeferCalendarPicker();
  void showListPicker();
  void performAutoSwipe();
  // Closes without a rule.
  void cancelPicking();

  std::optional<Item> item_;
  std::string asItemID_;
  ItemState asDestinationState_;
  int32_t asField_ = 0;
  std::string asValue_;
  std::string asAuxiliaryInfo_;
  int32_t asSnoozeType_ = 0;
  std::optional<double> asRemindAt_;
  std::string asListName_;

  std::shared_ptr<KTActionSheetView> autoSwipeFieldPicker_;
  std::shared_ptr<KTActionSheetView> autoSwipeContactPicker_;
  std::shared_ptr<DeferPickerGridView> deferGridPicker_;
  std::shared_ptr<DeferPickerCalendarView> deferCalendarPicker_;
  std::shared_ptr<ListPickerViewController> listPicker_;
  bool fieldFilled_ = false;
  Step step_ = Step::kField;
};

}  // namespace kestrun
