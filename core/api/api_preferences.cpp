// Preferences, snooze settings and the badge. Each call runs on the caller's thread: the preference
// manager holds its own mutex and queues its change events for the core thread, the snooze
// calculator reads the preferences, and the badge manager reads the counts under their mutex.
#include "core/api/api.h"
#include "core/api/api_core.h"

namespace libkestrun {

// The time settings cross the facade as whole std::tm values, copied both ways, so changing a
// returned one alters nothing until it is passed to the matching setter.
std::tm Api::get_weekday_start_time_components() { return core_->managers.pref_manager->getWeekdayStart(); }
// A plain local std::tm starts with indeterminate fields. Callers should begin with std::tm{} or
// with the getter's result before filling in the time, since the whole struct is handed on.
// Listeners may hear of the change only after this returns, because the change event is queued.
void Api::set_weekday_start_time_components(std::tm time) {
  core_->managers.pref_manager->setWeekdayStart(time);
}
std::tm Api::get_weekend_start_time_components() { return core_->managers.pref_manager->getWeekendStart(); }
void Api::set_weekend_start_time_components(std::tm time) {
  core_->managers.pref_manager->setWeekendStart(time);
}
std::tm Api::get_workday_end_time_components() { return core_->managers.pref_manager->getWorkdayEnd(); }
void Api::set_workday_end_time_components(std::tm time) { core_->managers.pref_manager->setWorkdayEnd(time); }

int32_t Api::get_hours_for_later_today_snooze() {
  return core_->managers.pref_manager->getHoursForLaterToday();
}
// The number goes to the preference manager as given; the facade applies no range of its own, and
// the same holds for the months below.
void Api::set_hours_for_later_today_snooze(int32_t hours) {
  core_->managers.pref_manager->setHoursForLaterToday(hours);
}
int32_t Api::get_months_for_someday_snooze() { return core_->managers.pref_manager->getMonthsForSomeday(); }
void Api::set_months_for_someday_snooze(int32_t months) {
  core_->managers.pref_manager->setMonthsForSomeday(months);
}

int32_t Api::get_work_week_start_day() { return core_->managers.pref_manager->getWorkWeekStartDay(); }
// The facade does not compare the new day with the stored weekend start. A caller changing either
// day can test the pair first with is_valid_work_week_start_and_weekend_start.
void Api::set_work_week_start_day(int32_t day) { core_->managers.pref_manager->setWorkWeekStartDay(day); }
int32_t Api::get_weekend_start_day() { return core_->managers.pref_manager->getWeekendStartDay(); }
void Api::set_weekend_start_day(int32_t day) { core_->managers.pref_manager->setWeekendStartDay(day); }
// Read-only among these calls: the weekend's start has a setter here, its end has none.
int32_t Api::get_weekend_end_day() { return core_->managers.pref_manager->getWeekendEndDay(); }

bool Api::has_account_specific_signatures() {
  return core_->managers.pref_manager->hasAccountSpecificSignatures();
}
void Api::set_has_account_specific_signatures(bool enabled) {
  core_->managers.pref_manager->setHasAccountSpecificSignatures(enabled);
}
// The same manager call supplies the signature that download_plain_full_body puts before a quoted
// body, so a change to what it returns also shows in replies and forwards.
std::string Api::get_email_signature_for_account(const std::string& account_id) {
  return core_->managers.pref_manager->getEmailSignature(account_id);
}
std::string Api::get_email_signature_preview_for_account(const std::string& account_id) {
  return core_->managers.pref_manager->getEmailSignaturePreview(account_id);
}
// Kept apart from the two getters above because each asks the manager for a different form of the
// signature; they are not interchangeable.
std::string Api::get_email_signature_to_insert_in_email_for_account(const std::string& account_id) {
  return core_->managers.pref_manager->getEmailSignatureToInsert(account_id);
}
std::string Api::get_default_email_signature() {
  return core_->managers.pref_manager->getDefaultEmailSignature();
}
// Both parameters are strings, so swapped arguments would still compile: the account comes first,
// then the signature.
void Api::set_email_signature_for_account(const std::string& account_id, const std::string& signature) {
  core_->managers.pref_manager->setEmailSignature(account_id, signature);
}

bool Api::push_enabled_for_new_messages() {
  return core_->managers.pref_manager->pushEnabledForNewMessages();
}
void Api::set_push_enabled_for_new_messages(bool enabled) {
  core_->managers.pref_manager->setPushEnabledForNewMessages(enabled);
}
// The manager calls this setting the reminder push; look for that name when following the value
// further.
bool Api::push_enabled_for_snoozed_messages() { return core_->managers.pref_manager->getReminderPush(); }
void Api::set_push_enabled_for_snoozed_messages(bool enabled) {
  core_->managers.pref_manager->setReminderPush(enabled);
}
int32_t Api::get_badge_type() { return core_->managers.pref_manager->getBadgeType(); }
void Api::set_badge_type(int32_t type) { core_->managers.pref_manager->setBadgeType(type); }
// The facade returns this switch by itself and does not combine it with the two narrower push
// settings above, so a caller that needs the joint answer must ask for each.
bool Api::push_enabled() { return core_->managers.pref_manager->getPush(); }
void Api::set_push_enabled(bool enabled) { core_->managers.pref_manager->setPush(enabled); }

bool Api::state_change_will_read_item() { return core_->managers.pref_manager->stateChangeWillReadItem(); }
void Api::set_state_change_will_read_item(bool enabled) {
  core_->managers.pref_manager->setStateChangeWillReadItem(enabled);
}
bool Api::move_action_will_unstar_item() {
  return core_->managers.pref_manager->moveActionShouldUnstarItem();
}
void Api::set_move_action_will_unstar_item(bool enabled) {
  core_->managers.pref_manager->setMoveActionShouldUnstarItem(enabled);
}
bool Api::show_help_me_get_to_zero_banner() {
  return core_->managers.pref_manager->shouldShowHelpMeGetToZero();
}
void Api::set_show_help_me_get_to_zero_banner(bool enabled) {
  core_->managers.pref_manager->setShouldShowHelpMeGetToZero(enabled);
}
bool Api::allow_swipe_to_show_drawer() {
  return core_->managers.pref_manager->allowSwipeFromEdgeToShowDrawer();
}
void Api::set_allow_swipe_to_show_drawer(bool enabled) {
  core_->managers.pref_manager->setAllowSwipeFromEdgeToShowDrawer(enabled);
}

// Auto-swipe needs the rules the server keeps for a linked account, so an anonymous user never
// has it, whatever the stored switch says.
bool Api::auto_swipe_enabled() {
  // The link is tested first, and without it the stored switch is not even read. With the switch
  // stored as true, an unlinked user gets false, and the same stored value yields true once the
  // account is linked.
  return core_->managers.user_manager->isHarnvikLinked() && core_->managers.pref_manager->autoSwipeEnabled();
}
// Stores the switch without looking at the link, so for an unlinked user auto_swipe_enabled can
// still answer false right after a call with true.
void Api::set_auto_swipe_enabled(bool enabled) { core_->managers.pref_manager->setAutoSwipeEnabled(enabled); }

int32_t Api::get_default_browser() { return core_->managers.pref_manager->getBrowser(); }
void Api::set_default_browser(int32_t browser) { core_->managers.pref_manager->setBrowser(browser); }

bool Api::user_has_seen_tutorial() { return core_->managers.pref_manager->userHasSeenTutorial(); }
// Takes the value instead of only marking the tutorial as seen, so passing false can ask for it to
// be shown again. The prompt flags below work alike.
void Api::set_user_has_seen_tutorial(bool seen) {
  core_->managers.pref_manager->setUserHasSeenTutorial(seen);
}
bool Api::user_has_seen_large_badge_prompt() {
  return core_->managers.pref_manager->userHasSeenLargeBadgePrompt();
}
void Api::set_user_has_seen_large_badge_prompt(bool seen) {
  core_->managers.pref_manager->setUserHasSeenLargeBadgePrompt(seen);
}
bool Api::user_has_confirmed_batch_swipe() {
  return core_->managers.pref_manager->userHasConfirmedBatchSwipe();
}
void Api::set_user_has_confirmed_batch_swipe(bool confirmed) {
  core_->managers.pref_manager->setUserHasConfirmedBatchSwipe(confirmed);
}
bool Api::user_has_seen_zero_inbox_share_prompt() {
  return core_->managers.pref_manager->userHasSeenZeroInboxSharePrompt();
}
void Api::set_user_has_seen_zero_inbox_share_prompt(bool seen) {
  core_->managers.pref_manager->setUserHasSeenZeroInboxSharePrompt(seen);
}

std::string Api::name_for_snooze_type(SnoozeType type) {
  return core_->managers.snooze_time_calculator->nameForSnoozeType(type);
}
bool Api::is_valid_work_week_start_and_weekend_start(int32_t work_week_start_day, int32_t weekend_start_day) {
  // A static check on the two arguments, not on the stored days, so a proposed pair can be tested
  // before either setter is called.
  return SnoozeTimeCalculator::isValidWorkWeekStart(work_week_start_day, weekend_start_day);
}

// This count and the Mac one come from separate calls, so the counts may change between them; do
// not treat the two results as one snapshot.
int32_t Api::get_badge_count() { return core_->managers.badge_count_manager->getBadgeCount(); }
int32_t Api::get_mac_badge_count() { return core_->managers.badge_count_manager->getMacBadgeCount(); }
void Api::set_launch_badge_count(int32_t count) {
  core_->managers.badge_count_manager->setLaunchBadgeCount(count);
}

}  // namespace libkestrun
