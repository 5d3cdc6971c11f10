// The fixture of the Accounts pane's tests: the panes' fixture (the real bridge and core with the
// Gmail sample account synced from the local sync server, the real event logger) with scripted
// alert answers, the bundle's pictures, the pane in a headless window, and a stand-in for the shell above the preferences
// that notes what the pane asks of it in one journal with the events logged, in order.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analytics/event_logger.h"
#include "app/preferences/accounts_pane_shell.h"
#include "app/preferences/accounts_preferences.h"
#include "pane_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace kestrun_test {

// The shell as the pane sees it: a gate that answers as told, a user name, and a journal.
class RecordingShell : public kestrun::AccountsPaneShell {
 public:
  bool hvAuthGateForAction(int type) override {
    journal.push_back("gate " + std::to_string(type));
    return gateAnswer;
  }
  std::optional<std::string> harnvikUserName() override { return userName; }
  void unlinkCurrentUser() override { journal.push_back("unlink"); }
  void showPickProviderView(AccountAddedBlock block) override {
    journal.push_back("picker");
    added = std::move(block);
  }
  void tearDownMainWindow() override { journal.push_back("tearDownMainWindow"); }
  void lastEmailRemoved() override { journal.push_back("lastEmailRemoved"); }

  bool gateAnswer = true;
  std::optional<std::string> userName;
  std::vector<std::string> journal;  // also "event <name>" for each event logged
  AccountAddedBlock added;
};

class AccountsPaneTest : public PaneTest {
 protected:
  AccountsPaneTest() {
    // The bridge's bundle, with the pictures of the controls.
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    kestrun::AccountsPaneShell::setShared(shell_);
    std::weak_ptr<RecordingShell> shell = shell_;
    kestrun::PVEventLogger::setObserverForTesting([shell](const std::string& name, const jsonette::Json::object&) {
      if (auto recording = shell.lock()) recording->journal.push_back("event " + name);
    });
  }
  ~AccountsPaneTest() override {
    kestrun::PVEventLogger::setObserverForTesting(nullptr);
    kestrun::AccountsPaneShell::setShared(nullptr);
  }
  void TearDown() override {
    if (pane_) pane_->tearDown();
    window_->setContentView(nullptr);
    pane_.reset();
  }

  // The pane, new, in the window.
  kestrun::AccountsPreferencesViewController& open() {
    if (pane_) pane_->tearDown();
    pane_ = kestrun::PreferencePaneViewController::make<kestrun::AccountsPreferencesViewController>();
    window_->setContentView(pane_->view());
    window_->layoutIfNeeded();
    return *pane_;
  }
  kestrun::EmailAccountsView& accounts() { return *pane_->emailAccountsView(); }

  // The view of a table's row, made when need be.
  template <class View>
  static std::shared_ptr<View> rowOf(kui::TableView& table, int64_t row) {
    return std::dynamic_pointer_cast<View>(table.viewAtRow(row, true));
  }
  // Clicks a control as the user does.
  static void press(const std::shared_ptr<kui::View>& control) {
    auto button = std::dynamic_pointer_cast<kui::Control>(control);
    ASSERT_TRUE(button);
    button->performClick();
  }

  // Adds a sample account through the core as the welcome window does; its id. Waits for the
  // user's state the server pushes after its answer, and for the pane's refresh on it, so that a
  // test goes on from a pane that shows the account and expects no more refreshes.
  std::string addSampleAccount(const std::string& sampleID) {
    const sync_server::SampleAccount& account = sync_server_test::sample_account(sampleID);
    auto states = std::make_shared<std::atomic<int>>(0);
    kestrun::LibKestrun::listenToUpdatedFromStateDoc([states](const std::string&, const std::string&) { ++*states; },
                                                    states.get());
    auto added = std::make_shared<Handoff<std::string>>();
    // iCloud signs in by password, the others by OAuth.
    BridgeProbe::core().add_email_account(
        account.address, account.type == 2 ? account.password : account.access_code, static_cast<libkestrun::EmailAccountType>(account.type), "en",
        [added](std::string id) { added->set(id); },
        [added](libkestrun::AccountActionErrorType) { added->set(""); });
    const std::string id = added->wait().value_or("");
    EXPECT_FALSE(id.empty()) << sampleID;
    EXPECT_TRUE(drain_until([&] { return *states > 0; })) << "no user state followed the account's addition";
    kestrun::LibKestrun::stopListeningForIdentifier(states.get());
    loop_->drain();
    return id;
  }
  // The id of the account with the address.
  static std::string idOf(const std::string& address) { return kestrun::Api::accountIDForEmailAddress(address); }
  static std::string sampleAddress() { return sample().address; }

  // Offline as the network monitor reports it; the core starts its connection over.
  void goOffline() {
    services_->setNetworkReachable(false);
    ASSERT_TRUE(drain_until([] { return kestrun::Api::getCurrentConnectionType() == 0; }));
  }
  // Online again, with the core's connection to the server back.
  void goOnline() {
    services_->setNetworkReachable(true);
    ASSERT_TRUE(drain_until(
        [] { return kestrun::Api::getCurrentConnectionType() != 0 && kestrun::Api::isConnected(); }));
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  // The alerts shown, as "title | message".
  std::vector<std::string> alerts() const {
    std::vector<std::string> shown;
    for (const kui::Presentation& p : answers_.presentations()) shown.push_back(p.messageText + " | " + p.informativeText);
    return shown;
  }
  void answer(const std::string& button) { answers_.queue(kui::ScriptedAnswer::pressButtonTitled(button)); }

  // The extra data of each event of that type, in order.
  std::vector<jsonette::Json> eventsOf(const std::string& type) {
    std::vector<jsonette::Json> found;
    for (const jsonette::Json& event : events_.events()) {
      if (event["event_type"] == jsonette::Json(type)) found.push_back(event["extra_data"]);
    }
    return found;
  }

  kui::testing::ScriptedAnswers answers_;
  std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();
  std::shared_ptr<kui::Window> window_ = std::make_shared<kui::Window>(kui::Size{448, 2000});
  std::shared_ptr<kestrun::AccountsPreferencesViewController> pane_;
};

}  // namespace kestrun_test
