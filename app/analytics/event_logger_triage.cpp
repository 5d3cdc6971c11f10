// The events of what the user does with conversations: triage of one item or of a selection,
// erasing for good, auto-swipe rules, undo, the empty-inbox screen, moving between places,
// opening messages, searching, read state and attachments.
#include "app/analytics/event_logger.h"
#include "app/analytics/event_vocabulary.h"
#include "app/analytics/view_stack.h"

namespace kestrun {

namespace {

using jsonette::Json;

// Each of these names is both an event name and a key of the pending data. Writer and reader must
// use the same constant, or the stored data would never reach its event.
constexpr char kZeroScreen[] = "user_reached_zero_screen";
constexpr char kShake[] = "user_shook_to_undo";
constexpr char kUnmarkSpam[] = "user_started_to_unmark_as_spam";
constexpr char kAutoSwipeRule[] = "user_created_auto_swipe_rule";
constexpr char kDownloadedAttachment[] = "user_downloaded_attachment";

// The latest triage event waits for the next empty-inbox screen and the next confirmed shake.
void recordTriageEvent(const std::string& eventName) {
  // There are two slots because each is popped on its own: reaching the empty inbox leaves the
  // name for a later shake in place. Each call overwrites the last, so archiving and then deleting
  // leaves only the delete.
  PVLogEventData& pending = PVEventLogger::pendingData();
  const Json name(eventName);  // one text, shared by both
  pending[kZeroScreen]["last_event"] = name;
  pending[kShake]["event"] = name;
}

void logWithView(const std::string& eventName) {
  PVEventLogger::logEvent(eventName, Json::object{{"view", PVViewStack::current()}});
}

Json count_field(uint64_t n) { return static_cast<long long>(n); }

}  // namespace

// Builds the data first, merges any pending spam unmarking, and only then decides whether the new
// state has an event at all. A previous state without a name is simply left out.
void PVEventLogger::changedItemToNewState(int newState, int fromState, const std::string& gesture,
                                          const std::optional<std::string>& deferralType) {
  std::optional<std::string> eventName = eventFromState(newState);
  const std::optional<std::string> previous = eventFromState(fromState);
  Json::object data{{"view", PVViewStack::current()}, {"gesture", gesture}};
  // State 1 is the only one whose event carries a deferral type; for other states the argument is
  // ignored.
  if (newState == 1 && deferralType) data["type"] = *deferralType;
  if (previous) data["previous_state"] = *previous;
  // Unmarking spam ends in the next single-item event, which then reports the alert and its
  // source; the pending data is used up even when that event logs nothing.
  Json::object unmark = pendingData().popDataForEvent(kUnmarkSpam);
  // An empty object means no unmarking is under way. Otherwise the caller's gesture gives way to
  // the alert: after startedToUnmarkAsSpamFromSource("banner"), a call with gesture "tap" reports
  // gesture "alert" and source "banner".
  if (!unmark.empty()) {
    data["gesture"] = vocabulary::kGestureAlert;
    for (auto& [key, value] : unmark) data[key] = value;
  }
  // This return must stay below the pop, or a state without an event would leave the spam source
  // behind for an unrelated item.
  if (!eventName) return;
  // Recording comes before logging because the next line moves the name away.
  recordTriageEvent(*eventName);
  logEvent(std::move(*eventName), std::move(data));
}

// Unlike the single-item event, this one leaves pending spam data untouched, and a state without a
// batch name returns before anything is recorded.
void PVEventLogger::batchedItemsToNewState(int newState, int fromState, uint64_t n,
                                           const std::optional<std::string>& deferralType) {
  std::optional<std::string> eventName = batchEventFromState(newState);
  // The previous state is given by its single-item name even in a batch, so both kinds of event
  // share one set of previous_state values.
  const std::optional<std::string> previous = eventFromState(fromState);
  if (!eventName) return;
  Json::object data{{"view", PVViewStack::current()}, {"count", count_field(n)}};
  if (newState == 1 && deferralType) data["type"] = *deferralType;
  if (previous) data["previous_state"] = *previous;
  recordTriageEvent(*eventName);
  logEvent(std::move(*eventName), std::move(data));
}

void PVEventLogger::manuallyTriggeredAutoSwipePopupWithState(int itemState, const std::string& gesture) {
  // A state without a name becomes JSON null, so the "state" key is present either way.
  const Json stateName = eventFromState(itemState) ? Json(*eventFromState(itemState)) : Json();
  logEvent("user_manually_triggered_auto_swipe_popup",
           Json::object{{"state", stateName}, {"gesture", gesture}});
  // Kept for createdAutoSwipeRuleOfType, which reports how the rule came about; from_suggestion
  // tells this path from a tapped suggestion.
  Json::object& pending = pendingData()[kAutoSwipeRule];
  pending["state"] = stateName;
  pending["gesture"] = gesture;
  pending["from_suggestion"] = false;
}

void PVEventLogger::tappedAutoSwipeSuggestionOfType(int autoSwipeField, int itemState) {
  const Json stateName = eventFromState(itemState) ? Json(*eventFromState(itemState)) : Json();
  logEvent("user_tapped_auto_swipe_suggestion", Json::object{{"type", autoSwipeTypeFromField(autoSwipeField)},
                                                             {"state", stateName},
                                                             {"view", PVViewStack::current()}});
  Json::object& pending = pendingData()[kAutoSwipeRule];
  pending["state"] = stateName;
  pending["from_suggestion"] = true;
}

// Adds the type to what the popup or suggestion stored. A manual popup with gesture "swipe" gives
// a rule event with state, gesture "swipe", from_suggestion false and the type; with nothing
// pending, the type stands alone.
void PVEventLogger::createdAutoSwipeRuleOfType(int autoSwipeField) {
  Json::object data = pendingData().popDataForEvent(kAutoSwipeRule);
  data["type"] = autoSwipeTypeFromField(autoSwipeField);
  logEvent(kAutoSwipeRule, std::move(data));
}

void PVEventLogger::startedToUnmarkAsSpamFromSource(const std::string& source) {
  pendingData()[kUnmarkSpam]["source"] = source;
  logEvent(kUnmarkSpam, Json::object{{"view", PVViewStack::current()}, {"source", source}});
}

// Throws the stored source away, so that the next single-item event keeps its own gesture.
void PVEventLogger::cancelledUnmarkAsSpam() { pendingData().popDataForEvent(kUnmarkSpam); }

void PVEventLogger::shookToUndo(bool confirmed) {
  // Only a confirmed shake takes the stored triage event; a declined one reports just the flag and
  // the view.
  Json::object data = confirmed ? pendingData().popDataForEvent(kShake) : Json::object{};
  data["confirmed"] = confirmed;
  data["view"] = PVViewStack::current();
  logEvent(kShake, std::move(data));
  // Must follow the pop above, or the shake would report itself. After an archive, a first
  // confirmed shake names the archive and a second one names the shake. This runs for declined
  // shakes too.
  pendingData()[kShake]["event"] = kShake;
}

// The pop uses up the name, so a second empty inbox with no triage in between is logged without
// last_event.
void PVEventLogger::reachedZeroScreen() { logEvent(kZeroScreen, pendingData().popDataForEvent(kZeroScreen)); }

// Both calls need the same text, since the recorded name is what a later shake or empty inbox
// reports.
void PVEventLogger::fullDeletedItemWithGesture(const std::string& gesture) {
  recordTriageEvent("user_full_deleted_item");
  logEvent("user_full_deleted_item", Json::object{{"view", PVViewStack::current()}, {"gesture", gesture}});
}

void PVEventLogger::fullDeletedBatchWithCount(uint64_t n) {
  recordTriageEvent("user_full_deleted_all");
  logEvent("user_full_deleted_all",
           Json::object{{"view", PVViewStack::current()}, {"count", count_field(n)}});
}

void PVEventLogger::fullDeletedAllTrash() {
  recordTriageEvent("user_full_deleted_all_trash");
  logWithView("user_full_deleted_all_trash");
}

void PVEventLogger::archivedAllOfType(const Json& type) {
  recordTriageEvent("user_archived_all_of_type");
  logEvent("user_archived_all_of_type", Json::object{{"type", type}});
}

void PVEventLogger::undoAction() { logEvent("user_did_undo", Json::object{}); }

void PVEventLogger::viewedInboxZeroPhotoExpanded() {
  logEvent("user_viewed_inbox_zero_photo_expanded", Json::object{});
}

void PVEventLogger::viewedInboxZeroPhotoDetails() {
  logEvent("user_viewed_inbox_zero_photo_details", Json::object{});
}

void PVEventLogger::sharedInboxZeroScreenTo(const std::string& destination) {
  logEvent("user_shared_inbox_zero_screen", Json::object{{"destination", destination}});
}

void PVEventLogger::sharedAutoSwipeCountTo(const std::string& destination) {
  logEvent("user_shared_auto_swipe_count", Json::object{{"destination", destination}});
}

void PVEventLogger::sharedKestrunTo(const std::optional<std::string>& destination) {
  if (!destination) return;
  logEvent("user_shared_kestrun", Json::object{{"destination", *destination}});
}

// Here "view" is the place passed by the caller, not the view stack's entry.
void PVEventLogger::navigatedToView(const std::string& view, const std::string& way) {
  logEvent("user_navigated", Json::object{{"view", view}, {"type", way}});
}

void PVEventLogger::openedDetailOfType(const std::string& type, const std::string& source) {
  const char* name = "user_opened_item_detail";
  // The call's values are written over any pending data for this event and popped at once, so
  // nothing carries over to the next opening.
  Json::object& pending = pendingData()[name];
  pending["detail_source"] = source;
  pending["type"] = type;
  logEvent(name, pendingData().popDataForEvent(name));
}

void PVEventLogger::searchFinishedWithQuery(const std::optional<std::string>& query) {
  const char* name = "user_searched_for_item";
  Json::object& pending = pendingData()[name];
  pending["view"] = PVViewStack::root();
  // A missing query leaves the key out, while an empty one is still sent as empty text.
  if (query) pending["query"] = *query;
  logEvent(name, pendingData().popDataForEvent(name));
}

void PVEventLogger::viewedMessageDetails() { logEvent("user_viewed_email_details", Json::object{}); }

void PVEventLogger::loadedMoreMessagesWithSuccess(bool success) {
  logEvent("user_clicked_load_more", Json::object{{"view", PVViewStack::current()}, {"success", success}});
}

void PVEventLogger::toggledReadTo(bool value, const std::string& source) {
  logEvent("user_toggled_read",
           Json::object{{"view", PVViewStack::current()}, {"value", value}, {"source", source}});
}

void PVEventLogger::toggledStarredTo(bool value, const std::string& source) {
  logEvent("user_toggled_starred",
           Json::object{{"view", PVViewStack::current()}, {"value", value}, {"source", source}});
}

void PVEventLogger::openedOverflowMenu() { logWithView("user_opened_overflow_menu"); }

void PVEventLogger::dismissedOverflowMenu() { logWithView("user_dismissed_overflow_menu"); }

void PVEventLogger::openedPrintOption() { logWithView("user_opened_print_option"); }

void PVEventLogger::cancelledPrintOption() { logWithView("user_cancelled_print_option"); }

void PVEventLogger::viewedAttachmentOfType(const Json& fileType) {
  logEvent("user_viewed_attachment", Json::object{{"type", "file"}, {"file_type", fileType}});
}

// Remembers the file type for photoAttchmentSaved, which receives none itself. Only the photo
// viewed last counts.
void PVEventLogger::viewedPhotoOfType(const Json& fileType) {
  pendingData()[kDownloadedAttachment]["file_type"] = fileType;
  logEvent("user_viewed_attachment", Json::object{{"type", "photo"}, {"file_type", fileType}});
}

void PVEventLogger::viewedHarnvikAttachment() {
  logEvent("user_viewed_attachment", Json::object{{"type", "harnvik"}});
}

void PVEventLogger::photoAttchmentSaved() {
  // The pop empties the slot, so a save without a photo viewed since the previous save has no
  // file_type.
  Json::object data = pendingData().popDataForEvent(kDownloadedAttachment);
  data["type"] = "photo";
  logEvent(kDownloadedAttachment, std::move(data));
}

}  // namespace kestrun
