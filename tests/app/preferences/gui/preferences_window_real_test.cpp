// The preferences window in a real window, over the real core and bridge with the sample mailbox
// synced from the local sync server: the main window's command opens it on Accounts and it draws
// (compared with the expected picture); clicks sent through the X server choose "Snoozes", give
// the day's start 9 o'clock (stored at the server once another pane is chosen) and switch off
// notifications for new messages (stored at once); a signature typed into the Accounts pane's page
// through the X server is stored at the server once another pane is chosen, and what the page holds
// when the window closes is stored, its last letters too.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/preferences/accounts_preferences.h"
#include "app/preferences/advanced_preferences.h"
#include "app/preferences/edit_signature_cell_view.h"
#include "app/preferences/snoozes_preferences.h"
#include "tests/app/preferences/gui/preferences_real_fixture.h"

namespace kestrun {
namespace {

using kui::testing::waitFor;

class PreferencesWindowRealTest : public PreferencesRealTest {
 protected:
  PreferencesWindowRealTest() : PreferencesRealTest("com.kestrun.preferences-gui-test") {}

  // The preference values the server was sent, merged in order.
  jsonette::Json::object sentPreferences() const {
    jsonette::Json::object merged;
    for (const std::string& text : server_->received("PREFERENCE_UPDATE")) {
      std::string error;
      const jsonette::Json update = jsonette::Json::parse(text, error);
      for (const auto& [key, value] : update["preferences"].object_items()) merged[key] = value;
    }
    return merged;
  }
  bool serverHas(const std::string& key, const jsonette::Json& value) const {
    jsonette::Json::object sent = sentPreferences();
    return sent.count(key) && sent[key] == value;
  }

  // A script's result in the signature page's world, once it comes; null on an error.
  static jsonette::Json evaluate(EditSignatureCellView& cell, const std::string& script) {
    auto answer = std::make_shared<std::optional<jsonette::Json>>();
    cell.webView()->webView().evaluate(script, "kestrun", [answer](const kui::WebResult& result) {
      *answer = result.ok() ? result.value : jsonette::Json();
    });
    EXPECT_TRUE(waitFor([&] { return answer->has_value(); })) << script;
    return answer->value_or(jsonette::Json());
  }
};

TEST_F(PreferencesWindowRealTest, OpensDrawsAndItsControlsReachTheServer) {
  // Opened by the main window's command, on Accounts.
  ASSERT_NO_FATAL_FAILURE(openPreferences());
  // The Accounts pane's signature page has loaded, so that the picture shows it.
  auto accounts = currentPane<AccountsPreferencesViewController>();
  ASSERT_TRUE(accounts && accounts->signatureView()->cellView());
  ASSERT_TRUE(waitFor([&] { return accounts->signatureView()->cellView()->hasLoaded(); }));
  kui::testing::RealInput input(*window_);
  ASSERT_TRUE(input.moveTo({630, 710}));
  ASSERT_NO_FATAL_FAILURE(expectPicture(*window_, "preferences-window"));

  // "Snoozes" in the sidebar.
  ASSERT_TRUE(input.click(sidebarRow(3)));
  ASSERT_TRUE(waitFor([&] { return currentPane<SnoozesPreferencesViewController>() != nullptr; }));
  auto snoozes = currentPane<SnoozesPreferencesViewController>();
  snapshot(*window_, "preferences-snoozes");

  // The hour of the day's start: a click, "9", then another pane.
  const std::shared_ptr<KTPreferencesDatePicker> hour =
      snoozes->snoozesView()->dayStartDatePicker()->hourPicker();
  ASSERT_TRUE(input.click(middle(*hour)));
  ASSERT_TRUE(waitFor([&] { return hour->cell().isSelected(); }));
  ASSERT_TRUE(input.key("9"));
  ASSERT_TRUE(waitFor([&] { return hour->cell().stringValue() == "09"; }));
  ASSERT_TRUE(input.click(sidebarRow(4)));
  ASSERT_TRUE(
      waitFor([&] { return serverHas("weekday_start_hour", 9) && serverHas("weekday_start_minute", 0); }));
  EXPECT_EQ(Api::getWeekdayStartTimeComponents(), (TimeOfDay{9, 0}));

  // The Advanced pane: a click on "For new messages".
  auto advanced = currentPane<AdvancedPreferencesViewController>();
  ASSERT_TRUE(advanced);
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  const std::shared_ptr<KTCheckboxButton> box = advanced->notificationsView()->newMessagesCheckbox();
  ASSERT_TRUE(input.click(middle(*box)));
  ASSERT_TRUE(waitFor([&] { return serverHas("notif_type", 1); }));
  EXPECT_FALSE(Api::pushEnabledForNewMessages());
  snapshot(*window_, "preferences-advanced");
}

TEST_F(PreferencesWindowRealTest, ATypedSignatureReachesTheServerOnceAnotherPaneIsChosen) {
  ASSERT_NO_FATAL_FAILURE(openPreferences());
  auto accounts = currentPane<AccountsPreferencesViewController>();
  ASSERT_TRUE(accounts && accounts->signatureView()->cellView());
  const std::shared_ptr<EditSignatureCellView> cell = accounts->signatureView()->cellView();
  ASSERT_TRUE(waitFor([&] { return cell->hasLoaded(); }));
  const std::string stored = Api::getEmailSignatureForAccount("");

  // A click into the content gives the page the keyboard: the engine's view becomes first
  // responder, and once a frame has shown that, the content has the focus.
  const jsonette::Json box =
      evaluate(*cell, "(function () { var r = document.getElementById('content').getBoundingClientRect(); "
                      "return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  ASSERT_TRUE(box.is_array() && box.array_items().size() == 2) << box.dump();
  const kui::Point inPage{box[0].number_value(), box[1].number_value()};
  kui::testing::RealInput input(*window_);
  ASSERT_TRUE(input.click(cell->webView()->convertPointToView(inPage, nullptr)));
  ASSERT_TRUE(waitFor([&] { return window_->firstResponder() == &cell->webView()->webView(); }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  ASSERT_TRUE(waitFor([&] {
    return evaluate(*cell, "document.hasFocus() && document.activeElement.id") == jsonette::Json("content");
  }));
  // The caret at the end of what is there.
  ASSERT_EQ(evaluate(*cell, "var r = document.createRange(); r.selectNodeContents(document.getElementById('content'));"
                            "r.collapse(false); window.getSelection().removeAllRanges();"
                            "window.getSelection().addRange(r); true"),
            jsonette::Json(true));
  for (const char* key : {"space", "shift+a", "n", "n"}) ASSERT_TRUE(input.key(key));
  const bool typed = waitFor([&] { return cell->text().ends_with("Ann"); });
  snapshot(*window_, "preferences-signature-typed");
  ASSERT_TRUE(typed) << cell->text();
  const std::string signature = cell->text();
  EXPECT_NE(signature, stored);

  // "Snoozes" in the sidebar: the pane commits what the page holds.
  ASSERT_TRUE(input.click(sidebarRow(3)));
  ASSERT_TRUE(waitFor([&] { return currentPane<SnoozesPreferencesViewController>() != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return serverHas("global_email_signature", signature); }))
      << jsonette::Json(sentPreferences()).dump();
  EXPECT_EQ(Api::getEmailSignatureForAccount(""), signature);
}

TEST_F(PreferencesWindowRealTest, ClosingRightAfterTypingStoresWhatThePageHolds) {
  ASSERT_NO_FATAL_FAILURE(openPreferences());
  auto accounts = currentPane<AccountsPreferencesViewController>();
  ASSERT_TRUE(accounts && accounts->signatureView()->cellView());
  const std::shared_ptr<EditSignatureCellView> cell = accounts->signatureView()->cellView();
  ASSERT_TRUE(waitFor([&] { return cell->hasLoaded(); }));
  // Letters the page holds but has not reported yet, as the last ones typed before a close are:
  // put in by a script, they raise no event that would report them.
  ASSERT_EQ(evaluate(*cell, "document.getElementById('content').append('Maya'); getText()")
                .string_value()
                .ends_with("Maya"),
            true);
  ASSERT_FALSE(cell->text().ends_with("Maya"));

  window_->close();
  EXPECT_TRUE(waitFor([&] { return Api::getEmailSignatureForAccount("").ends_with("Maya"); }))
      << Api::getEmailSignatureForAccount("");
}

}  // namespace
}  // namespace kestrun
