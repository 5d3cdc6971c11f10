// Connection and application state through the facade, against the local sync server.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "api_store_rows.h"
#include "brelt/semaphore.h"
#include "registered_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;

class ConnectionTest : public RegisteredApiTest {
 protected:
  // A conversation of account "A" deferred by the snooze choice `type`.
  static Item deferred(const std::string& id, libkestrun::SnoozeType type) {
    Item item = conversation(id, ItemState::Later, 100);
    item.set_DEFERRALTYPE(libkestrun::DeferralType::BySnooze);
    item.set_SNOOZETYPE(type);
    return item;
  }

  // Returns once everything queued on the core thread so far, low priority included, has run.
  void drain() {
    brelt::Semaphore done;
    api_->post_low([&] { done.notify(); });
    done.wait();
  }

  // Reads of the stored item, through the data center's context.
  template <class F>
  auto read_item(const std::string& id, F read) -> decltype(read(std::shared_ptr<KSItem>())) {
    decltype(read(std::shared_ptr<KSItem>())) value{};
    change_store([&](DBContext& context) { value = read(context.fetchItem(id)); });
    return value;
  }
  bool exists(const std::string& id) {
    return read_item(id, [](const std::shared_ptr<KSItem>& item) { return item != nullptr; });
  }
  ItemState item_state(const std::string& id) {
    return read_item(id,
                     [](const std::shared_ptr<KSItem>& item) { return item ? item->state() : ItemState{}; });
  }
  libkestrun::DeferralBucket bucket(const std::string& id) {
    return read_item(id, [](const std::shared_ptr<KSItem>& item) {
      return item ? item->deferralBucket() : libkestrun::DeferralBucket{};
    });
  }
};

TEST_F(ConnectionTest, ConnectAndDisconnectFollowTheConnectionAndWriteTheTrace) {
  start_registered();
  api_->connect();
  ASSERT_TRUE(wait_until([&] { return api_->is_connected(); }));
  EXPECT_NE(trace().find("|Api::connect\n"), std::string::npos);

  // With no background task left the connection closes at once.
  ASSERT_TRUE(wait_until([&] { return !tasks_->has_tasks(); }));
  NotificationWaiter closed("com.kestrun.did.close.connection");
  api_->disconnect();
  ASSERT_TRUE(closed.wait());
  EXPECT_FALSE(api_->is_connected());
  EXPECT_NE(trace().find("|Api::disconnect\n"), std::string::npos);
}

// A blocking background sync answers the value its completion receives: -2 while the connection
// is up; on the core thread, where its completion could never run, -1 at once.
TEST_F(ConnectionTest, BlockingBackgroundSyncAnswersAndNeverWaitsForItself) {
  start_registered();
  api_->connect();
  ASSERT_TRUE(wait_until([&] { return api_->is_connected(); }));
  EXPECT_EQ(api_->background_sync_blocking(), -2);
  EXPECT_EQ(on_core([&] { return api_->background_sync_blocking(); }), -1);
}

TEST_F(ConnectionTest, TheConnectionTypeReachesTheOutgoingQueue) {
  start();
  EXPECT_EQ(api_->get_current_connection_type(), libkestrun::INTERNET_CONNECTION_WIFI);
  api_->handle_internet_connection_changed(libkestrun::INTERNET_CONNECTION_CELLULAR);
  on_core([] {});
  EXPECT_EQ(api_->get_current_connection_type(), libkestrun::INTERNET_CONNECTION_CELLULAR);
}

// Opening the application stores the time zone and the locale (the server hears of both) and,
// the application being focused now, brings back the items deferred to a desktop.
TEST_F(ConnectionTest, OpeningTheAppStoresTimeZoneAndLocaleAndBringsBackDesktopDeferrals) {
  start_registered();
  api_->connect();
  ASSERT_TRUE(wait_until([&] { return api_->is_connected(); }));
  store_rows({deferred("to-desktop", libkestrun::SnoozeType::Desktop),
              deferred("to-mobile", libkestrun::SnoozeType::Mobile)});

  api_->app_opened("Europe/Oslo", "de");
  auto sent_preferences = [&] {
    Json::object preferences;
    for (const Json& message : traced("Sending message")) {
      if (message["method"] != Json("PREFERENCE_UPDATE")) continue;
      for (const auto& [key, value] : message["params"]["preferences"].object_items())
        preferences[key] = value;
    }
    return preferences;
  };
  ASSERT_TRUE(wait_until([&] {
    Json::object preferences = sent_preferences();
    return preferences["locale"] == Json("de") && preferences["tzn"] == Json("Europe/Oslo");
  })) << Json(sent_preferences()).dump();
  ASSERT_TRUE(wait_until([&] { return item_state("to-desktop") == ItemState::Inbox; }));
  EXPECT_EQ(item_state("to-mobile"), ItemState::Later);
}

// Closing the application puts every deferred item into the section of the deferral list that
// its deferral gives today, and purges the stale items only when it may.
TEST_F(ConnectionTest, ClosingTheAppReclassifiesDeferralsAndPurgesOnlyWhenAllowed) {
  start();
  Item past = deferred("past-reminder", libkestrun::SnoozeType::None);
  past.set_DEFERRALTYPE(libkestrun::DeferralType::UntilTime);
  past.set_REMINDAT(1000);
  past.set_DEFERRALBUCKET(libkestrun::DeferralBucket::Tomorrow);
  Item mobile = deferred("to-mobile", libkestrun::SnoozeType::Mobile);
  mobile.set_DEFERRALBUCKET(libkestrun::DeferralBucket::NoReminder);
  Item search_only = conversation("search-only", ItemState::Archive, 100);
  search_only.set_MASTERREV(100);
  store_rows({past, mobile, search_only});

  api_->app_closed(false);
  drain();
  EXPECT_EQ(bucket("past-reminder"), libkestrun::DeferralBucket::NoReminder);
  EXPECT_EQ(bucket("to-mobile"), libkestrun::DeferralBucket::Mobile);
  EXPECT_TRUE(exists("search-only")) << "nothing is purged";

  api_->app_closed(true);
  drain();
  EXPECT_FALSE(exists("search-only"));
}

// The server closes the connection on a frame over its limit while the client is still writing
// it: the facade's set-up leaves SIGPIPE ignored, so the failed write ends the connection and not
// the process.
TEST_F(ConnectionTest, AServerClosingMidWriteLeavesTheProcessAlive) {
  server_.reset();
  sync_server::ServerOptions options;
  options.state_directory = dir_.file("server");
  options.hmac_key = sync_server_test::test_key();
  options.max_frame_bytes = 64u << 10;
  server_ = std::make_unique<sync_server::SyncServer>(options);
  signal(SIGPIPE, SIG_DFL);
  start_registered();
  api_->connect();
  ASSERT_TRUE(wait_until([&] { return api_->is_connected(); }));

  struct sigaction action {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_IGN);

  NotificationWaiter closed("com.kestrun.did.close.connection");
  const std::string token(1u << 20, 'x');
  for (int i = 0; i < 4; ++i) api_->update_device_token(token);
  EXPECT_TRUE(closed.wait());
}

}  // namespace
}  // namespace kestrun_test
