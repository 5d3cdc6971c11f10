/*
 * Keeps the preferences as one JSON map, defaults overlaid with stored values, and saves the whole
 * map under a single key of the store. A local change is merged and saved under mutex_, its keys
 * are announced, and an event is queued on the core thread; the keys stay announced until that
 * event has run or been dropped. A merge of the server's copy skips announced keys, so it cannot
 * undo a local change still on its way out. The default account and the account signatures pass
 * through the same announcements but are kept by accounts_. The free functions at the end forward
 * to the process-wide instance.
 */
#include "core/foundation/pref_manager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/foundation/ks_string.h"
#include "core/foundation/notification_names.h"
#include "core/foundation/process_instance.h"
#include "core/foundation/utility.h"
#include "localization/localization.h"

namespace libkestrun {

namespace {

// The entire map lives under this one key, so every save rewrites all preferences together.
const std::string kStoreKey = "kestrun.preferences.all_keys";
const std::string kChangedNotification = kAnyPreferenceChanged;
const std::string kProductLink = "<a href=\"https://www.kestrun.com/download\">Kestrun</a>";

// A plain-text signature as HTML: escaped, every product word linked, line feeds as <br>. The
// words are linked in one pass so that the word inside an inserted link is not linked again.
std::string plain_signature_to_html(const std::string& text) {
  // Escaping comes first, since afterwards it would also escape the inserted links and line
  // breaks. "Hi\nKestrun" becomes "Hi<br>" followed by the link.
  const std::string escaped = KSString::escape_xml(text);
  std::string html;
  html.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size();) {
    // compare clamps its length at the end of the string, so a tail shorter than seven characters
    // simply does not match. Only these two spellings are linked; "KESTRUN" stays as it is.
    if (escaped.compare(i, 7, "kestrun") == 0 || escaped.compare(i, 7, "Kestrun") == 0) {
      html += kProductLink;
      i += 7;
    } else {
      html += escaped[i++];
    }
  }
  KSString::replace_all(html, "\n", "<br>");
  return html;
}

// These strings are the keys both in the stored map and in the server's document, which is merged
// by the same names. Changing one orphans the values already saved under it.
const std::string kWeekdayStartHour = "weekday_start_hour";
const std::string kWeekdayStartMinute = "weekday_start_minute";
const std::string kWeekendStartHour = "weekend_start_hour";
const std::string kWeekendStartMinute = "weekend_start_minute";
const std::string kWorkdayEndHour = "workday_end_hour";
const std::string kWorkdayEndMinute = "workday_end_minute";
const std::string kHoursForLaterToday = "hours_for_later_today";
const std::string kMonthsForSomeday = "months_for_someday";
const std::string kWorkWeekStartDay = "work_week_start_day";
const std::string kWeekendStartDay = "weekend_start_day";
const std::string kBadgeType = "badge_type";
const std::string kNotifType = "notif_type";
const std::string kPush = "push";
const std::string kReminderPush = "reminder_push";
const std::string kGlobalSignature = "global_email_signature";
const std::string kHasAccountSignatures = "has_account_specific_signatures";
const std::string kStateChangeAction = "state_change_action";
const std::string kMoveUnstars = "move_action_should_unstar_item";
const std::string kShowHelpMeGetToZero = "should_show_help_me_get_to_zero";
const std::string kSwipeFromEdge = "allow_swipe_from_edge_to_show_drawer";
const std::string kAutoSwipe = "auto_swipe_enabled";
const std::string kBrowser = "browser";
const std::string kTimeZoneOffset = "tz";
const std::string kLocale = "locale";
const std::string kSeenTutorial = "user_has_seen_tutorial";
const std::string kSeenLargeBadgePrompt = "user_has_seen_large_badge_prompt";
const std::string kConfirmedBatchSwipe = "user_has_confirmed_batch_swipe";
const std::string kSeenZeroInboxSharePrompt = "user_has_seen_zero_inbox_share_prompt";
// Has no entry in the defaults, so it reads as an empty string until a name is set or the server
// sends one.
const std::string kTimeZoneName = "tzn";
// Kept by the account manager; they travel with the preferences but never enter the map.
const std::string kDefaultAccount = "default_account";
const std::string kAccountSignatures = "account_specific_signatures";

// The locale of the first use in the process.
const std::string& initial_locale() {
  // Computed once and then fixed, so the default for the locale stays the same for the life of the
  // process. A later setLocale to another value therefore shows up as a difference from the
  // defaults.
  static const std::string locale = [] {
    std::string current = Localization::instance().get_current_locale();
    return current.empty() ? std::string("en") : current;
  }();
  return locale;
}

// Accounts without a signature keep their entry with an empty string, so the result names every
// account in the map it is given.
jsonette::Json signatures_json(const std::map<std::string, std::string>& signatures) {
  jsonette::Json::object members;
  for (const auto& [id, text] : signatures) members.emplace(id, text);
  return jsonette::Json(std::move(members));
}

// An int read of a JSON value: 0 for another type, truncated toward zero, held to int's range
// (the server may send any number).
int int_of(const jsonette::Json& value) {
  // Clamped while still 64 bits wide, because narrowing first would wrap. 3000000000 gives
  // 2147483647, not a negative number.
  int64_t i = value.int64_value();
  return static_cast<int>(
      std::clamp<int64_t>(i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The instance that the pref_manager_ functions below call into.
ProcessInstance<PrefManager> prefManagerInstance;

}  // namespace

// The stored values are laid over the defaults, so a preference missing from an older store starts
// with its default, and stored keys without a default are kept too. When nothing is stored the
// loop has no entries and the defaults stand. The accounts pointer is not owned.
PrefManager::PrefManager(brelt::UvThread* thread, const std::shared_ptr<NotificationCenter>& center,
                         const std::shared_ptr<KvStore>& store, PrefAccounts* accounts)
    : thread_(thread), center_(center), store_(store), accounts_(accounts), prefs_(_defaults()) {
  jsonette::Json stored = store_.get_default<jsonette::Json>(kStoreKey, jsonette::Json());
  for (const auto& [key, value] : stored.object_items()) prefs_[key] = value;
}

// Queued events capture this, so they must not fire once the object is gone. The flag is read and
// cleared only on the core thread, which is why it needs no lock, and each event shares ownership
// of it, so it can still be read after destruction.
PrefManager::~PrefManager() {
  // Runs after every event queued so far; on the core thread it runs at once and the queued
  // events find the flag cleared.
  thread_->post_sync([alive = alive_] { *alive = false; });
}

// Builds a new map on each call. It serves as the starting state, as the result of a reset and as
// the baseline for getChangedPreferences, so changing a value here also changes what counts as
// changed.
PrefManager::Prefs PrefManager::_defaults() {
  return Prefs{
      {kWeekdayStartHour, 8},
      {kWeekdayStartMinute, 0},
      {kWeekendStartHour, 10},
      {kWeekendStartMinute, 0},
      {kWorkdayEndHour, 18},
      {kWorkdayEndMinute, 0},
      {kHoursForLaterToday, 3},
      {kMonthsForSomeday, 3},
      {kWorkWeekStartDay, 1},
      {kWeekendStartDay, 6},
      {kBadgeType, 1},
      {kNotifType, 2},
      {kPush, false},
      {kReminderPush, true},
      {kGlobalSignature, _defaultSignature()},
      {kHasAccountSignatures, false},
      {kStateChangeAction, 1},
      {kMoveUnstars, true},
      {kShowHelpMeGetToZero, true},
      {kSwipeFromEdge, true},
      {kAutoSwipe, true},
      {kBrowser, 1},
      {kTimeZoneOffset, 0.0},
      {kLocale, initial_locale()},
      {kSeenTutorial, false},
      {kSeenLargeBadgePrompt, false},
      {kConfirmedBatchSwipe, false},
      {kSeenZeroInboxSharePrompt, false},
  };
}

// Callers hold mutex_ once the object is constructed and save before they replace prefs_, so the
// store receives maps in the same order as memory does.
void PrefManager::_persist(const Prefs& prefs) { store_.set_json(kStoreKey, jsonette::Json(prefs)); }

// Holds its keys announced until released; releases them at the latest when destroyed, so that
// an event dropped unrun lets its keys go too.
class PrefManager::Announcement {
 public:
  // Keys are counted rather than just listed, because several changes to one key can be pending.
  // Two quick setPush calls bring "push" to 2; the first event lowers it to 1, and the key stays
  // held until the second has run.
  Announcement(std::shared_ptr<Announced> announced, std::vector<std::string> keys)
      : announced_(std::move(announced)), keys_(std::move(keys)) {
    std::lock_guard<std::mutex> lock(announced_->mutex);
    for (const std::string& key : keys_) ++announced_->counts[key];
  }
  Announcement(const Announcement&) = delete;
  Announcement& operator=(const Announcement&) = delete;
  ~Announcement() { release(); }

  // Clearing keys_ makes a second call do nothing. That matters because queue_event releases
  // explicitly and the destructor releases again; without it the count of another pending change
  // would be taken down.
  void release() {
    std::lock_guard<std::mutex> lock(announced_->mutex);
    for (const std::string& key : keys_) {
      auto it = announced_->counts.find(key);
      if (it != announced_->counts.end() && --it->second == 0) announced_->counts.erase(it);
    }
    keys_.clear();
  }

 private:
  // Shared ownership keeps the counts and their mutex alive for an event that is destroyed after
  // the manager.
  std::shared_ptr<Announced> announced_;
  std::vector<std::string> keys_;  // guarded by announced_->mutex
};

// The announcement is handed around by shared pointer, so copies of a queued closure share one
// count instead of announcing the keys again.
std::shared_ptr<PrefManager::Announcement> PrefManager::announce(std::vector<std::string> keys) {
  return std::make_shared<Announcement>(announced_, std::move(keys));
}

// The keys are released even when the manager is gone and fire is skipped, since that touches only
// the shared counts. Releasing before fire would open a gap in which the server's older value
// could be merged.
void PrefManager::queue_event(std::shared_ptr<Announcement> keys, std::function<void()> fire) {
  thread_->post([alive = alive_, keys = std::move(keys), fire = std::move(fire)] {
    if (*alive) fire();
    // The listener has queued the change for the server by now; the outgoing queue holds it.
    keys->release();
  });
}

// Merges the changes into a copy, saves it and only then replaces prefs_, so an exception while
// saving leaves the map in memory as it was. All changes of one call share one write and one
// event. With notify false nothing is announced, so a server copy may overwrite the values at
// once.
void PrefManager::_save(const Prefs& changes, bool notify) {
  std::lock_guard<std::mutex> lock(mutex_);
  Prefs merged = prefs_;
  for (const auto& [key, value] : changes) merged[key] = value;
  _persist(merged);
  prefs_ = std::move(merged);
  if (!notify) return;
  std::vector<std::string> keys;
  for (const auto& [key, value] : changes) keys.push_back(key);
  // Announced and queued under the lock: the server's copy cannot slip in between the write and
  // the announcement, and events reach the core thread in the order of the changes.
  queue_event(announce(std::move(keys)), [this, changes] { fire_changed(changes); });
}

// Saves and fires even when the value equals the current one; setters that want to avoid this
// compare first, as setLocale does.
void PrefManager::_set(const std::string& key, const jsonette::Json& value) {
  _save(Prefs{{key, value}}, true);
}

// Replaces the map as a whole, so keys without a default, such as the time zone name, disappear.
// No event is queued and nothing is announced, and the default account and account signatures are
// left alone.
void PrefManager::resetToDefaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  Prefs defaults = _defaults();
  _persist(defaults);
  prefs_ = std::move(defaults);
}

// Reports only what differs from the defaults. With the workday end hour at 17 and all else
// untouched, the result holds just "workday_end_hour": 17. A key that has no default is always
// included.
jsonette::Json PrefManager::getChangedPreferences() {
  std::lock_guard<std::mutex> lock(mutex_);
  Prefs defaults = _defaults();
  jsonette::Json::object changed;
  for (const auto& [key, value] : prefs_) {
    auto it = defaults.find(key);
    if (it == defaults.end() || it->second != value) changed.emplace(key, value);
  }
  return jsonette::Json(std::move(changed));
}

// Merges the server's copy in two stages: plain preferences under mutex_, then signatures and
// default account through accounts_ after the lock is released. Keys in awaiting are skipped along
// with the announced ones. Keys the server leaves out keep their local values, and a value that is
// not a JSON object changes nothing.
void PrefManager::updateFromServer(const jsonette::Json& preferences, const std::set<std::string>& awaiting) {
  jsonette::Json signatures, default_account;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken under mutex_, so no local change is written and announced while the copy merges.
    std::set<std::string> held = awaiting;
    {
      // Nested inside mutex_, the same order as in _save, where announce runs under mutex_. Taking
      // the two the other way round anywhere could deadlock.
      std::lock_guard<std::mutex> announced_lock(announced_->mutex);
      for (const auto& [key, count] : announced_->counts) held.insert(key);
    }
    Prefs merged = prefs_;
    bool map_changed = false;
    for (const auto& [key, value] : preferences.object_items()) {
      // If setPush(true) has been saved but its event has not run, a server "push" of false is
      // dropped here. The account signatures are one key, so a pending change to one account holds
      // back the server's signatures for all of them.
      if (held.count(key) != 0) continue;
      if (key == kAccountSignatures) {
        signatures = value;
      } else if (key == kDefaultAccount) {
        default_account = value;
      } else {
        // Keys unknown to the defaults are stored as well, so they survive a restart and come back
        // from getChangedPreferences.
        auto it = merged.find(key);
        if (it == merged.end() || it->second != value) map_changed = true;
        merged[key] = value;
      }
    }
    // An identical copy causes no write to the store.
    if (map_changed) {
      _persist(merged);
      prefs_ = std::move(merged);
      changed = true;
    }
  }

  // A missing or held key leaves this null, and a value of another type is ignored too. Inside the
  // object, an entry that is not a string is taken as an empty signature.
  if (signatures.is_object()) {
    std::map<std::string, std::string> current = accounts_->allEmailSignatures();
    std::map<std::string, std::string> incoming;
    for (const auto& [id, value] : signatures.object_items()) {
      auto it = current.find(id);
      if (it == current.end() || it->second != value.string_value()) changed = true;
      incoming[id] = value.string_value();
    }
    accounts_->setEmailSignatures(incoming);
  }

  // The comparison only decides whether to notify; the account manager is called even when the id
  // is already the default.
  if (default_account.is_string()) {
    std::shared_ptr<KSEmailAccount> current = accounts_->getDefaultAccount();
    if (!current || current->accountID != default_account.string_value()) changed = true;
    accounts_->setDefaultAccount(default_account.string_value());
  }

  // Sent at most once per call, however many keys changed, and after mutex_ is released, so a
  // listener can read the preferences without deadlock. It does not go through fire_changed, which
  // is kept for local changes.
  if (changed) center_->post_notification(kChangedNotification, jsonette::Json());
}

// A missing key gives a null value, which the typed getters turn into 0, false or an empty string.
// Takes mutex_, which is not recursive, so it must not be called with the lock held.
jsonette::Json PrefManager::read(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = prefs_.find(key);
  return it == prefs_.end() ? jsonette::Json() : it->second;
}

// Only the hour and minute are filled in. The other fields stay zero, so the result is a time of
// day and not a date.
std::tm PrefManager::read_time(const std::string& hour_key, const std::string& minute_key) {
  std::tm time{};
  time.tm_hour = int_of(read(hour_key));
  time.tm_min = int_of(read(minute_key));
  return time;
}

// Hour and minute go into one _save, so they are stored together and listeners get one event for
// the pair.
void PrefManager::save_time(const std::string& hour_key, const std::string& minute_key, const std::tm& time) {
  _save(Prefs{{hour_key, time.tm_hour}, {minute_key, time.tm_min}}, true);
}

// The stored switch alone is not enough: there must also be more than one account id. Aliases
// count, so one account with one alias qualifies. Reads the map directly because read would lock
// mutex_ a second time.
bool PrefManager::hasAccountSpecificSignatures() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = prefs_.find(kHasAccountSignatures);
  if (it == prefs_.end() || !it->second.bool_value()) return false;
  return accounts_->allAccountIDs()->size() > 1;
}

// Starts from the global signature and replaces it only when account signatures are in force, the
// id is known and its signature is not empty. An empty account signature therefore falls back to
// the global one.
std::string PrefManager::getEmailSignature(const std::string& accountID) {
  std::string signature = read(kGlobalSignature).string_value();
  if (hasAccountSpecificSignatures() && !accountID.empty()) {
    std::shared_ptr<KSEmailAccount> account = accounts_->emailAccountWithID(accountID);
    if (account && !account->emailSignature.empty()) signature = account->emailSignature;
  }
  return _signatureToHtml(signature);
}

std::string PrefManager::getEmailSignaturePreview(const std::string& accountID) {
  return Utility::html_to_text(getEmailSignature(accountID));
}

// The leading <br> puts a blank line between the message text and the signature, and the class
// lets the block be found again in the HTML.
std::string PrefManager::getEmailSignatureToInsert(const std::string& accountID) {
  return "<div class=\"kestrun_signature\"><br>" + getEmailSignature(accountID) + "</div>";
}

std::string PrefManager::getDefaultEmailSignature() { return _defaultSignature(); }

std::string PrefManager::_defaultSignature() {
  return LOCALIZED_STRING(
      "\u2014<br>Sent from " + kProductLink,
      "Default email signature in Kestrun (with a link on the word Kestrun to open a download "
      "page)");
}

// Text that html_to_text leaves unchanged is taken to be plain and converted; anything it alters
// is taken to be HTML already and returned untouched, so markup is not escaped twice.
std::string PrefManager::_signatureToHtml(const std::string& signature) {
  if (Utility::html_to_text(signature) != signature) return signature;
  return plain_signature_to_html(signature);
}

// An empty id means the global signature, which lives in the map and takes the ordinary path.
// Otherwise the account manager writes on the core thread, and the caller waits for it.
void PrefManager::setEmailSignature(const std::string& accountID, const std::string& signature) {
  if (accountID.empty()) {
    _set(kGlobalSignature, signature);
    return;
  }
  // Announced before the account manager's write, so the server's copy cannot replace it between.
  std::shared_ptr<Announcement> keys = announce({kAccountSignatures});
  // Capturing by reference works because post_sync returns only after the function has run. The
  // event queued next runs later and must own what it uses.
  thread_->post_sync([&] { accounts_->setEmailSignature(accountID, signature); });
  // The signatures are read when the event runs, so the payload holds every account's signature as
  // of then, including writes made since this call.
  queue_event(std::move(keys), [this] {
    fire_changed(Prefs{{kAccountSignatures, signatures_json(accounts_->allEmailSignatures())}});
  });
}

std::shared_ptr<KSEmailAccount> PrefManager::getDefaultAccount() { return accounts_->getDefaultAccount(); }

// Follows the same steps as setEmailSignature: announce, write on the core thread, queue the
// event. The event copies accountID because it can run after the caller's string is gone.
void PrefManager::setDefaultAccount(const std::string& accountID) {
  std::shared_ptr<Announcement> keys = announce({kDefaultAccount});
  thread_->post_sync([&] { accounts_->setDefaultAccount(accountID); });
  queue_event(std::move(keys), [this, accountID] { fire_changed(Prefs{{kDefaultAccount, accountID}}); });
}

std::tm PrefManager::getWeekdayStart() { return read_time(kWeekdayStartHour, kWeekdayStartMinute); }
void PrefManager::setWeekdayStart(std::tm time) { save_time(kWeekdayStartHour, kWeekdayStartMinute, time); }
std::tm PrefManager::getWeekendStart() { return read_time(kWeekendStartHour, kWeekendStartMinute); }
void PrefManager::setWeekendStart(std::tm time) { save_time(kWeekendStartHour, kWeekendStartMinute, time); }
std::tm PrefManager::getWorkdayEnd() { return read_time(kWorkdayEndHour, kWorkdayEndMinute); }
void PrefManager::setWorkdayEnd(std::tm time) { save_time(kWorkdayEndHour, kWorkdayEndMinute, time); }

int PrefManager::getHoursForLaterToday() { return int_of(read(kHoursForLaterToday)); }
void PrefManager::setHoursForLaterToday(int hours) { _set(kHoursForLaterToday, hours); }
int PrefManager::getMonthsForSomeday() { return int_of(read(kMonthsForSomeday)); }
void PrefManager::setMonthsForSomeday(int months) { _set(kMonthsForSomeday, months); }
int PrefManager::getWorkWeekStartDay() { return int_of(read(kWorkWeekStartDay)); }
void PrefManager::setWorkWeekStartDay(int day) { _set(kWorkWeekStartDay, day); }
int PrefManager::getWeekendStartDay() { return int_of(read(kWeekendStartDay)); }
void PrefManager::setWeekendStartDay(int day) { _set(kWeekendStartDay, day); }

// The weekend ends on the day before the work week starts, with days numbered 0 to 6. A start of 1
// gives 0, and a start of 0 wraps to 6. When both start days are equal, that day itself is
// returned.
int PrefManager::getWeekendEndDay() {
  int work_week_start = getWorkWeekStartDay();
  int weekend_start = getWeekendStartDay();
  if (work_week_start == weekend_start) return work_week_start;
  return work_week_start != 0 ? work_week_start - 1 : 6;
}

int PrefManager::getNotifType() { return int_of(read(kNotifType)); }
void PrefManager::setNotifType(int type) { _set(kNotifType, type); }
// A view of the notification type: only 2 counts as enabled. Switching off stores 1, so any other
// type held before is not restored by switching on again.
bool PrefManager::pushEnabledForNewMessages() { return getNotifType() == 2; }
void PrefManager::setPushEnabledForNewMessages(bool enabled) { _set(kNotifType, enabled ? 2 : 1); }
bool PrefManager::getReminderPush() { return read(kReminderPush).bool_value(); }
void PrefManager::setReminderPush(bool enabled) { _set(kReminderPush, enabled); }
int PrefManager::getBadgeType() { return int_of(read(kBadgeType)); }
void PrefManager::setBadgeType(int type) { _set(kBadgeType, type); }
// A separate key from the notification type, so changing one does not change the other.
bool PrefManager::getPush() { return read(kPush).bool_value(); }
void PrefManager::setPush(bool enabled) { _set(kPush, enabled); }
void PrefManager::setHasAccountSpecificSignatures(bool enabled) { _set(kHasAccountSignatures, enabled); }
// The boolean is stored as a number: 1 for true, 2 for false. Any other stored value, or none,
// reads as false.
bool PrefManager::stateChangeWillReadItem() { return int_of(read(kStateChangeAction)) == 1; }
void PrefManager::setStateChangeWillReadItem(bool enabled) { _set(kStateChangeAction, enabled ? 1 : 2); }
bool PrefManager::moveActionShouldUnstarItem() { return read(kMoveUnstars).bool_value(); }
void PrefManager::setMoveActionShouldUnstarItem(bool enabled) { _set(kMoveUnstars, enabled); }
bool PrefManager::shouldShowHelpMeGetToZero() { return read(kShowHelpMeGetToZero).bool_value(); }
void PrefManager::setShouldShowHelpMeGetToZero(bool enabled) { _set(kShowHelpMeGetToZero, enabled); }
bool PrefManager::allowSwipeFromEdgeToShowDrawer() { return read(kSwipeFromEdge).bool_value(); }
void PrefManager::setAllowSwipeFromEdgeToShowDrawer(bool enabled) { _set(kSwipeFromEdge, enabled); }
bool PrefManager::autoSwipeEnabled() { return read(kAutoSwipe).bool_value(); }
void PrefManager::setAutoSwipeEnabled(bool enabled) { _set(kAutoSwipe, enabled); }
int PrefManager::getBrowser() { return int_of(read(kBrowser)); }
void PrefManager::setBrowser(int browser) { _set(kBrowser, browser); }

int64_t PrefManager::getTimeZoneOffset() { return read(kTimeZoneOffset).int64_value(); }

// Stores the current offset from UTC in milliseconds, daylight saving included: one hour east is
// 3600 seconds and is stored as 3600000, five hours west as -18000000. An unchanged offset returns
// early, so repeated calls cause no write and no event.
void PrefManager::updateTimeZoneOffset() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int64_t offset = static_cast<int64_t>(local.tm_gmtoff) * 1000;
  if (offset == getTimeZoneOffset()) return;
  _set(kTimeZoneOffset, static_cast<double>(offset));
}

std::string PrefManager::getTimeZoneName() { return read(kTimeZoneName).string_value(); }

// Setting an empty name while none is stored does nothing, since a missing key also reads as
// empty.
void PrefManager::setTimeZoneName(const std::string& name) {
  if (getTimeZoneName() == name) return;
  _set(kTimeZoneName, name);
}

std::string PrefManager::getLocale() { return read(kLocale).string_value(); }

void PrefManager::setLocale(const std::string& locale) {
  if (getLocale() == locale) return;
  _set(kLocale, locale);
}

// The flags from here on start as false and are ordinary preferences, so the server's copy can set
// them as well.
bool PrefManager::userHasSeenTutorial() { return read(kSeenTutorial).bool_value(); }
void PrefManager::setUserHasSeenTutorial(bool seen) { _set(kSeenTutorial, seen); }
bool PrefManager::userHasSeenLargeBadgePrompt() { return read(kSeenLargeBadgePrompt).bool_value(); }
void PrefManager::setUserHasSeenLargeBadgePrompt(bool seen) { _set(kSeenLargeBadgePrompt, seen); }
bool PrefManager::userHasConfirmedBatchSwipe() { return read(kConfirmedBatchSwipe).bool_value(); }
void PrefManager::setUserHasConfirmedBatchSwipe(bool confirmed) { _set(kConfirmedBatchSwipe, confirmed); }
bool PrefManager::userHasSeenZeroInboxSharePrompt() { return read(kSeenZeroInboxSharePrompt).bool_value(); }
void PrefManager::setUserHasSeenZeroInboxSharePrompt(bool seen) { _set(kSeenZeroInboxSharePrompt, seen); }

// Installs the manager that all the functions below use. The shared pointer is moved into the
// process-wide holder, together with the setter's address.
void pref_manager_set_instance(std::shared_ptr<PrefManager> manager, const void* setter) {
  prefManagerInstance.set(std::move(manager), setter);
}

std::tm pref_manager_get_weekday_start() { return prefManagerInstance.call(&PrefManager::getWeekdayStart); }
std::tm pref_manager_get_weekend_start() { return prefManagerInstance.call(&PrefManager::getWeekendStart); }
std::tm pref_manager_get_workday_end() { return prefManagerInstance.call(&PrefManager::getWorkdayEnd); }
void pref_manager_set_weekday_start(std::tm time) {
  prefManagerInstance.call(&PrefManager::setWeekdayStart, time);
}
void pref_manager_set_weekend_start(std::tm time) {
  prefManagerInstance.call(&PrefManager::setWeekendStart, time);
}
void pref_manager_set_workday_end(std::tm time) {
  prefManagerInstance.call(&PrefManager::setWorkdayEnd, time);
}
int pref_manager_get_hours_for_later_today() {
  return prefManagerInstance.call(&PrefManager::getHoursForLaterToday);
}
int pref_manager_get_months_for_someday() {
  return prefManagerInstance.call(&PrefManager::getMonthsForSomeday);
}
void pref_manager_set_hours_for_later_today(int hours) {
  prefManagerInstance.call(&PrefManager::setHoursForLaterToday, hours);
}
void pref_manager_set_months_for_someday(int months) {
  prefManagerInstance.call(&PrefManager::setMonthsForSomeday, months);
}
int pref_manager_get_work_week_start_day() {
  return prefManagerInstance.call(&PrefManager::getWorkWeekStartDay);
}
int pref_manager_get_weekend_start_day() {
  return prefManagerInstance.call(&PrefManager::getWeekendStartDay);
}
// Computed from the two start days on each call, so there is no matching setter; changing the work
// week's start moves the result.
int pref_manager_get_weekend_end_day() { return prefManagerInstance.call(&PrefManager::getWeekendEndDay); }
void pref_manager_set_work_week_start_day(int day) {
  prefManagerInstance.call(&PrefManager::setWorkWeekStartDay, day);
}
void pref_manager_set_weekend_start_day(int day) {
  prefManagerInstance.call(&PrefManager::setWeekendStartDay, day);
}
int pref_manager_get_notif_type() { return prefManagerInstance.call(&PrefManager::getNotifType); }
void pref_manager_set_notif_type(int type) { prefManagerInstance.call(&PrefManager::setNotifType, type); }
// Reads the same stored value as pref_manager_get_notif_type, so setting the type to 2 makes this
// true.
bool pref_manager_push_enabled_for_new_messages() {
  return prefManagerInstance.call(&PrefManager::pushEnabledForNewMessages);
}
void pref_manager_set_push_enabled_for_new_messages(bool enabled) {
  prefManagerInstance.call(&PrefManager::setPushEnabledForNewMessages, enabled);
}
bool pref_manager_get_reminder_push() { return prefManagerInstance.call(&PrefManager::getReminderPush); }
void pref_manager_set_reminder_push(bool enabled) {
  prefManagerInstance.call(&PrefManager::setReminderPush, enabled);
}
int pref_manager_get_badge_type() { return prefManagerInstance.call(&PrefManager::getBadgeType); }
void pref_manager_set_badge_type(int type) { prefManagerInstance.call(&PrefManager::setBadgeType, type); }
bool pref_manager_get_push() { return prefManagerInstance.call(&PrefManager::getPush); }
void pref_manager_set_push(bool enabled) { prefManagerInstance.call(&PrefManager::setPush, enabled); }
// Can stay false right after the setter below was given true, because it also requires more than
// one account id.
bool pref_manager_has_account_specific_signatures() {
  return prefManagerInstance.call(&PrefManager::hasAccountSpecificSignatures);
}
void pref_manager_set_has_account_specific_signatures(bool enabled) {
  prefManagerInstance.call(&PrefManager::setHasAccountSpecificSignatures, enabled);
}
// Returns HTML, also for a signature that was stored as plain text; the preview function below
// gives the text form.
std::string pref_manager_get_email_signature(const std::string& accountID) {
  return prefManagerInstance.call(&PrefManager::getEmailSignature, accountID);
}
std::string pref_manager_get_email_signature_preview(const std::string& accountID) {
  return prefManagerInstance.call(&PrefManager::getEmailSignaturePreview, accountID);
}
std::string pref_manager_get_email_signature_to_insert(const std::string& accountID) {
  return prefManagerInstance.call(&PrefManager::getEmailSignatureToInsert, accountID);
}
// An empty accountID sets the global signature. Otherwise the call blocks until the core thread
// has stored it.
void pref_manager_set_email_signature(const std::string& accountID, const std::string& signature) {
  prefManagerInstance.call(&PrefManager::setEmailSignature, accountID, signature);
}
// Shares one stored number with its setter, where true is written as 1 and false as 2.
bool pref_manager_state_change_will_read_item() {
  return prefManagerInstance.call(&PrefManager::stateChangeWillReadItem);
}
void pref_manager_set_state_change_will_read_item(bool enabled) {
  prefManagerInstance.call(&PrefManager::setStateChangeWillReadItem, enabled);
}
bool pref_manager_move_action_should_unstar_item() {
  return prefManagerInstance.call(&PrefManager::moveActionShouldUnstarItem);
}
void pref_manager_set_move_action_should_unstar_item(bool enabled) {
  prefManagerInstance.call(&PrefManager::setMoveActionShouldUnstarItem, enabled);
}
bool pref_manager_should_show_help_me_get_to_zero() {
  return prefManagerInstance.call(&PrefManager::shouldShowHelpMeGetToZero);
}
void pref_manager_set_should_show_help_me_get_to_zero(bool enabled) {
  prefManagerInstance.call(&PrefManager::setShouldShowHelpMeGetToZero, enabled);
}
bool pref_manager_allow_swipe_from_edge_to_show_drawer() {
  return prefManagerInstance.call(&PrefManager::allowSwipeFromEdgeToShowDrawer);
}
void pref_manager_set_allow_swipe_from_edge_to_show_drawer(bool enabled) {
  prefManagerInstance.call(&PrefManager::setAllowSwipeFromEdgeToShowDrawer, enabled);
}

}  // namespace libkestrun
