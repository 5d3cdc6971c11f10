// The controller's policy and its resets and purges, with the real managers, task manager and
// data center; the sync side records what the controller asks of it.
#include "core/sync/controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "controller_fixture.h"
#include "core/data/data_center.h"

namespace kestrun_test {
namespace {

using libkestrun::AccountActionErrorType;
using libkestrun::ItemState;
using Cause = libkestrun::internal::HarnvikUserUnlinkReason;

// Builds the expected record for calls made without arguments, in the order given. Comparing it
// with link_calls() therefore checks the names, their order and that no argument was passed.
std::vector<Call> calls(std::initializer_list<const char*> methods) {
  std::vector<Call> out;
  for (const char* method : methods) out.push_back({method, Json::array{}});
  return out;
}
// The delay is cast to double because the recorded argument is a JSON number: linger(kLinger)
// equals a schedule_disconnect call with [50].
Call linger(uint64_t ms) { return {"schedule_disconnect", Json::array{static_cast<double>(ms)}}; }

// The fixture's constructor has already built the controller, so its subscriptions are complete
// before the body starts. The test then destroys it and raises events at the places it had
// subscribed to.
TEST_F(ControllerTest, SubscribesInOrderAndHearsNothingOnceDestroyed) {
  EXPECT_EQ(links_->subscriptions,
            (std::vector<std::string>{"user_state", "document", "account_snapshot", "snapshot_status",
                                      "user_unlinked", "device_unregistered", "account_deleted", "connected",
                                      "stale_data", "account_reset", "device_registered"}));
  // Destroyed on the core thread, as the fixture's destructor does it. That destructor later
  // resets the same pointer again, which does nothing on an empty unique_ptr.
  run([&] { controller_.reset(); });
  bool reset_done = false;
  run([&] {
    raise(links_->device_registered);
    raise(links_->connected);
    raise(links_->stale_data);
    raise(links_->user_unlinked, Cause::Unlinked);
    // The completion is handed to the subscribers, so with none left reset_done must stay false.
    raise(links_->account_reset, std::string("A"), std::function<void()>([&] { reset_done = true; }));
    links_events_.raise(kUser, "U2");
  });
  // A local preference change and a task that starts and ends at once would reach a live
  // controller by other ways than the links: through the preference manager and the task manager.
  prefs_->_set("push", true);
  { libkestrun::TaskHandle task = tasks_->start_task(); }
  // Lets anything those two steps queued on the core thread run first; otherwise the empty call
  // list below could simply be read too early.
  settle();
  EXPECT_TRUE(link_calls().empty());
  EXPECT_FALSE(reset_done);
  // The unlink raised above would have cleared the user, so the unchanged id shows that no reset
  // ran.
  EXPECT_EQ(user_->getUserId(), kUser);
}

// --- Connection policy, with the real task manager. ---

TEST_F(ControllerTest, DisconnectKeepsTheConnectionWhileATaskRuns) {
  {
    // While this handle lives, disconnect() must record the delayed close, linger(50), and no
    // immediate one. Leaving the scope ends the task.
    libkestrun::TaskHandle task = tasks_->start_task();
    run([&] { controller_->disconnect(); });
    EXPECT_EQ(link_calls(), std::vector<Call>{linger(kLinger)});
  }  // the task ends on this thread: the disconnect is the core thread's
  // Read with no settle() in between, so the close must be recorded by the time the handle's
  // destructor returns, although it is carried out on the core thread.
  EXPECT_EQ(link_calls(), (std::vector<Call>{linger(kLinger), {"disconnect", Json::array{}}}));

  links_->clear();
  run([&] { controller_->disconnect(); });
  EXPECT_EQ(link_calls(), calls({"disconnect"})) << "without tasks it closes at once";
}

// The last request wins: the second connect() withdraws the pending disconnect, so the end of the
// task must add no fourth call to the list.
TEST_F(ControllerTest, ConnectAgainBeforeTheTaskEndsKeepsTheConnection) {
  {
    libkestrun::TaskHandle task = tasks_->start_task();
    // All three requests are made in one turn of the core thread while the task is held, so
    // nothing else on that thread can come between them.
    run([&] {
      controller_->connect();
      controller_->disconnect();
      controller_->connect();
    });
  }
  // Gives a wrongly kept disconnect the time to show up before the list is compared.
  settle();
  EXPECT_EQ(link_calls(),
            (std::vector<Call>{
                {"connect_and_sync", Json::array{}}, linger(kLinger), {"connect_and_sync", Json::array{}}}));
}

TEST_F(ControllerTest, NetworkChanges) {
  struct Case {
    const char* name;
    // Whether connect() or disconnect() was the last request before the network changes.
    bool wanted;
    // Whether a task handle is held while the network changes.
    bool task;
    // The connection type handed to the controller: 0 is lost, 1 and 2 are connected, with 2 for
    // Wi-Fi.
    int32_t type;
    std::vector<Call> expected;
  };
  // With no connection wanted, a regained network matters only to a running task: type 1 with a
  // task gives connect and then linger(50), so the connection opens but is already due to close.
  // The same without a task gives no call at all.
  const std::vector<Case> cases = {
      {"lost while wanted starts over", true, false, 0, calls({"disconnect", "connect"})},
      {"lost while not wanted", false, true, 0, {}},
      {"regained while not wanted, with a task",
       false,
       true,
       1,
       {{"connect", Json::array{}}, linger(kLinger)}},
      {"regained on Wi-Fi while not wanted, with a task",
       false,
       true,
       2,
       {{"connect", Json::array{}}, linger(kLinger)}},
      {"regained while not wanted, no task", false, false, 2, {}},
      {"regained while wanted", true, true, 2, {}},
      {"an unknown type counts as lost", true, false, 7, calls({"disconnect", "connect"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so it ends with its own case, after the connect() on the last line
    // of the body.
    libkestrun::TaskHandle task;
    if (c.task) task = tasks_->start_task();
    run([&] { c.wanted ? controller_->connect() : controller_->disconnect(); });
    // Drops what the setup itself recorded, such as the linger of a disconnect() made while the
    // task is held, so that the comparison sees the network change alone.
    links_->clear();
    run([&] { controller_->handle_internet_connection_changed(c.type); });
    EXPECT_EQ(link_calls(), c.expected);
    // The outgoing queue is told the type as it came: 7 is stored as 7, though the connection
    // policy treats it as lost.
    EXPECT_EQ(offline_->getConnectionType(), c.type);
    run([&] { controller_->connect(); });  // the task's end closes nothing
  }
}

// --- The full reset. ---

TEST_F(ControllerTest, FullResetClearsEveryManagerAndRestartsTheConnectionLast) {
  // Gives the managers something to lose: two accounts' items, change tokens, a list order, a
  // queued request and an unsent preference. The checks after the reset look for each of these.
  store_item("IA", "A");
  store_item("IB", "B");
  changes_->setTokens("A", 11, 12, 13);
  ordering_->setOrderKey("Receipts", 4);
  queue_update("r1", "IA", "A");
  prefs_->_set("notif_type", 2);
  run([&] { controller_->connect(); });  // so the queue's tasks ending closes nothing
  settle();
  links_->clear();

  // The checks that follow do not wait, so the managers must have been reset within the event
  // itself; just the purge of the stored items is left for later.
  run([&] { raise(links_->user_unlinked, Cause::Unlinked); });
  // The connection is restarted (its held messages dropped) after every manager was reset and
  // before the purge completes, which then forgets the last snapshot time.
  EXPECT_EQ(link_calls(),
            calls({"reset_account_client", "cancel_all_commands", "restart_connection_dropping_held"}));
  EXPECT_TRUE(user_->getUserId().empty());
  EXPECT_TRUE(accounts_->allPrimaryAccountIDs()->empty());
  // Raises a snapshot of the account and looks at what is sent, so it tests that r1 has left the
  // queue by the same path that would have sent it.
  EXPECT_TRUE(sent_after_snapshot("A").empty());
  EXPECT_EQ(prefs_->getChangedPreferences(), Json(Json::object{}));
  // A second manager over the same store reads what was persisted, where the fixture's own manager
  // could answer from memory.
  EXPECT_NE(libkestrun::ListOrderingManager(store_).getOrderKey("Receipts"), 4) << "the stored order is gone";
  EXPECT_EQ(attachments_->calls(), calls({"clear"}));

  // This call marks the end of the purge. Looking at the items before it could still find them.
  ASSERT_TRUE(wait_until([&] { return called("reset_last_snapshot_sync"); }));
  EXPECT_FALSE(item_state("IA"));
  EXPECT_FALSE(item_state("IB"));
  EXPECT_EQ(changes_->getTokens("A"), libkestrun::Tokens{});
  ASSERT_TRUE(wait_until([&] { return was_posted(Controller::kUserRemoteUnlink); }));
}

// The cases share one fixture, so from the second on the reports meet a user who has already been
// reset; the reset must run and its notice be posted all the same.
TEST_F(ControllerTest, ServerReportsPostTheirNoticeAfterTheReset) {
  struct Case {
    std::function<void(FakeControllerLinks&)> report;
    const char* posted;
  };
  // Other has no notice of its own and is reported as an unlink, like Unlinked.
  const std::vector<Case> cases = {
      {[](FakeControllerLinks& l) { raise(l.user_unlinked, Cause::Role); },
       Controller::kUserRemoteRoleChange},
      {[](FakeControllerLinks& l) { raise(l.user_unlinked, Cause::Unlinked); },
       Controller::kUserRemoteUnlink},
      {[](FakeControllerLinks& l) { raise(l.user_unlinked, Cause::Other); }, Controller::kUserRemoteUnlink},
      {[](FakeControllerLinks& l) { raise(l.device_unregistered); }, Controller::kDeviceRemoteUnregistered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.posted);
    {
      // The listener appends to this list on the core thread, hence the lock. Without the
      // clearing, the third case would pass on the notice the second one posted, as both expect
      // kUserRemoteUnlink.
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.clear();
    }
    links_->clear();
    run([&] { c.report(*links_); });
    EXPECT_TRUE(called("restart_connection_dropping_held"));
    ASSERT_TRUE(wait_until([&] { return was_posted(c.posted); }));
    for (const char* other : {Controller::kUserRemoteRoleChange, Controller::kUserRemoteUnlink,
                              Controller::kDeviceRemoteUnregistered}) {
      // Converting one side to std::string compares the text; two plain character pointers would
      // compare addresses.
      if (std::string(other) != c.posted) {
        EXPECT_FALSE(was_posted(other)) << other;
      }
    }
  }
}

// --- Purges of some accounts. ---

TEST_F(ControllerTest, AccountResetPurgesThatAccountOnlyAndCompletesAfterThePurge) {
  store_item("IA", "A");
  store_item("IB", "B");
  changes_->setTokens("A", 1, 1, 1);
  changes_->setTokens("B", 2, 2, 2);
  queue_update("rA", "IA", "A");
  queue_update("rB", "IB", "B");

  // Starts with a value so that the later check fails if the completion found the item still
  // there. After the purge item_state() gives an empty optional, which overwrites it.
  std::optional<ItemState> state_at_completion = ItemState::Inbox;
  bool done = false;
  run([&] {
    raise(links_->account_reset, std::string("A"), std::function<void()>([&] {
            // Reads the database from inside the completion, the one moment that shows whether the
            // purge was committed first. The flag is set last, so seeing it implies the state was
            // taken.
            state_at_completion = item_state("IA");
            done = true;
          }));
  });
  // The flag is a plain bool written on the core thread, so it is also read there; this keeps the
  // two accesses, and the read of the state below, in order.
  ASSERT_TRUE(wait_until([&] { return run([&] { return done; }); }));
  EXPECT_FALSE(state_at_completion) << "completed before the purge was committed";
  EXPECT_EQ(item_state("IB"), ItemState::Inbox);
  EXPECT_EQ(changes_->getTokens("A"), libkestrun::Tokens{});
  EXPECT_EQ(changes_->getTokens("B").items, 2u);
  EXPECT_TRUE(sent_after_snapshot("A").empty());
  EXPECT_EQ(sent_after_snapshot("B"), std::vector<std::string>{"rB"}) << "the other account's change stays";
  // A reset empties the account but keeps it in the list, unlike a deletion, which removes it.
  EXPECT_EQ(accounts_->allPrimaryAccountIDs()->size(), 2u);
}

TEST_F(ControllerTest, DeletedAccountIsPurgedAndRemovedLocally) {
  store_item("IA", "A");
  store_item("IB", "B");
  queue_update("rA", "IA", "A");
  run([&] { raise(links_->account_deleted, std::string("A")); });
  // The item checks below do not wait again, so the account must leave the list after its items
  // are purged, not before.
  ASSERT_TRUE(wait_until([&] { return accounts_->allPrimaryAccountIDs()->size() == 1; }));
  EXPECT_EQ(*accounts_->allPrimaryAccountIDs(), std::vector<std::string>{"B"});
  EXPECT_FALSE(item_state("IA"));
  EXPECT_EQ(item_state("IB"), ItemState::Inbox);
  EXPECT_TRUE(sent_after_snapshot("A").empty());
}

TEST_F(ControllerTest, InactiveTooLongPurgesEverythingKeepsQueuedChangesAndSyncsAnew) {
  store_item("IA", "A");
  store_item("IB", "B");
  changes_->setTokens("A", 5, 5, 5);
  queue_update("rA", "IA", "A");
  run([&] { raise(links_->stale_data); });
  ASSERT_TRUE(wait_until([&] { return called("request_all_snapshots_safe"); }));
  // The full list of calls: the connection is neither closed nor restarted here, and the snapshot
  // time is forgotten before new snapshots are requested.
  EXPECT_EQ(link_calls(), calls({"reset_last_snapshot_sync", "request_all_snapshots_safe"}));
  EXPECT_FALSE(item_state("IA"));
  EXPECT_FALSE(item_state("IB"));
  EXPECT_EQ(changes_->getTokens("A"), libkestrun::Tokens{});
  EXPECT_EQ(sent_after_snapshot("A"), std::vector<std::string>{"rA"})
      << "the change made offline goes out after the fresh snapshot";
  EXPECT_EQ(accounts_->allPrimaryAccountIDs()->size(), 2u);
}

// A draft removed here stays removed across the reset that keeps the queued changes (its
// removal is still on its way to the server); the full reset, which drops them, forgets it.
TEST_F(ControllerTest, ADraftRemovedHereOutlivesTheInactiveResetButNotTheFullReset) {
  using libkestrun::internal::Draft;
  using libkestrun::internal::VectorClock;
  // Copies of one draft, D, that differ in their version clock alone: {dev: 1} is older than {dev:
  // 2}.
  auto draft_at = [](uint32_t version) {
    Draft d;
    d.set_draft_id("D");
    d.set_user_id("U");
    d.set_item_id(std::string("IA"));
    d.set_version(VectorClock({{"dev", version}}));
    return d;
  };
  auto in_data = [](const std::function<void(DBContext&)>& work) {
    KestrunDataCenter::performSyncDataTask(
        [&](std::vector<std::string>&, DBContext& context) { work(context); });
  };
  // Tells whether the database still remembers that D was removed, which is separate from whether
  // the draft itself is there.
  auto recorded = [&] {
    bool found = false;
    in_data([&](DBContext& context) { found = context.fetchDraftRemoval("D").has_value(); });
    return found;
  };
  store_item("IA", "A");
  in_data([&](DBContext& context) { context.updateOrInsertDraft(draft_at(1)); });
  // The removal carries version 2, later than the stored version 1, so a copy at version 1 that
  // arrives afterwards is outdated.
  in_data([&](DBContext& context) {
    context.deleteDraft(draft_at(2));
    context.removeDraft("D", false);
  });
  run([&] { controller_->connect(); });
  settle();

  run([&] { raise(links_->stale_data); });
  ASSERT_TRUE(wait_until([&] { return called("request_all_snapshots_safe"); }));
  EXPECT_TRUE(recorded());
  // Starts as true so that the check below passes only if applyServerDraft() really ran and turned
  // the old copy down.
  bool admitted = true;
  in_data([&](DBContext& context) { admitted = context.applyServerDraft(draft_at(1)); });
  EXPECT_FALSE(admitted) << "the snapshot's older copy";

  // The first reset has already recorded reset_last_snapshot_sync. Without this the wait below
  // would end at once, before the full reset's purge.
  links_->clear();
  run([&] { raise(links_->user_unlinked, Cause::Unlinked); });
  ASSERT_TRUE(wait_until([&] { return called("reset_last_snapshot_sync"); }));
  EXPECT_FALSE(recorded());
}

// --- Removing an account. ---

TEST_F(ControllerTest, RemoveEmailAccount) {
  using Failure = KSServerClientAccountModifyFailureType;
  struct Case {
    const char* name;
    bool with_success;
    bool with_failure;
    bool connected;
    std::optional<Failure> answer;  // none: the server confirms
    std::optional<AccountActionErrorType> failed;
    bool purged;
  };
  // Requests that cannot go ahead come first: a missing callback or connection must stop them
  // before anything is sent. With no failure callback there is nobody to tell, so no error is
  // expected. The confirmed case has to be last, because it purges IA and removes account A, which
  // the other cases need.
  const std::vector<Case> cases = {
      {"no failure callback", true, false, true, std::nullopt, std::nullopt, false},
      {"no success callback", false, true, true, std::nullopt, AccountActionErrorType::InvalidRequest, false},
      {"disconnected", true, true, false, std::nullopt, AccountActionErrorType::NoConnection, false},
      {"refused", true, true, true, Failure::Refused, AccountActionErrorType::RejectedByProvider, false},
      {"timed out", true, true, true, Failure::Timeout, AccountActionErrorType::TimedOut, false},
      {"confirmed", true, true, true, std::nullopt, std::nullopt, true},
  };
  store_item("IA", "A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    links_->clear();
    links_->connected_flag = c.connected;
    std::optional<AccountActionErrorType> failed;
    std::string removed;
    // A std::function left empty stands for a callback the caller did not give.
    Controller::AccountRemoved success;
    if (c.with_success) success = [&](const std::string& id) { removed = id; };
    Controller::AccountFailed failure;
    if (c.with_failure) failure = [&](AccountActionErrorType type) { failed = type; };
    run([&] { controller_->remove_email_account("A", true, success, failure); });

    bool sent = called("remove_email_account");
    // Sending needs both callbacks and a connection. The row "disconnected" has both callbacks and
    // still expects no request, just NoConnection.
    EXPECT_EQ(sent, c.with_success && c.with_failure && c.connected);
    if (sent) {
      EXPECT_EQ(link_calls().front(), (Call{"remove_email_account", Json::array{"A", true}}));
      // Plays the server's answer by calling, on the core thread, the callback the link was given
      // with the request.
      run([&] {
        if (c.answer) {
          links_->removal_failure(*c.answer);
        } else {
          links_->removal_success(nullptr);
        }
      });
    }
    if (c.purged) {
      // Success is reported after the purge, in a later turn, so it has to be waited for. The
      // string is read on the core thread, where the callback writes it.
      ASSERT_TRUE(wait_until([&] { return run([&] { return !removed.empty(); }); }));
    }
    // In the cases that fail, this gives a stray success or purge the time to appear before its
    // absence is checked.
    settle();
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(removed, c.purged ? "A" : "");
    EXPECT_EQ(item_state("IA").has_value(), !c.purged);
    EXPECT_EQ(accounts_->allPrimaryAccountIDs()->size(), c.purged ? 1u : 2u);
  }
}

// --- Device-deferred items. ---

TEST_F(ControllerTest, PushedItemComesBackOnlyWhileFocused) {
  // Puts the item in the state that the controller may undo: set aside by a snooze that lasts
  // until the desktop is used.
  auto deferred_to_desk = [](KSItem& item) {
    item.setState(ItemState::Later);
    item.setDeferralType(libkestrun::DeferralType::BySnooze);
    item.setSnoozeType(libkestrun::SnoozeType::Desktop);
  };
  store_item("D", "A", deferred_to_desk);
  // No focus has been reported yet, so the pushed document must leave the item as it is.
  run([&] { raise(links_->document, std::string("D"), std::string("item")); });
  settle();
  EXPECT_EQ(item_state("D"), ItemState::Later) << "in the back";

  controller_->app_focused();
  ASSERT_TRUE(wait_until([&] { return item_state("D") == ItemState::Inbox; })) << "focusing brings it back";

  // The app is focused from here on, so a push alone is enough. The kind of document decides:
  // "email" leaves E in Later, and "item" for the same id brings it back.
  store_item("E", "A", deferred_to_desk);
  run([&] { raise(links_->document, std::string("E"), std::string("email")); });
  settle();
  EXPECT_EQ(item_state("E"), ItemState::Later) << "not an item document";
  run([&] { raise(links_->document, std::string("E"), std::string("item")); });
  ASSERT_TRUE(wait_until([&] { return item_state("E") == ItemState::Inbox; }));

  // Checks the other trigger, an account snapshot: F stays in Later while the app is in the back
  // and returns at the next focus, without a second snapshot.
  controller_->app_blurred();
  store_item("F", "B", deferred_to_desk);
  run([&] { raise(links_->account_snapshot, std::string("B")); });
  settle();
  EXPECT_EQ(item_state("F"), ItemState::Later);
  controller_->app_focused();
  ASSERT_TRUE(wait_until([&] { return item_state("F") == ItemState::Inbox; }));
}

// The server's exact inbox count may miss a move made here since it was counted: an applied
// snapshot, and the status behind it, each set it to what the store holds. A count the server
// did not give as exact is left alone.
TEST_F(ControllerTest, ASnapshotAndItsStatusSetTheExactInboxCountToTheStoresOwn) {
  // store_item() already puts the items in the inbox; with the emails flag on both, the store's
  // own count for A is 2.
  const auto with_mail = [](KSItem& item) { item.setThreadHasEmails(true); };
  store_item("I1", "A", with_mail);
  store_item("I2", "A", with_mail);
  const struct {
    const char* name;
    // Refers to the link's own list of subscribers, so one loop can raise either event.
    std::vector<std::function<void(std::string)>>& event;
    bool exact;
    int count;
  } cases[] = {
      {"snapshot applied", links_->account_snapshot, true, 2},
      {"status behind a snapshot", links_->snapshot_status, true, 2},
      {"status of a count not exact", links_->snapshot_status, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the server's count back to 5 for every row, so the 2 left by one row cannot satisfy the
    // next. An exact 5 must become 2, while a 5 that is not exact must stay.
    counts_->setActiveCount("A", 5, c.exact);
    run([&] { raise(c.event, std::string("A")); });
    patch::semaphore recounted;
    // The recount is a low-priority task queued by the event. Another one posted behind it signals
    // when it is done, which settle() would not guarantee.
    thread_.post_low([&] { recounted.notify(); });
    recounted.wait();
    EXPECT_EQ(counts_->activeCountForAccount("A"), c.count);
  }
}

// --- Preferences and the user's state. ---

TEST_F(ControllerTest, LocalPreferenceChangesGoToTheServer) {
  struct Case {
    const char* key;
    Json value;
    // Whether register_for_push must follow the sending of the preference.
    bool push;
  };
  // For notif_type, 1 does not register for push while 2 and 0 do. A fraction such as 1.5 is
  // expected to act like 1. 1e300 does not fit an int, and converting it directly would be
  // undefined behaviour; it must count as a value other than 1. The switches register only for a
  // JSON true: reminder_push set to the number 1 does not.
  const std::vector<Case> cases = {
      {"notif_type", 1, false},    {"notif_type", 2, true},     {"notif_type", 0, true},
      {"push", true, true},        {"push", false, false},      {"reminder_push", true, true},
      {"badge_type", 2, false},    {"reminder_push", 1, false}, {"notif_type", 1.5, false},
      {"notif_type", 1e300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
    links_->clear();
    {
      // Each case waits for the same notice, so the one from the case before must be gone first.
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.clear();
    }
    prefs_->_set(c.key, c.value);
    // The calls are compared right after this wait, so they must be recorded before the notice is
    // delivered.
    ASSERT_TRUE(wait_until([&] { return was_posted(Controller::kPreferenceChanged); }));
    std::vector<Call> expected{{"send_preferences", Json::array{Json::object{{c.key, c.value}}}}};
    if (c.push) expected.push_back({"register_for_push", Json::array{}});
    EXPECT_EQ(link_calls(), expected);
  }
}

// The change is already on its way while its event runs: a listener after the controller's sees
// it sent, so no turn of the core thread leaves the key unprotected by both the preference
// manager and the outgoing queue.
TEST_F(ControllerTest, ALocalPreferenceChangeIsSentWithinItsEvent) {
  // Shared with the listener, which stays registered as long as the preference manager.
  auto heard = std::make_shared<std::atomic<bool>>(false);
  auto sent_by_then = std::make_shared<std::atomic<bool>>(false);
  // Registered after the fixture built the controller, so it runs after the controller's own
  // listener. It stores the result before raising heard; a test that sees heard can then rely on
  // the other flag.
  prefs_->listen<libkestrun::pref_locally_changed>([this, heard, sent_by_then](const Json&) {
    *sent_by_then = called("send_preferences");
    *heard = true;
  });
  links_->clear();
  prefs_->_set("badge_type", 2);
  ASSERT_TRUE(wait_until([&] { return heard->load(); }));
  EXPECT_TRUE(sent_by_then->load());
}

TEST_F(ControllerTest, UserStateIsAppliedEvenWhenThePreferencesCannotBeStored) {
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "store refuses" : "store works");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.clear();
    }
    pref_store_->broken = broken;
    // A different user each time, U2 and then U3, so the second pass cannot succeed on the id the
    // first one left.
    const std::string user = broken ? "U3" : "U2";
    run([&] {
      raise(links_->user_state, Json(Json::object{{"user_id", user},
                                                  {"device_id", "D1"},
                                                  {"device_secret", "S1"},
                                                  {"preferences", Json::object{{"notif_type", 3}}}}));
    });
    EXPECT_EQ(user_->getUserId(), user);
    // The notice is due in both passes: the store's exception must not cut short the handling of
    // the event.
    ASSERT_TRUE(wait_until([&] { return was_posted(Controller::kUpdatedFromStateDoc); }));
    if (!broken) {
      EXPECT_EQ(prefs_->getChangedPreferences()["notif_type"], Json(3));
    }
  }
}

TEST_F(ControllerTest, ConnectedWritesTheQueueAndUpdatesTheTimeZone) {
  offline_->addRequest(Json::object{{"method", "PREFERENCE_UPDATE"},
                                    {"id", "p1"},
                                    {"params", Json::object{{"preferences", Json::object{{"push", true}}}}}});
  // Taken before the connection event, because these are the very messages that must be written
  // out, ids included.
  const std::vector<Json> queue = offline_->getQueuedRequests();
  ASSERT_EQ(queue.size(), 1u);
  // A wrong offset for the controller to correct. Setting it is itself a local change that gets
  // sent, so it is allowed to finish and is then cleared from the record.
  prefs_->_set("tz", 1);
  settle();
  links_->clear();
  run([&] { raise(links_->connected); });
  std::vector<Call> expected;
  for (const auto& message : queue) expected.push_back({"write_message", Json::array{message}});
  expected.push_back({"resume_queued_uploads", Json::array{}});
  // The corrected offset is a local change, which goes to the server in a later turn.
  expected.push_back({"send_preferences",
                      Json::array{Json::object{{"tz", static_cast<double>(prefs_->getTimeZoneOffset())}}}});
  // Shows that the event has replaced the false offset, so the expected value built above holds
  // the corrected one.
  EXPECT_NE(prefs_->getTimeZoneOffset(), 1);
  // The last call comes in a later turn, so the test waits for the number of calls; the comparison
  // after it still catches extra or misplaced ones.
  ASSERT_TRUE(wait_until([&] { return link_calls().size() >= expected.size(); }));
  EXPECT_EQ(link_calls(), expected);
}

TEST_F(ControllerTest, RegistrationAndLinkRequestSnapshots) {
  run([&] { raise(links_->device_registered); });
  EXPECT_EQ(link_calls(), calls({"request_all_snapshots"}));
  links_->clear();
  // A change of linked user, here from U1 to U2, must forget the last snapshot time before asking
  // for snapshots. A device registration, above, asks without forgetting it.
  run([&] { links_events_.raise(kUser, "U2"); });
  EXPECT_EQ(link_calls(), calls({"reset_last_snapshot_sync", "request_all_snapshots"}));
}

}  // namespace
}  // namespace kestrun_test
