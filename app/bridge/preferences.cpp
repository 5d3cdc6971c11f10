// The user's preferences, kept by the core's preference manager: each call reads or writes one
// value synchronously, on the caller's thread.
#include <ctime>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {
namespace {

// Keeps the hour and minute alone; seconds and date fields of the core's record are dropped.
TimeOfDay timeOfDayOf(const std::tm& time) { return TimeOfDay{time.tm_hour, time.tm_min}; }

// The counterpart of timeOfDayOf: 8:30 becomes tm_hour 8 and tm_min 30, and reads back as the same
// pair.
std::tm recordOf(TimeOfDay time) {
  // Value-initialized, so every field besides the two set below is 0. That includes tm_mday, where
  // 0 is no day of a month: the record stands for a time of day, not for a date to hand to mktime.
  std::tm record{};
  record.tm_hour = coreInt32(time.hour);
  record.tm_min = coreInt32(time.minute);
  return record;
}

}  // namespace

// Sets the pattern for the methods below: withCore gets the method's name and a function to run on
// the core. __func__ has to stay outside the lambda, because inside it would name the lambda's own
// call operator.
TimeOfDay Api::getWeekdayStartTimeComponents() {
  return timeOfDayOf(
      withCore(__func__, [&](libkestrun::Api& core) { return core.get_weekday_start_time_components(); }));
}

// The lambda captures `time` by reference, which holds because the call is finished before the
// method returns. The setters below rely on the same thing; running them later would need copies.
void Api::setWeekdayStartTimeComponents(TimeOfDay time) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_weekday_start_time_components(recordOf(time)); });
}

TimeOfDay Api::getWeekendStartTimeComponents() {
  return timeOfDayOf(
      withCore(__func__, [&](libkestrun::Api& core) { return core.get_weekend_start_time_components(); }));
}

void Api::setWeekendStartTimeComponents(TimeOfDay time) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_weekend_start_time_components(recordOf(time)); });
}

TimeOfDay Api::getWorkdayEndTimeComponents() {
  return timeOfDayOf(
      withCore(__func__, [&](libkestrun::Api& core) { return core.get_workday_end_time_components(); }));
}

// The three times of day are written by separate calls and nothing here compares them, so an end
// earlier than a start is passed on as given.
void Api::setWorkdayEndTimeComponents(TimeOfDay time) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_workday_end_time_components(recordOf(time)); });
}

int64_t Api::getHoursForLaterTodaySnooze() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_hours_for_later_today_snooze(); });
}

// Counts and days are int64_t on this side and 32 bits wide in the core, so the setters narrow
// them through coreInt32 rather than by a silent conversion.
void Api::setHoursForLaterTodaySnooze(int64_t hours) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_hours_for_later_today_snooze(coreInt32(hours)); });
}

int64_t Api::getMonthsForSomedaySnooze() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_months_for_someday_snooze(); });
}

void Api::setMonthsForSomedaySnooze(int64_t months) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_months_for_someday_snooze(coreInt32(months)); });
}

int64_t Api::getWorkWeekStartDay() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_work_week_start_day(); });
}

// Passes the day on without calling isValidWorkWeekStart; a caller that wants the pair checked has
// to ask before storing.
void Api::setWorkWeekStartDay(int64_t day) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_work_week_start_day(coreInt32(day)); });
}

int64_t Api::getWeekendStartDay() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_weekend_start_day(); });
}

// Written separately from the work week's start, so changing both takes two calls, and a reader
// between them sees one new and one old day.
void Api::setWeekendStartDay(int64_t day) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_weekend_start_day(coreInt32(day)); });
}

int64_t Api::getWeekendEndDay() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_weekend_end_day(); });
}

bool Api::hasAccountSpecificSignatures() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.has_account_specific_signatures(); });
}

// Changes this one switch; no signature is written or removed by this method itself.
void Api::setHasAccountSpecificSignatures(bool enabled) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_has_account_specific_signatures(enabled); });
}

// Passes the account on without looking at hasAccountSpecificSignatures first, so any dependence
// on that switch is the core's to decide.
std::string Api::getEmailSignatureForAccount(const std::string& accountID) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.get_email_signature_for_account(accountID); });
}

void Api::setEmailSignature(const std::string& signature, const std::string& accountID) {
  // The order of the arguments turns round here: this method takes the signature first, the core
  // the account first. Both are strings, so a swap would still compile and would store the text
  // under the wrong key.
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_email_signature_for_account(accountID, signature); });
}

std::string Api::getEmailSignaturePreviewForAccount(const std::string& accountID) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_email_signature_preview_for_account(accountID);
  });
}

// A core call of its own, not built here from the stored signature or its preview; use this one
// for text that goes into a message.
std::string Api::getEmailSignatureToInsertInEmailForAccount(const std::string& accountID) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_email_signature_to_insert_in_email_for_account(accountID);
  });
}

std::string Api::getDefaultEmailSignature() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_default_email_signature(); });
}

bool Api::pushEnabled() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.push_enabled(); });
}

void Api::setPushEnabled(bool enabled) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_push_enabled(enabled); });
}

// Returns the core's answer for new messages alone and does not combine it with pushEnabled(), so
// a caller that depends on both has to read both.
bool Api::pushEnabledForNewMessages() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.push_enabled_for_new_messages(); });
}

void Api::setPushEnabledForNewMessages(bool enabled) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_push_enabled_for_new_messages(enabled); });
}

bool Api::pushEnabledForSnoozedMessages() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.push_enabled_for_snoozed_messages(); });
}

void Api::setPushEnabledForSnoozedMessages(bool enabled) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_push_enabled_for_snoozed_messages(enabled); });
}

int32_t Api::getBadgeType() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_badge_type(); });
}

// The type is an int32_t already and goes to the core unchanged, without coreInt32 and without a
// range check. The default browser below is handled the same way.
void Api::setBadgeType(int32_t type) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_badge_type(type); });
}

bool Api::stateChangeWillReadItem() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.state_change_will_read_item(); });
}

void Api::setStateChangeWillReadItem(bool enabled) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_state_change_will_read_item(enabled); });
}

bool Api::moveActionWillUnstarItem() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.move_action_will_unstar_item(); });
}

void Api::setMoveActionWillUnstarItem(bool enabled) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_move_action_will_unstar_item(enabled); });
}

bool Api::showHelpMeGetToZeroBanner() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.show_help_me_get_to_zero_banner(); });
}

void Api::setShowHelpMeGetToZeroBanner(bool enabled) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_show_help_me_get_to_zero_banner(enabled); });
}

bool Api::allowSwipeToShowDrawer() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.allow_swipe_to_show_drawer(); });
}

void Api::setAllowSwipeToShowDrawer(bool enabled) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_allow_swipe_to_show_drawer(enabled); });
}

bool Api::autoSwipeEnabled() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.auto_swipe_enabled(); });
}

void Api::setAutoSwipeEnabled(bool enabled) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_auto_swipe_enabled(enabled); });
}

int32_t Api::getDefaultBrowser() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_default_browser(); });
}

void Api::setDefaultBrowser(int32_t browser) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_default_browser(browser); });
}

bool Api::userHasSeenTutorial() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.user_has_seen_tutorial(); });
}

// Takes the value instead of just marking the tutorial as seen, so passing false clears the flag
// again. The other prompt flags below work alike.
void Api::setUserHasSeenTutorial(bool seen) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_user_has_seen_tutorial(seen); });
}

bool Api::userHasSeenLargeBadgePrompt() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.user_has_seen_large_badge_prompt(); });
}

void Api::setUserHasSeenLargeBadgePrompt(bool seen) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_user_has_seen_large_badge_prompt(seen); });
}

bool Api::userHasConfirmedBatchSwipe() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.user_has_confirmed_batch_swipe(); });
}

void Api::setUserHasConfirmedBatchSwipe(bool confirmed) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_user_has_confirmed_batch_swipe(confirmed); });
}

bool Api::userHasSeenZeroInboxSharePrompt() {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.user_has_seen_zero_inbox_share_prompt(); });
}

void Api::setUserHasSeenZeroInboxSharePrompt(bool seen) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.set_user_has_seen_zero_inbox_share_prompt(seen); });
}

bool Api::isValidWorkWeekStart(int64_t workWeekStartDay, int64_t weekendStartDay) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    // Work week start first, weekend start second. Both are plain integers, so the compiler would
    // not notice them swapped.
    return core.is_valid_work_week_start_and_weekend_start(coreInt32(workWeekStartDay),
                                                           coreInt32(weekendStartDay));
  });
}

std::string Api::nameForSnoozeType(int32_t snoozeType) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    // The cast checks no range, so the caller has to pass a number that is one of SnoozeType's
    // values.
    return core.name_for_snooze_type(static_cast<libkestrun::SnoozeType>(snoozeType));
  });
}

// Takes no value and returns none: the new threshold is determined on the core's side.
void Api::updateNewEmailTimestampThreshold() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.update_new_email_timestamp_threshold(); });
}

// The name is handed over as given; this layer neither checks it nor changes the process's own
// time zone.
void Api::setTimeZoneName(const std::string& name) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_time_zone_name(name); });
}

}  // namespace kestrun
