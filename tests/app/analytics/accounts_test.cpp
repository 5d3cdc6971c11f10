// The events of accounts, lists, settings and written messages, and the values the views compute
// for them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analytics_fixture.h"
#include "app/analytics/event_values.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::PVEventLogger;
using kestrun::PVViewStack;
namespace vocabulary = kestrun::vocabulary;

using AccountsTest = LoggerTest;

// The first account, as the welcome window reports it: the inbox state, then the account, then
// the link, which the inbox state has already taken out of onboarding.
TEST_F(AccountsTest, TheFirstAccountEndsOnboardingBeforeItsLinkIsReported) {
  PVEventLogger::stateChanged(vocabulary::kStateInbox);
  PVEventLogger::createdAccount();
  PVEventLogger::linkedEmailOfType(1, 0);
  // Compares the full list, so a missing, extra or reordered event fails here.
  EXPECT_EQ(events_.eventTypes(),
            (std::vector<std::string>{"state_change", "user_created_account", "user_linked_email"}));
  const std::vector<Json> all = events_.events();
  // Only this key is compared; true here and false in the third record together show that the flag
  // changes between the first call and the third.
  EXPECT_EQ(all[0]["extra_data"]["is_onboarding"], Json(true));
  // Expects an empty object, so a field added to this event breaks the test.
  EXPECT_EQ(all[1]["extra_data"], Json(Json::object{}));
  // Type code 1 is reported as "gmail" and the second argument as num_existing.
  EXPECT_EQ(all[2]["extra_data"],
            Json(Json::object{{"is_onboarding", false}, {"num_existing", 0}, {"type", "gmail"}}));

  // A type code of 3 is still logged, with "unknown" as its type.
  PVEventLogger::linkedEmailOfType(3, 2);
  EXPECT_EQ(events_.lastData()["type"], Json("unknown"));
}

TEST_F(AccountsTest, OnlyTheBuiltInListsKeepTheirNames) {
  PVViewStack::resetRoot(vocabulary::kViewSettings);
  // With a second view on top of the root, the expected "settings" shows that the event reports
  // the root and not the view pushed last.
  PVViewStack::push(vocabulary::kViewEditLists);
  // The match is exact: a change of case or a trailing space turns "To Buy" into "custom", so
  // names that users make up stay out of the record.
  struct Case {
    const char* name;
    const char* reported;
  } cases[] = {{"To Buy", "To Buy"}, {"To Read", "To Read"}, {"To Watch", "To Watch"},
               {"to buy", "custom"}, {"To Buy ", "custom"},  {"Holidays", "custom"}};
  for (const Case& c : cases) {
    PVEventLogger::deletedList(c.name, 4);
    // The whole object is compared, so the original name cannot slip in under another key; the
    // streamed name tells which row failed.
    EXPECT_EQ(events_.lastData(),
              Json(Json::object{{"name", c.reported}, {"count", 4}, {"view", "settings"}}))
        << c.name;
  }
}

TEST_F(AccountsTest, SettingsKeepTheTypeTheirPaneGives) {
  // The type follows the value and not the setting's name: the weekend start appears once as the
  // number 6 and once as the string "9:30". The text column includes the quotes, which tell a
  // string from a number in the record. Times carry no zero padding, so 8 and 0 give "8:0".
  struct Case {
    const char* name;
    Json value;
    const char* text;  // the value as it stands in the record
  } cases[] = {
      {vocabulary::kSettingBadgeCount, vocabulary::kBadgeOne, "\"1\""},
      {vocabulary::kSettingSnoozeWeekendStart, 6, "6"},
      {vocabulary::kSettingSnoozeWeekendStart, kestrun::snoozeTimeSettingValue(9, 30), "\"9:30\""},
      {vocabulary::kSettingSnoozeDayStart, kestrun::snoozeTimeSettingValue(8, 0), "\"8:0\""},
      {vocabulary::kSettingNotificationsNew, false, "false"},
  };
  for (const Case& c : cases) {
    PVEventLogger::changedSetting(c.name, c.value);
    EXPECT_EQ(events_.lastType(), "user_changed_setting");
    // Compares the event as JSON values; the search further down checks the written text of the
    // same event.
    EXPECT_EQ(events_.lastData(), Json(Json::object{{"name", c.name}, {"value", c.value}}));
    // The record has to be written before its line is read. ASSERT leaves the test on failure, so
    // back() is not reached when the line may not be there.
    ASSERT_TRUE(events_.waitUntilWritten());
    const std::string line = events_.lines().back();
    // Searches for the key together with the value, since a bare 6 could occur elsewhere in the
    // line.
    EXPECT_NE(line.find(std::string("\"value\":") + c.text), std::string::npos) << line;
  }
}

TEST(ComposeValuesTest, NoteToSelfIsOneOwnAddressAlone) {
  // Two own addresses, so that the table can cover a message to both, which does not count as a
  // note to self.
  const std::vector<std::string> own = {"ada@example.com", "ada.work@example.org"};
  // A note to self needs exactly one recipient in all, an own address in the to field. The second
  // row differs from the own address in letter case and still counts; repeating the own address in
  // bcc does not, and neither does a message without recipients.
  struct Case {
    std::vector<std::string> to, cc, bcc;
    bool expected;
  } cases[] = {
      {{"ada@example.com"}, {}, {}, true},
      {{"Ada.Work@Example.org"}, {}, {}, true},
      {{"ada@example.com"}, {"bob@example.com"}, {}, false},
      {{"ada@example.com"}, {}, {"ada@example.com"}, false},
      {{"ada@example.com", "ada.work@example.org"}, {}, {}, false},
      {{"bob@example.com"}, {}, {}, false},
      {{}, {}, {}, false},
  };
  for (const Case& c : cases) {
    // Guards the row without recipients, where to[0] would be out of range.
    EXPECT_EQ(kestrun::isNoteToSelf(c.to, c.cc, c.bcc, own), c.expected)
        << (c.to.empty() ? "" : c.to[0]) << " +" << c.cc.size() << " cc";
  }
}

TEST(ComposeValuesTest, SendAndDeferralTypes) {
  // Codes 1, 2 and 4 have names of their own; 0, 3 and 5 expect "new_message".
  const std::pair<int, const char*> sends[] = {{1, "reply"},       {2, "forward"},     {4, "reply_all"},
                                               {0, "new_message"}, {3, "new_message"}, {5, "new_message"}};
  for (const auto& [type, name] : sends) EXPECT_EQ(kestrun::sendTypeFromEmailSendType(type), name) << type;

  // An empty optional means that the code yields no deferral type, as for 1, 9 and 13; it is not
  // the same as an empty string.
  const std::pair<int, std::optional<std::string>> snoozes[] = {
      {1, std::nullopt},   {2, "later_today"}, {3, "after_work"}, {4, "tomorrow"},
      {5, "this_weekend"}, {6, "next_week"},   {7, "next_month"}, {8, "someday"},
      {9, std::nullopt},   {11, "desktop"},    {12, "mobile"},    {13, std::nullopt}};
  for (const auto& [type, name] : snoozes) EXPECT_EQ(kestrun::deferralTypeFromSnoozeType(type), name) << type;
}

TEST_F(AccountsTest, TheOtherEventsCarryTheirData) {
  PVViewStack::resetRoot(vocabulary::kViewInbox);
  // Two different views let the expected data tell them apart: linkedHarnvik reports the top one,
  // "new_message", while createdListWithStatus and changedFromAddress report the root, "inbox".
  PVViewStack::push(vocabulary::kViewNewMessage);
  // Each row pairs a call with the event type and the data it is expected to log; wrapping the
  // calls in lambdas lets methods with different parameters share one table.
  expectEachLogs(events_,
                 {
                     {[] { PVEventLogger::unlinkedEmailOfType(4, 1, true); }, "user_unlinked_email",
                      Json::object{{"type", "outlook"}, {"num_existing", 1}, {"from_everywhere", true}}},
                     {[] { PVEventLogger::linkedHarnvik(); }, "user_linked_harnvik",
                      Json::object{{"view", "new_message"}}},
                     {[] { PVEventLogger::unlinkedHarnvikWithReason(vocabulary::kUnlinkRole); },
                      "user_unlinked_harnvik", Json::object{{"reason", "role"}}},
                     {[] { PVEventLogger::createdAlias(); }, "user_created_alias", Json::object{}},
                     {[] { PVEventLogger::deletedAlias(); }, "user_deleted_alias", Json::object{}},
                     {[] { PVEventLogger::createdListWithStatus(0); }, "user_created_list",
                      Json::object{{"view", "inbox"}, {"status", 0}}},
                     {[] { PVEventLogger::renamedList(); }, "user_renamed_list", Json::object{}},
                     {[] { PVEventLogger::editedSignatureToLength(42); }, "user_edited_signature",
                      Json::object{{"length", 42}}},
                     {[] {
                        // The counts 2, 1 and 0 differ and the first four flags alternate, so
                        // exchanging neighbours among them changes the record and fails the row.
                        PVEventLogger::sentMessageWithType("reply_all", 2, 1, 0, 120, true, false, true,
                                                           false, false);
                      },
                      "user_sent_message",
                      Json::object{{"type", "reply_all"},
                                   {"num_to", 2},
                                   {"num_cc", 1},
                                   {"num_bcc", 0},
                                   {"length", 120},
                                   {"attached_photo", true},
                                   {"attached_harnvik", false},
                                   {"from_alias", true},
                                   {"from_default", false},
                                   {"note_to_self", false}}},
                     {[] { PVEventLogger::changedFromAddress(); }, "user_changed_from_address",
                      Json::object{{"view", "inbox"}}},
                     {[] { PVEventLogger::addedRecipientVia("contacts"); }, "user_added_recipient",
                      Json::object{{"source", "contacts"}}},
                     {[] { PVEventLogger::dismissedCompose(); }, "user_dismissed_compose", Json::object{}},
                     {[] { PVEventLogger::viewedExternalHelpPage(3, "help"); }, "user_viewed_external",
                      Json::object{{"value", 3}, {"source", "help"}}},
                 });
}

}  // namespace
}  // namespace kestrun_test
