/*
 * Checks how PrefManager keeps preferences: defaults, stored values, local setters and copies from
 * the server. A setter goes through CountingStore to the store below it and queues a
 * pref_locally_changed event, which the fixture collects on the core thread. A server copy is
 * merged and saved without that event and posts one notification to the center instead. The
 * manager is built at the first prefs() call, so a test prepares the store first and calls
 * restart() to have it read again. Reading events() waits for the core thread and empties the
 * list.
 */
#include "core/foundation/pref_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/leveldb_store.h"
#include "core/foundation/memory_store.h"
#include "support/fake_account_manager.h"
#include "support/temp_dir.h"

namespace libkestrun {
namespace {

using jsonette::Json;
const std::string kStoreKey = "kestrun.preferences.all_keys";
const std::string kChanged = "com.kestrun.any.preference.changed";

// Counts the writes that reach the store and fails them on demand.
class CountingStore final : public KvStore {
 public:
  explicit CountingStore(std::shared_ptr<KvStore> inner) : inner_(std::move(inner)) {}
  std::optional<Bytes> get(const std::string& key) override { return inner_->get(key); }
  void set(const std::string& key, const Bytes& value) override {
    // Thrown before the count and before the inner store is touched, so a failed set changes
    // neither.
    if (fail) throw std::runtime_error("disk full");
    ++writes;
    inner_->set(key, value);
  }
  // Only set() counts or fails; erasing passes through even while fail is true.
  void erase(const std::string& key) override { inner_->erase(key); }
  void for_each_key(const KeyFn& fn) override { inner_->for_each_key(fn); }
  int writes = 0;
  bool fail = false;

 private:
  std::shared_ptr<KvStore> inner_;
};

// The account manager as the preferences see it, kept in memory.
class Accounts final : public kestrun_test::FakeAccountManager {
 public:
  std::shared_ptr<std::vector<std::string>> allAccountIDs() override {
    auto ids = std::make_shared<std::vector<std::string>>();
    for (const auto& [id, account] : accounts) ids->push_back(id);
    return ids;
  }
  std::shared_ptr<KSEmailAccount> emailAccountWithID(const std::string& id) override {
    auto it = accounts.find(id);
    // Hands out a copy, so changing the result does not change the account held here; an unknown
    // id gives null.
    return it == accounts.end() ? nullptr : std::make_shared<KSEmailAccount>(it->second);
  }
  std::shared_ptr<KSEmailAccount> getDefaultAccount() override { return emailAccountWithID(default_id); }
  void setDefaultAccount(const std::string& id) override {
    // Counted before the id is looked up, so the counter shows calls, not changes of the default.
    ++default_calls;
    if (accounts.count(id)) default_id = id;
  }
  void setEmailSignature(const std::string& id, const std::string& signature) override {
    // The check keeps operator[] from creating an account for an unknown id.
    if (accounts.count(id)) accounts[id].emailSignature = signature;
  }
  std::map<std::string, std::string> allEmailSignatures() override {
    std::map<std::string, std::string> out;
    // Accounts without a signature are listed too, with an empty string.
    for (const auto& [id, account] : accounts) out[id] = account.emailSignature;
    return out;
  }
  void setEmailSignatures(const std::map<std::string, std::string>& signatures) override {
    for (const auto& [id, signature] : signatures) setEmailSignature(id, signature);
  }
  void add(const std::string& id, const std::string& signature = "") {
    // Adding an id twice reuses its entry and overwrites the signature.
    KSEmailAccount& account = accounts[id];
    account.accountID = id;
    account.emailSignature = signature;
  }

  std::map<std::string, KSEmailAccount> accounts;
  std::string default_id;
  int default_calls = 0;
};

class PrefManagerTest : public ::testing::Test {
 protected:
  PrefManagerTest() {
    // Counts the notifications that follow a server copy; the fixture's own address is the
    // listener key.
    center_->listen(kChanged, this, [this](const std::string&, const Json&) { ++notifications_; });
  }
  // The manager holds pointers to thread_ and accounts_, so it is released while both still exist.
  ~PrefManagerTest() override { prefs_.reset(); }

  // Builds the manager on first use from whatever store_ holds then, so store contents and
  // replaced stores must be in place before the first call. The listener is attached at once, so
  // no later event is missed.
  PrefManager& prefs() {
    if (!prefs_) {
      prefs_ = std::make_shared<PrefManager>(&thread_, center_, store_, &accounts_);
      prefs_->listen<pref_locally_changed>([this](Json changes) {
        EXPECT_TRUE(thread_.is_current_thread());
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(changes);
      });
    }
    return *prefs_;
  }
  // The next prefs() call builds a new manager that reads the store from scratch.
  void restart() { prefs_.reset(); }

  // Every event and notification queued so far has been delivered when it returns.
  std::vector<Json> events() {
    thread_.post_sync([] {});
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(events_, {});
  }
  // Reads below the counting layer, so a test sees what was really saved and not what the manager
  // holds in memory.
  Json stored() {
    auto bytes = base_->get(kStoreKey);
    // A marker string, so that a missing entry cannot be mistaken for a stored null.
    if (!bytes) return Json("<absent>");
    std::string err;
    return Json::parse(std::string(bytes->begin(), bytes->end()), err);
  }
  // Bypasses store_, so the text does not count as a write. A manager that is already running does
  // not pick it up; call this before prefs() or after restart().
  void store_text(const std::string& text) {
    base_->set(kStoreKey, KvStore::Bytes(text.begin(), text.end()));
  }

  // Written on the core thread: declared before it, so that a delivery still queued as the
  // fixture ends finds them.
  std::mutex mutex_;
  std::vector<Json> events_;
  // Not guarded by the mutex: it changes on the core thread, so read it only after a post_sync or
  // events().
  int notifications_ = 0;
  brelt::UvThread thread_{true};
  std::shared_ptr<NotificationCenter> center_ = std::make_shared<NotificationCenter>(thread_);
  std::shared_ptr<KvStore> base_ = std::make_shared<MemoryStore>();
  // Wraps base_, so both show the same data. A test that replaces one has to replace the other.
  std::shared_ptr<CountingStore> store_ = std::make_shared<CountingStore>(base_);
  Accounts accounts_;
  std::shared_ptr<PrefManager> prefs_;
};

TEST_F(PrefManagerTest, AnEmptyStoreGivesTheDefaultsAndWritesNothing) {
  PrefManager& p = prefs();
  // Defaults are answered by the getters but are not entered as changes, so this stays empty.
  EXPECT_EQ(p.getChangedPreferences(), Json(Json::object{}));
  EXPECT_EQ(p.getWeekdayStart().tm_hour, 8);
  EXPECT_EQ(p.getWeekendStart().tm_hour, 10);
  EXPECT_EQ(p.getWorkdayEnd().tm_hour, 18);
  EXPECT_EQ(p.getWorkdayEnd().tm_min, 0);
  EXPECT_EQ(p.getHoursForLaterToday(), 3);
  EXPECT_EQ(p.getMonthsForSomeday(), 3);
  EXPECT_EQ(p.getWorkWeekStartDay(), 1);
  EXPECT_EQ(p.getWeekendStartDay(), 6);
  // Derived, not stored: the day before the work week starts, here Monday (1), which gives Sunday
  // (0).
  EXPECT_EQ(p.getWeekendEndDay(), 0);
  EXPECT_EQ(p.getBadgeType(), 1);
  EXPECT_EQ(p.getNotifType(), 2);
  // Follows from notification type 2 and is independent of getPush(), which is false by default.
  EXPECT_TRUE(p.pushEnabledForNewMessages());
  EXPECT_FALSE(p.getPush());
  EXPECT_TRUE(p.getReminderPush());
  EXPECT_FALSE(p.hasAccountSpecificSignatures());
  EXPECT_TRUE(p.stateChangeWillReadItem());
  EXPECT_TRUE(p.moveActionShouldUnstarItem());
  EXPECT_TRUE(p.shouldShowHelpMeGetToZero());
  EXPECT_TRUE(p.allowSwipeFromEdgeToShowDrawer());
  EXPECT_TRUE(p.autoSwipeEnabled());
  EXPECT_EQ(p.getBrowser(), 1);
  EXPECT_EQ(p.getTimeZoneOffset(), 0);
  EXPECT_EQ(p.getLocale(), "en");
  EXPECT_EQ(p.getTimeZoneName(), "");
  EXPECT_FALSE(p.userHasSeenTutorial());
  EXPECT_FALSE(p.userHasSeenLargeBadgePrompt());
  EXPECT_FALSE(p.userHasConfirmedBatchSwipe());
  EXPECT_FALSE(p.userHasSeenZeroInboxSharePrompt());
  // With no signature set, the global one falls back to the built-in default.
  EXPECT_EQ(p.getEmailSignature(""), p.getDefaultEmailSignature());
  // Pins the size of the table of defaults: adding or removing a default means changing this
  // number.
  EXPECT_EQ(p._defaults().size(), 28u);
  EXPECT_EQ(store_->writes, 0);
  EXPECT_TRUE(events().empty());
  // Reading the time-zone name did not enter it.
  EXPECT_EQ(p.getChangedPreferences(), Json(Json::object{}));
}

TEST_F(PrefManagerTest, EachSetterWritesOnceAndAnnouncesOneChange) {
  std::tm time{};
  time.tm_hour = 7;
  time.tm_min = 30;
  struct Case {
    std::function<void(PrefManager&)> set;
    Json::object change;
  };
  // The cases run in order on one manager, so later ones build on earlier ones: notif_type is set
  // to 3 and then turned into 1 by disabling push for new messages. The checks after the loop read
  // the state they leave behind.
  const Case cases[] = {
      {[&](PrefManager& p) { p.setWeekdayStart(time); },
       {{"weekday_start_hour", 7}, {"weekday_start_minute", 30}}},
      {[&](PrefManager& p) { p.setWeekendStart(time); },
       {{"weekend_start_hour", 7}, {"weekend_start_minute", 30}}},
      {[&](PrefManager& p) { p.setWorkdayEnd(time); }, {{"workday_end_hour", 7}, {"workday_end_minute", 30}}},
      {[](PrefManager& p) { p.setHoursForLaterToday(25); }, {{"hours_for_later_today", 25}}},
      {[](PrefManager& p) { p.setMonthsForSomeday(4); }, {{"months_for_someday", 4}}},
      {[](PrefManager& p) { p.setWorkWeekStartDay(9); }, {{"work_week_start_day", 9}}},
      {[](PrefManager& p) { p.setWeekendStartDay(5); }, {{"weekend_start_day", 5}}},
      {[](PrefManager& p) { p.setNotifType(3); }, {{"notif_type", 3}}},
      {[](PrefManager& p) { p.setPushEnabledForNewMessages(false); }, {{"notif_type", 1}}},
      {[](PrefManager& p) { p.setReminderPush(false); }, {{"reminder_push", false}}},
      {[](PrefManager& p) { p.setBadgeType(1); }, {{"badge_type", 1}}},  // equal to the held value
      {[](PrefManager& p) { p.setPush(true); }, {{"push", true}}},
      {[](PrefManager& p) { p.setHasAccountSpecificSignatures(true); },
       {{"has_account_specific_signatures", true}}},
      {[](PrefManager& p) { p.setEmailSignature("", "Bye"); }, {{"global_email_signature", "Bye"}}},
      {[](PrefManager& p) { p.setStateChangeWillReadItem(false); }, {{"state_change_action", 2}}},
      {[](PrefManager& p) { p.setMoveActionShouldUnstarItem(false); },
       {{"move_action_should_unstar_item", false}}},
      {[](PrefManager& p) { p.setShouldShowHelpMeGetToZero(false); },
       {{"should_show_help_me_get_to_zero", false}}},
      {[](PrefManager& p) { p.setAllowSwipeFromEdgeToShowDrawer(false); },
       {{"allow_swipe_from_edge_to_show_drawer", false}}},
      {[](PrefManager& p) { p.setAutoSwipeEnabled(false); }, {{"auto_swipe_enabled", false}}},
      {[](PrefManager& p) { p.setBrowser(2); }, {{"browser", 2}}},
      {[](PrefManager& p) { p.setTimeZoneName("Europe/Paris"); }, {{"tzn", "Europe/Paris"}}},
      {[](PrefManager& p) { p.setLocale("fr"); }, {{"locale", "fr"}}},
      {[](PrefManager& p) { p.setUserHasSeenTutorial(true); }, {{"user_has_seen_tutorial", true}}},
      {[](PrefManager& p) { p.setUserHasSeenLargeBadgePrompt(true); },
       {{"user_has_seen_large_badge_prompt", true}}},
      {[](PrefManager& p) { p.setUserHasConfirmedBatchSwipe(true); },
       {{"user_has_confirmed_batch_swipe", true}}},
      {[](PrefManager& p) { p.setUserHasSeenZeroInboxSharePrompt(true); },
       {{"user_has_seen_zero_inbox_share_prompt", true}}},
  };
  PrefManager& p = prefs();
  for (const auto& c : cases) {
    const std::string name = c.change.begin()->first;
    int writes = store_->writes;
    c.set(p);
    // Exactly one write, also for the time setters, which save hour and minute together; two
    // writes could leave half a time behind after a failure.
    EXPECT_EQ(store_->writes, writes + 1) << name;
    EXPECT_EQ(events(), std::vector<Json>{Json(c.change)}) << name;
    for (const auto& [key, value] : c.change) EXPECT_EQ(stored()[key], value) << key;
  }
  // Type 1 reads as disabled, the counterpart of the default 2.
  EXPECT_FALSE(p.pushEnabledForNewMessages());
  EXPECT_FALSE(p.stateChangeWillReadItem());
  EXPECT_EQ(p.getWorkWeekStartDay(), 9);
  EXPECT_EQ(p.getWeekdayStart().tm_min, 30);
  EXPECT_EQ(notifications_, 0);  // the controller posts it after sending a local change

  // Set-if-different setters leave an equal value alone.
  int writes = store_->writes;
  // Unlike setBadgeType(1) above, which writes and announces even a value equal to the held one.
  p.setLocale("fr");
  p.setTimeZoneName("Europe/Paris");
  EXPECT_EQ(store_->writes, writes);
  EXPECT_TRUE(events().empty());
}

TEST_F(PrefManagerTest, StoredValuesReplaceDefaultsAndUnknownKeysAreKept) {
  // One entry of each kind: a valid value, an unknown key, a wrong type and a number beyond the
  // range of int.
  store_text("{\"badge_type\": 2, \"extra\": \"x\", \"notif_type\": \"wrong type\", \"browser\": 1e300}");
  PrefManager& p = prefs();
  EXPECT_EQ(p.getBadgeType(), 2);
  EXPECT_EQ(p.getNotifType(), 0);  // the neutral value of another type
  // Clamped to the largest int, since converting 1e300 directly would be undefined behaviour.
  EXPECT_EQ(p.getBrowser(), std::numeric_limits<int>::max());
  Json changed = p.getChangedPreferences();
  EXPECT_EQ(changed["badge_type"], Json(2));
  EXPECT_EQ(changed["extra"], Json("x"));
  p.setPush(true);
  // All preferences share one stored entry, so saving push rewrites the lot and must carry the
  // unknown key along.
  EXPECT_EQ(stored()["extra"], Json("x"));

  // Resetting drops unknown keys and writes the defaults out, so badge_type is stored as 1
  // although no change is reported. It announces neither an event nor a notification.
  p.resetToDefaults();
  EXPECT_EQ(p.getChangedPreferences(), Json(Json::object{}));
  EXPECT_TRUE(stored()["extra"].is_null());
  EXPECT_EQ(stored()["badge_type"], Json(1));
  EXPECT_EQ(events().size(), 1u);  // the setPush only
  EXPECT_EQ(notifications_, 0);

  // Text that does not parse, then an array and a string, which are valid JSON but not an object;
  // each counts as an empty store.
  for (const char* bad : {"not json", "[1, 2]", "\"text\""}) {
    restart();
    store_text(bad);
    EXPECT_EQ(prefs().getChangedPreferences(), Json(Json::object{})) << bad;
  }
}

TEST_F(PrefManagerTest, AFailedSaveLeavesThePreferencesUnchanged) {
  PrefManager& p = prefs();
  // Set once the manager exists, so what fails is the saving and not the loading.
  store_->fail = true;
  EXPECT_THROW(p.setBadgeType(2), std::runtime_error);
  EXPECT_THROW(p.resetToDefaults(), std::runtime_error);
  // A server copy is saved as well, so it can throw like a setter; the notification must then not
  // go out.
  EXPECT_THROW(p.updateFromServer(Json(Json::object{{"badge_type", 3}})), std::runtime_error);
  EXPECT_EQ(p.getBadgeType(), 1);
  EXPECT_EQ(p.getChangedPreferences(), Json(Json::object{}));
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(notifications_, 0);
}

TEST_F(PrefManagerTest, SettingAnEmptyTimeZoneNameEntersNothing) {
  PrefManager& p = prefs();
  // The empty name equals the default, so this set-if-different setter has nothing to do.
  p.setTimeZoneName("");
  EXPECT_EQ(store_->writes, 0);
  EXPECT_EQ(p.getChangedPreferences(), Json(Json::object{}));
}

TEST_F(PrefManagerTest, ChangesFromTwoThreadsAreAnnouncedInTheOrderTheyWereMade) {
  PrefManager& p = prefs();
  // The ranges 1000 to 1199 and 2000 to 2199 do not overlap, so a value alone tells which thread
  // wrote it.
  auto writer = [&](int base) {
    for (int i = 0; i < 200; ++i) p.setBadgeType(base + i);
  };
  std::thread a(writer, 1000), b(writer, 2000);
  a.join();
  b.join();
  std::vector<Json> seen = events();
  // Two threads with 200 changes each: no event may be lost or merged with another.
  ASSERT_EQ(seen.size(), 400u);
  // The last announced value is the one that stands, and each thread's values arrive in order.
  EXPECT_EQ(seen.back()["badge_type"].int_value(), p.getBadgeType());
  EXPECT_EQ(stored()["badge_type"].int_value(), p.getBadgeType());
  int last_a = 0, last_b = 0;
  for (const auto& event : seen) {
    int value = event["badge_type"].int_value();
    // Values must rise strictly within each thread, while the two sequences may interleave freely.
    // Saving and queueing therefore have to happen as one step; otherwise a later change could be
    // announced first.
    int& last = value < 2000 ? last_a : last_b;
    EXPECT_GT(value, last);
    last = value;
  }
}

TEST_F(PrefManagerTest, TheServerCopyIsMergedPersistedAndPostedOnce) {
  kestrun_test::TempDir dir;
  // Both stores are replaced before the first prefs() call, because the manager keeps the store it
  // is built with.
  base_ = std::make_shared<LeveldbStore>(dir.file("db"));
  store_ = std::make_shared<CountingStore>(base_);
  accounts_.add("acc1", "old");
  accounts_.add("acc2");
  accounts_.default_id = "acc1";

  PrefManager& p = prefs();
  p.updateFromServer(Json(Json::object{{"badge_type", 2}, {"server_only", true}}));
  thread_.post_sync([] {});
  EXPECT_EQ(notifications_, 1);
  EXPECT_EQ(p.getBadgeType(), 2);
  EXPECT_EQ(stored()["server_only"], Json(true));
  EXPECT_TRUE(events().empty());  // not a local change

  // None of these four calls may post: an equal value, the account that is already the default, a
  // copy that is not an object, and members of the wrong type.
  p.updateFromServer(Json(Json::object{{"badge_type", 2}}));            // nothing new
  p.updateFromServer(Json(Json::object{{"default_account", "acc1"}}));  // the current default
  p.updateFromServer(Json("not an object"));
  p.updateFromServer(Json(Json::object{{"default_account", 5}, {"account_specific_signatures", "no"}}));
  thread_.post_sync([] {});
  EXPECT_EQ(notifications_, 1);
  // The single call comes from "acc1"; the default_account of 5 is not a string and never reaches
  // the account manager.
  EXPECT_EQ(accounts_.default_calls, 1);  // called although nothing differed

  // Both members change only the account manager, not the preference map, yet together they cause
  // one more notification.
  p.updateFromServer(Json(Json::object{{"default_account", "acc2"},
                                       {"account_specific_signatures", Json::object{{"acc1", "new"}}}}));
  thread_.post_sync([] {});
  EXPECT_EQ(notifications_, 2);
  EXPECT_EQ(accounts_.default_id, "acc2");
  EXPECT_EQ(accounts_.accounts["acc1"].emailSignature, "new");
  EXPECT_EQ(p.getChangedPreferences()["default_account"], Json());  // never enters the map

  // LevelDB locks an open database, so the manager and both store pointers must let go before it
  // can be opened a second time.
  restart();  // release the database so that it can be opened again
  base_.reset();
  store_.reset();
  {
    auto reopened = std::make_shared<LeveldbStore>(dir.file("db"));
    // Built directly on the reopened store, so the values can only come from disk.
    PrefManager again(&thread_, center_, reopened, &accounts_);
    EXPECT_EQ(again.getBadgeType(), 2);
    EXPECT_EQ(again.getChangedPreferences()["server_only"], Json(true));
  }
}

// A local change the server has not answered keeps its key from the server's copy through every
// stage: written with its event queued, while the event runs, while the outgoing queue awaits the
// answer; the copy applies once the change is answered, or once its event was dropped unrun.
TEST_F(PrefManagerTest, APendingLocalChangeKeepsItsKeyFromTheServersCopy) {
  accounts_.add("acc1", "server signature");
  accounts_.add("acc2");
  accounts_.default_id = "acc1";
  struct Case {
    const char* name;
    // Makes the local change; each case then checks that the older server copy cannot undo it too
    // early.
    std::function<void(PrefManager&)> change;
    Json server;  // an older copy of the same keys
    // The keys reported to updateFromServer as still waiting for an answer.
    std::set<std::string> keys;
    // Turns the result into text, so that plain values, times and account data compare in the same
    // way.
    std::function<std::string(PrefManager&)> value;
    std::string local;
    std::string older;
  };
  const Case cases[] = {
      {"plain", [](PrefManager& p) { p.setBadgeType(3); }, Json::object{{"badge_type", 2}}, {"badge_type"},
       [](PrefManager& p) { return std::to_string(p.getBadgeType()); }, "3", "2"},
      {"time",
       [](PrefManager& p) {
         std::tm time{};
         time.tm_hour = 9;
         time.tm_min = 30;
         p.setWeekdayStart(time);
       },
       Json::object{{"weekday_start_hour", 7}, {"weekday_start_minute", 15}},
       {"weekday_start_hour", "weekday_start_minute"},
       [](PrefManager& p) {
         std::tm time = p.getWeekdayStart();
         return std::to_string(time.tm_hour) + ":" + std::to_string(time.tm_min);
       },
       "9:30", "7:15"},
      {"account signature", [](PrefManager& p) { p.setEmailSignature("acc1", "mine"); },
       Json::object{{"account_specific_signatures", Json::object{{"acc1", "server signature"}}}},
       {"account_specific_signatures"}, [this](PrefManager&) { return accounts_.accounts["acc1"].emailSignature; },
       "mine", "server signature"},
      {"default account", [](PrefManager& p) { p.setDefaultAccount("acc2"); }, Json::object{{"default_account", "acc1"}},
       {"default_account"}, [this](PrefManager&) { return accounts_.default_id; }, "acc2", "acc1"},
  };
  PrefManager& p = prefs();
  // Switches the listener below: while it is null, events pass without a server copy being
  // applied.
  const Case* running = nullptr;
  // Not cleared between cases, but the local values all differ, so a leftover from an earlier case
  // cannot match.
  std::string while_running;
  p.listen<pref_locally_changed>([&](Json) {
    if (running == nullptr) return;
    // Applies the server copy from inside the event, when it has left the queue but its handling
    // is not over; the key must still be held.
    p.updateFromServer(running->server);
    while_running = running->value(p);
  });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    running = &c;
    // Running on the core thread keeps the change's event in the queue until this closure ends,
    // which opens the first stage reliably.
    thread_.post_sync([&] {
      c.change(p);  // on the core thread: its event waits behind this closure
      p.updateFromServer(c.server);
      EXPECT_EQ(c.value(p), c.local) << "announced, its event queued";
    });
    // Waits until the event has run, so while_running is filled in.
    events();
    EXPECT_EQ(while_running, c.local) << "while its event runs";
    // The event is done, so only the keys passed here hold the change back.
    p.updateFromServer(c.server, c.keys);
    EXPECT_EQ(c.value(p), c.local) << "awaiting the server's answer";
    // A list without the case's own keys no longer holds them, so the older copy applies: in the
    // first case 3 becomes 2.
    p.updateFromServer(c.server, {"another_key"});
    EXPECT_EQ(c.value(p), c.older) << "answered";

    // The event of this round has already run, so nothing reads the pointer while it changes.
    running = nullptr;
    thread_.post_sync([&] {
      c.change(p);
      // Throws away the queued event. The hold must end with it, or the key would ignore the
      // server from then on.
      thread_.clear();  // the event is dropped unrun
    });
    EXPECT_TRUE(events().empty());
    p.updateFromServer(c.server);
    EXPECT_EQ(c.value(p), c.older) << "dropped unrun";
  }
  // Another key of the same copy applies while a change is held.
  thread_.post_sync([&] {
    p.setBadgeType(4);
    p.updateFromServer(Json::object{{"badge_type", 2}, {"months_for_someday", 6}});
  });
  events();
  EXPECT_EQ(p.getBadgeType(), 4);
  EXPECT_EQ(p.getMonthsForSomeday(), 6);
}

TEST_F(PrefManagerTest, SignaturesBecomeHtml) {
  const std::string link = "<a href=\"https://www.kestrun.com/download\">Kestrun</a>";
  struct Case {
    std::string signature, html;
  };
  // Plain text is escaped, its line breaks become <br> and the product name, in either case,
  // becomes a link; text that counts as markup comes back unchanged.
  const Case cases[] = {
      {"Best,\nAnn", "Best,<br>Ann"},
      {"sent by kestrun and Kestrun", "sent by " + link + " and " + link},
      {"Tom & Jerry, 1 < 2 > 0", "Tom &amp; Jerry, 1 &lt; 2 &gt; 0"},
      {"Ann <ann@example.com>", "Ann <ann@example.com>"},  // parsed as an element: markup
      {"\"quoted\" it's", "&quot;quoted&quot; it&apos;s"},
      {"<b>bold</b> kestrun", "<b>bold</b> kestrun"},  // markup is left alone
      {"trailing\n", "trailing\n"},                    // its plain form is trimmed, so it counts as markup
      {"", ""},
  };
  PrefManager& p = prefs();
  for (const auto& c : cases) EXPECT_EQ(p._signatureToHtml(c.signature), c.html) << c.signature;

  // An empty signature that was set is kept as empty, unlike one never set, which gives the
  // default. The id "any" has no account, so the global signature is used.
  p.setEmailSignature("", "");
  EXPECT_EQ(p.getEmailSignatureToInsert("any"), "<div class=\"kestrun_signature\"><br></div>");
  p.setEmailSignature("", "Ann\nkestrun fan");
  // The preview is plain text: the line break turns into a space, and the link leaves only its
  // capitalized label.
  EXPECT_EQ(p.getEmailSignaturePreview(""), "Ann Kestrun fan");
  EXPECT_EQ(p.getDefaultEmailSignature(), "\u2014<br>Sent from " + link);
}

TEST_F(PrefManagerTest, AccountSignaturesApplyWithMoreThanOneAccount) {
  accounts_.add("a", "From A");
  PrefManager& p = prefs();
  p.setEmailSignature("", "Global");
  // The flag is stored, but the getter also asks for more than one account, so it still answers
  // false.
  p.setHasAccountSpecificSignatures(true);
  EXPECT_FALSE(p.hasAccountSpecificSignatures());  // one account only
  EXPECT_EQ(p.getEmailSignature("a"), "Global");

  accounts_.add("b");
  // No setter ran in between: the number of accounts is looked at on each call.
  EXPECT_TRUE(p.hasAccountSpecificSignatures());
  EXPECT_EQ(p.getEmailSignature("a"), "From A");
  EXPECT_EQ(p.getEmailSignature("b"), "Global");  // no signature of its own
  EXPECT_EQ(p.getEmailSignature(""), "Global");
  // Discards the events of the setup, so the comparison below sees only the two that follow.
  events();

  int writes = store_->writes;
  p.setEmailSignature("b", "From B");
  p.setDefaultAccount("b");
  EXPECT_EQ(accounts_.accounts["b"].emailSignature, "From B");
  EXPECT_EQ(accounts_.default_id, "b");
  EXPECT_EQ(p.getDefaultAccount()->accountID, "b");
  // Account signatures and the default account live in the account manager, so the preference
  // store is not written.
  EXPECT_EQ(store_->writes, writes);
  // The signature event carries the signatures of all accounts, including the unchanged one of
  // "a"; the events keep the order of the calls.
  EXPECT_EQ(
      events(),
      (std::vector<Json>{
          Json(Json::object{{"account_specific_signatures", Json::object{{"a", "From A"}, {"b", "From B"}}}}),
          Json(Json::object{{"default_account", "b"}}),
      }));
}

TEST_F(PrefManagerTest, TheWeekendEndsTheDayBeforeTheWorkWeekStarts) {
  struct Case {
    int work_week_start, weekend_start, weekend_end;
  };
  PrefManager& p = prefs();
  // Days run from 0 to 6 and wrap: a work week from 1 ends the weekend on 0, one from 0 ends it on
  // 6. When both start on 3 the weekend is that single day, so it ends on 3 and not on 2.
  for (const Case& c : {Case{1, 6, 0}, Case{0, 6, 6}, Case{3, 3, 3}, Case{2, 6, 1}}) {
    p.setWorkWeekStartDay(c.work_week_start);
    p.setWeekendStartDay(c.weekend_start);
    EXPECT_EQ(p.getWeekendEndDay(), c.weekend_end) << c.work_week_start << "," << c.weekend_start;
  }
}

TEST_F(PrefManagerTest, TheTimeZoneOffsetFollowsTheLocalZone) {
  const char* saved = std::getenv("TZ");
  // Copied now, because setenv may invalidate the text that getenv returned.
  std::string previous = saved ? saved : "";
  PrefManager& p = prefs();
  struct Case {
    const char* zone;
    int64_t offset_ms;
  };
  // POSIX zone strings count westward, so "UTC-2" is two hours ahead of UTC: 2 * 3600 * 1000 =
  // 7200000 ms. "UTC+5" is five hours behind, hence the negative offset.
  for (const Case& c : {Case{"UTC-2", 7200000}, Case{"UTC+5", -18000000}}) {
    setenv("TZ", c.zone, 1);
    // Makes the C library read the changed TZ.
    tzset();
    p.updateTimeZoneOffset();
    EXPECT_EQ(p.getTimeZoneOffset(), c.offset_ms) << c.zone;
    EXPECT_EQ(stored()["tz"].number_value(), static_cast<double>(c.offset_ms));
    // A second call in the same zone finds the same offset and must neither write nor announce,
    // which leaves two events for two zones.
    int writes = store_->writes;
    p.updateTimeZoneOffset();
    EXPECT_EQ(store_->writes, writes);
  }
  EXPECT_EQ(events().size(), 2u);
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    // A variable that was absent is removed again, since an empty TZ does not mean the same as
    // none.
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(PrefManagerTest, ForwardersReachTheProcessWideInstance) {
  // Has to come before the instance is set below.
  EXPECT_EQ(pref_manager_get_badge_type(), 0);  // no instance yet: the neutral answer
  // Called for its effect: it fills prefs_, which is handed over on the next line.
  prefs();
  pref_manager_set_instance(prefs_);
  pref_manager_set_badge_type(4);
  EXPECT_EQ(pref_manager_get_badge_type(), 4);
  pref_manager_set_state_change_will_read_item(false);
  EXPECT_FALSE(pref_manager_state_change_will_read_item());
  EXPECT_EQ(pref_manager_get_weekend_end_day(), 0);
  // No signature was set, so the default is inserted; it is already markup and goes into the
  // wrapper unchanged.
  EXPECT_EQ(pref_manager_get_email_signature_to_insert(""),
            "<div class=\"kestrun_signature\"><br>" + prefs().getEmailSignature("") + "</div>");
  // Otherwise the process-wide pointer would keep the manager alive after the fixture's thread and
  // accounts are gone.
  pref_manager_set_instance(nullptr);
}

}  // namespace
}  // namespace libkestrun
