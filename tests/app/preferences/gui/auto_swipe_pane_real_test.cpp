// The Auto-Swipe pane in a real window, over the real core and bridge with the sample mailbox synced
// from the local sync server and the device linked to a maker account whose rules another device
// made at the server: chosen in the sidebar through the X server, it draws its check box and four
// rules, one for each destination (compared with the expected picture), and a click on a rule's
// cross turns the rule off at the server and takes its row away.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/preferences/auto_swipe_preferences.h"
#include "app/preferences/rules_table_cell_view.h"
#include "tests/app/preferences/linked_user.h"
#include "tests/app/preferences/gui/preferences_real_fixture.h"
#include "tests/tools/sync_server/sync_client.h"

namespace kestrun {
namespace {

using jsonette::Json;
using kestrun_test::LinkedUser;
using kui::testing::waitFor;
using Rule = kestrun_test::AutoSwipeRule;

const Rule kRules[] = {
    {31, "ann.example@example.org", "Ann Example", 3, 12},
    {31, "bob@example.org", "", 4, 2},
    {30, "thread-77", "Quarterly numbers for the northern region, the board and everyone else in copy", 1, 1},
    {32, "carol@example.org", "Carol Jones", 5, 0},
};

class AutoSwipePaneRealTest : public PreferencesRealTest {
 protected:
  AutoSwipePaneRealTest() : PreferencesRealTest("com.kestrun.preferences-gui-test") {}

  // Links this device, has another device of the user accept the rules at the server, and fetches
  // them here as this device asks for them.
  void linkWithRules() {
    LibKestrun::linkHarnvikWithUser(
        LinkedUser{}, [](const std::string&) {}, [](KSUserActionErrorType) {});
    ASSERT_TRUE(waitFor([] { return Api::userIsHarnvikLinked(); }));
    sync_server_test::trust_authority(server_->authority_pem());
    sync_server_test::SyncClient device(server_->port());
    ASSERT_TRUE(device.wait_connected());
    const Json joined = device.request("USER_NEW_DEVICE", kestrun_test::anotherDeviceJoining());
    ASSERT_TRUE(joined["result"].is_object()) << joined.dump();
    device.authenticate(joined["result"]);
    for (const Rule& rule : kRules) {
      const Json reply = device.request("AUTO_SWIPE_DECISION", rule.decision(10, rule.count));
      ASSERT_TRUE(reply["result"].is_object()) << reply.dump();
    }
    auto fetched = std::make_shared<std::atomic<bool>>(false);
    Api::sendGetForAutoSwipesBeforeDate(Api::getDefaultAutoSwipeOldestTime(), 100,
                                        [fetched](double) { *fetched = true; });
    ASSERT_TRUE(waitFor([&] { return fetched->load(); }));
    ASSERT_TRUE(waitFor([] { return Api::autoSwipeWithID(kRules[3].id()).has_value(); }));
  }
};

TEST_F(AutoSwipePaneRealTest, DrawsTheRulesAndACrossTurnsOneOff) {
  ASSERT_NO_FATAL_FAILURE(linkWithRules());
  ASSERT_NO_FATAL_FAILURE(openPreferences());
  kui::testing::RealInput input(*window_);

  // "Auto-Swipe" in the sidebar.
  ASSERT_TRUE(input.click(sidebarRow(1)));
  std::shared_ptr<AutoSwipePreferencesViewController> pane;
  ASSERT_TRUE(waitFor([&] {
    pane = currentPane<AutoSwipePreferencesViewController>();
    return pane && pane->rulesView() && pane->rulesView()->tableView()->numberOfRows() == 6;
  }));

  ASSERT_TRUE(input.moveTo({630, 710}));
  ASSERT_NO_FATAL_FAILURE(expectPicture(*window_, "preferences-auto-swipe"));

  // The cross of the second rule.
  KTPreferencesTableView& table = *pane->rulesView()->tableView();
  auto row = std::dynamic_pointer_cast<RulesTableCellView>(table.viewAtRow(2, false));
  ASSERT_TRUE(row);
  const std::string id = row->autoSwipe()->autoSwipeID();
  ASSERT_TRUE(input.click(middle(*row->deleteButton())));
  ASSERT_TRUE(waitFor([&] {
    for (const std::string& text : server_->received("AUTO_SWIPE_DECISION")) {
      std::string error;
      if (Json::parse(text, error)["auto_swipe"]["_id"] == Json(id)) return true;
    }
    return false;
  }));
  ASSERT_TRUE(waitFor([&] { return table.numberOfRows() == 5; }));
  EXPECT_EQ(Api::autoSwipeWithID(id).value().state(), 22);
}

}  // namespace
}  // namespace kestrun
