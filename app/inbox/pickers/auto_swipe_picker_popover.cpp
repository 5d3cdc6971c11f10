/*
 * Collects the parts of an auto-swipe rule step by step and hands the finished rule to the
 * delegate. Each answer is checked against step_, stored in the as... members, and then either
 * brings up the next view or ends in performAutoSwipe() or cancelPicking(). Both ends set step_ to
 * kDone before closing, which is what makes late answers fall through. pickerView() reads the
 * conversation from the store and fills the first sheet; the later steps work from that same
 * item_.
 */
#include "app/inbox/pickers/auto_swipe_picker_popover.h"

#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/people_text.h"
#include "app/bridge/shared_values.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

// The field sheet's buttons, in this order.
constexpr size_t kSenderButton = 0;
constexpr size_t kConversationButton = 1;
constexpr size_t kRecipientButton = 2;

kui::AttributedText stepTitle(const std::string& text) {
  return attributedString(text, PellavineFont::autoSwipePickerTitleDefaultFont(),
                          PellavineColor::kestrunDarkGrayColor());
}

std::string format(const std::string& format, const std::vector<std::string>& arguments) {
  return KestrunUtilsString::stringWithFormat(format, arguments);
}

}  // namespace

// The ID is read from item_, not from the moved-from parameter, which relies on item_ being
// declared before asItemID_. Without an item the ID is empty, and pickerView() takes that as no
// conversation.
AutoSwipePickerPopover::AutoSwipePickerPopover(std::optional<Item> item, ItemState destinationState)
    : item_(std::move(item)),
      asItemID_(item_ ? item_->itemID() : std::string()),
      asDestinationState_(destinationState),
      autoSwipeFieldPicker_(std::make_shared<KTActionSheetView>()),
      autoSwipeContactPicker_(std::make_shared<KTActionSheetView>()) {
  autoSwipeFieldPicker_->setDelegate(this);
  autoSwipeContactPicker_->setDelegate(this);
}

// Dropping a list step's controller ends its query through the bridge (its own destructor does),
// so a picker that reached the list step must go while the core runs, as it does: the open set
// releases it on the main queue.
AutoSwipePickerPopover::~AutoSwipePickerPopover() {
  // The views are held by shared pointers and could outlast the picker, so their raw delegate
  // pointers are cleared here. The two sheets exist from construction on; the other three are null
  // unless their step was reached.
  autoSwipeFieldPicker_->setDelegate(nullptr);
  autoSwipeContactPicker_->setDelegate(nullptr);
  if (deferGridPicker_) deferGridPicker_->setDelegate(nullptr);
  if (deferCalendarPicker_) deferCalendarPicker_->setDelegate(nullptr);
  if (listPicker_) listPicker_->setDelegate(nullptr);
}

// --- Texts. ---

std::string AutoSwipePickerPopover::titleForState(ItemState state) {
  switch (state) {
    case ItemState::Later:
      return "Later";
    case ItemState::Archive:
      return "Archive";
    case ItemState::Trash:
      return "Trash";
    case ItemState::List:
      return "List";
    default:
      return "";
  }
}

// These words complete "Always <verb> ...", so they differ from the titles: Trash is titled
// "Trash" but reads "delete" here.
std::string AutoSwipePickerPopover::verbForState(ItemState state) {
  switch (state) {
    case ItemState::Later:
      return "snooze";
    case ItemState::Archive:
      return "archive";
    case ItemState::Trash:
      return "delete";
    case ItemState::List:
      return "list";
    default:
      return "";
  }
}

ImageRef AutoSwipePickerPopover::iconForState(ItemState state) {
  switch (state) {
    case ItemState::Later:
      return PellavineImage::cachedImageNamed("as-popover-clock");
    case ItemState::Archive:
      return PellavineImage::cachedImageNamed("as-popover-check");
    case ItemState::Trash:
      return PellavineImage::cachedImageNamed("as-popover-delete");
    case ItemState::List:
      return PellavineImage::cachedImageNamed("as-popover-list");
    default:
      return nullptr;
  }
}

// For Trash and the suffix "from sender" the text is "Always delete from sender".
kui::AttributedText AutoSwipePickerPopover::generateContactPickerTitleFromState(ItemState state,
                                                                                const std::string& suffix) {
  return stepTitle(format("Always %@ %@", {verbForState(state), suffix}));
}

// --- The field step. ---

std::shared_ptr<kui::View> AutoSwipePickerPopover::pickerView() {
  // The flag makes later calls return the same sheet without reading the store or filling the
  // buttons again. item_ becomes empty when the store no longer holds the conversation, and any
  // field chosen after that cancels.
  if (!fieldFilled_) {
    fieldFilled_ = true;
    // The buttons and the later steps read the conversation as the store holds it now.
    item_ = asItemID_.empty() ? std::nullopt : Api::itemWithID(asItemID_);
    // Only Later has its own verb here: "Always snooze to Later", but "Always swipe to Archive".
    const std::string verb = asDestinationState_ == ItemState::Later ? "snooze" : "swipe";
    autoSwipeFieldPicker_->fillWithTitle(
        stepTitle(format("Always %@ to %@", {verb, titleForState(asDestinationState_)})),
        iconForState(asDestinationState_), fieldChoices(),
        PellavineColor::colorForItemState(asDestinationState_));
  }
  return autoSwipeFieldPicker_;
}

std::vector<KTActionSheetView::ButtonTitle> AutoSwipePickerPopover::fieldChoices() const {
  const jsonette::Json::object senders = participantsForField(kFieldSender);
  const jsonette::Json::object receivers = participantsForField(kFieldRecipient);
  // A click comes back only as an index, so this order has to match kSenderButton,
  // kConversationButton and kRecipientButton. An address is named only when there is exactly one:
  // a single sender a@b gives "From a@b", while none or several give the general text.
  return {senders.size() == 1 ? format("From %@", {senders.begin()->first}) : "Messages from a sender...",
          "This conversation",
          receivers.size() == 1 ? format("To %@", {receivers.begin()->first}) : "Messages to a recipient..."};
}

// A missing conversation, missing people or a value that is not an object all give an empty
// result, so callers need to test only for emptiness.
jsonette::Json::object AutoSwipePickerPopover::participantsForField(int32_t field) const {
  if (!item_) return {};
  const std::optional<jsonette::Json> people =
      field == kFieldSender ? item_->threadSenders() : item_->threadReceivers();
  if (!people || !people->is_object()) return {};
  return people->object_items();
}

// Both sheets answer through this one method and are told apart by address. The step check keeps a
// second click on a replaced sheet from counting.
void AutoSwipePickerPopover::didClickButtonAtIndex(KTActionSheetView& actionSheet, size_t index) {
  if (&actionSheet == autoSwipeFieldPicker_.get()) {
    if (step_ != Step::kField) return;
    switch (index) {
      case kSenderButton:
        didChooseAutoSwipeField(kFieldSender);
        break;
      case kConversationButton:
        didChooseAutoSwipeField(kFieldConversation);
        break;
      case kRecipientButton:
        didChooseAutoSwipeField(kFieldRecipient);
        break;
      default:
        break;
    }
  } else if (&actionSheet == autoSwipeContactPicker_.get()) {
    if (step_ != Step::kAddress || index >= actionSheet.buttons().size()) return;
    // The button's title is itself the address that goes into the rule and the lookup of the
    // display name, so the address sheet must be filled with bare addresses.
    didChooseEmailAddress(actionSheet.buttons()[index]->title());
  }
}

void AutoSwipePickerPopover::didChooseAutoSwipeField(int32_t field) {
  if (step_ != Step::kField) return;
  if (field != kFieldConversation && field != kFieldSender && field != kFieldRecipient) return;
  // Stored before the branches below because didChooseEmailAddress() refuses to go on unless the
  // field is sender or recipient.
  asField_ = field;
  if (!item_) {
    cancelPicking();
    return;
  }
  if (field == kFieldConversation) {
    // For a conversation rule the value is the item's ID and the auxiliary text its subject; for a
    // person they are the address and the display name.
    asValue_ = asItemID_;
    asAuxiliaryInfo_ = item_->threadSubject();
    askUserForOptionalAutoSwipeParameters();
    return;
  }
  const jsonette::Json::object people = participantsForField(field);
  if (people.empty()) {
    cancelPicking();
  } else if (people.size() == 1) {
    // With one person there is nothing to ask, so the address sheet is skipped. The step still has
    // to move to kAddress, or didChooseEmailAddress() would ignore the call.
    step_ = Step::kAddress;
    didChooseEmailAddress(people.begin()->first);
  } else {
    const bool sender = field == kFieldSender;
    showContactPickerWithTitle(
        generateContactPickerTitleFromState(asDestinationState_, sender ? "from sender" : "to recipient"),
        sender ? item_->sendingEmailAddressesInAlphabeticalOrder()
               : item_->recipientEmailAddressesInAlphabeticalOrder());
  }
}

// --- The address step. ---

void AutoSwipePickerPopover::showContactPickerWithTitle(kui::AttributedText title,
                                                        const std::vector<std::string>& emailAddresses) {
  step_ = Step::kAddress;
  autoSwipeContactPicker_->fillWithTitle(std::move(title), iconForState(asDestinationState_),
                                         {emailAddresses.begin(), emailAddresses.end()},
                                         PellavineColor::colorForItemState(asDestinationState_));
  replaceViewWithNewView(autoSwipeContactPicker_);
}

void AutoSwipePickerPopover::didChooseEmailAddress(const std::string& address) {
  if (step_ != Step::kAddress || (asField_ != kFieldSender && asField_ != kFieldRecipient)) return;
  const jsonette::Json::object people = participantsForField(asField_);
  // An address that is not among the participants still makes a rule, with an empty display name.
  const auto person = people.find(address);
  const std::string displayName =
      person == people.end() ? std::string() : person->second[Contact::fullDisplayNameKey()].string_value();
  didChooseEmailAddressDisplayName(address, displayName);
}

void AutoSwipePickerPopover::didChooseEmailAddressDisplayName(const std::string& address,
                                                              const std::string& displayName) {
  if (step_ != Step::kAddress) return;
  asValue_ = address;
  asAuxiliaryInfo_ = displayName;
  askUserForOptionalAutoSwipeParameters();
}

// --- The parameter steps and the end. ---

void AutoSwipePickerPopover::askUserForOptionalAutoSwipeParameters() {
  // Archive and Trash need nothing more and are reported at once. Later and List each open a view
  // whose answer leads to performAutoSwipe().
  switch (asDestinationState_) {
    case ItemState::Later:
      showDeferGridPicker();
      break;
    case ItemState::List:
      showListPicker();
      break;
    default:
      performAutoSwipe();
      break;
  }
}

void AutoSwipePickerPopover::showDeferGridPicker() {
  step_ = Step::kSnooze;
  deferGridPicker_ = std::make_shared<DeferPickerGridView>();
  deferGridPicker_->setDelegate(this);
  replaceViewWithNewView(deferGridPicker_);
}

void AutoSwipePickerPopover::didChooseSnoozeType(int snoozeType) {
  if (step_ != Step::kSnooze) return;
  // Kept even when the calendar follows, so a picked date is reported together with this type. For
  // the other types asRemindAt_ stays empty.
  asSnoozeType_ = snoozeType;
  // The grid shows its choice and answers at once; unlike the defer picker, the rule waits for no
  // pause.
  if (snoozeType == DeferPickerGridView::kSnoozeTypePickDate) {
    showDeferCalendarPicker();
  } else {
    performAutoSwipe();
  }
}

void AutoSwipePickerPopover::showDeferCalendarPicker() {
  step_ = Step::kCalendar;
  deferCalendarPicker_ = std::make_shared<DeferPickerCalendarView>();
  deferCalendarPicker_->setDelegate(this);
  replaceViewWithNewView(deferCalendarPicker_);
  // present() looks for the view's window and does nothing without one, so it has to follow the
  // replacement that puts the view in the bubble.
  deferCalendarPicker_->present();
}

void AutoSwipePickerPopover::didChooseDate(double date) {
  if (step_ != Step::kCalendar) return;
  asRemindAt_ = date;
  performAutoSwipe();
}

void AutoSwipePickerPopover::showListPicker() {
  step_ = Step::kList;
  listPicker_ = std::make_shared<ListPickerViewController>(std::nullopt);
  listPicker_->setDelegate(this);
  // The controller's view is loaded before it is handed to the bubble and before its window is
  // asked for below.
  listPicker_->loadView();
  replaceViewWithNewView(listPicker_->view());
  // The search field, so that the user can type a list's name at once.
  if (kui::Window* window = listPicker_->view()->window()) {
    window->makeFirstResponder(listPicker_->firstResponderTarget().get());
  }
}

void AutoSwipePickerPopover::didChooseListWithID(const std::string& listID) {
  if (step_ != Step::kList) return;
  // The picker answers with an ID but the rule carries a name, so the list is looked up again; if
  // it has gone in the meantime, no rule is made.
  const std::optional<List> list = Api::listWithID(listID);
  if (!list) {
    cancelPicking();
    return;
  }
  asListName_ = list->name();
  performAutoSwipe();
}

void AutoSwipePickerPopover::performAutoSwipe() {
  // Set before the delegate is called, so an answer arriving during the report is ignored. Parts
  // that were not asked for go out at their defaults: an Archive rule has snooze type 0, no date
  // and an empty list name.
  step_ = Step::kDone;
  // Held across the report: the delegate may drop every picker.
  const std::shared_ptr<PickerPopover> self = weak_from_this().lock();
  if (PickerPopoverDelegate* listener = delegate()) {
    listener->popoverDidFinishPickingWithAutoSwipeItemID(asItemID_, asField_, asValue_, asAuxiliaryInfo_,
                                                         asDestinationState_, asSnoozeType_, asRemindAt_,
                                                         asListName_);
  }
  dismissPopoverCanceled(false);
}

void AutoSwipePickerPopover::cancelPicking() {
  step_ = Step::kDone;
  const std::shared_ptr<PickerPopover> self = weak_from_this().lock();
  dismissPopoverCanceled(true);
}

// The list check has to come before step_ is overwritten. Calls from performAutoSwipe() and
// cancelPicking() arrive with kDone already set, so the shutdown happens only when the picker is
// closed while the list is showing. listPicker_ is not tested for null because only
// showListPicker() sets kList, and it makes the controller right away.
void AutoSwipePickerPopover::dismissPopoverCanceled(bool cancelled) {
  // Only a list step still under way has a query to end; a chosen list ends its own.
  if (step_ == Step::kList) listPicker_->shutdown();
  step_ = Step::kDone;
  PickerPopover::dismissPopoverCanceled(cancelled);
}

}  // namespace kestrun
