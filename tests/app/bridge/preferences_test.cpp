// The user's preferences through the bridge: every setter reaches the value its getter reads,
// times of day keep their hour and minute, values beyond 32 bits are held, not wrapped, and the
// values the core derives (auto-swipe before linking, the weekend's end, signatures, snooze names).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "seeded_accounts_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::TimeOfDay;

class PreferencesTest : public SeededAccountsTest {
 protected:
  PreferencesTest() {
    installCoreWithAccounts(
        {accountRecord("A", "me@home.example", 1), accountRecord("B", "me@work.example", 2)});
  }
};

TEST_F(PreferencesTest, TimesOfDayKeepTheirHourAndMinuteApart) {
  const struct {
    const char* name;
    TimeOfDay (*get)();
    void (*set)(TimeOfDay);
    TimeOfDay value;
  } times[] = {
      {"weekday start", &Api::getWeekdayStartTimeComponents, &Api::setWeekdayStartTimeComponents, {9, 30}},
      {"weekend start", &Api::getWeekendStartTimeComponents, &Api::setWeekendStartTimeComponents, {10, 15}},
      {"workday end", &Api::getWorkdayEndTimeComponents, &Api::setWorkdayEndTimeComponents, {18, 45}},
  };
  for (const auto& t : times) t.set(t.value);
  for (const auto& t : times) EXPECT_EQ(t.get(), t.value) << t.name;

  Api::setWeekdayStartTimeComponents({0, 0});
  EXPECT_EQ(Api::getWeekdayStartTimeComponents(), (TimeOfDay{0, 0}));
  EXPECT_EQ(Api::getWorkdayEndTimeComponents(), (TimeOfDay{18, 45}));
}

TEST_F(PreferencesTest, EachSetterReachesItsGetter) {
  const struct {
    const char* name;
    bool (*get)();
    void (*set)(bool);
  } flags[] = {
      {"account signatures", &Api::hasAccountSpecificSignatures, &Api::setHasAccountSpecificSignatures},
      {"push", &Api::pushEnabled, &Api::setPushEnabled},
      {"push for new", &Api::pushEnabledForNewMessages, &Api::setPushEnabledForNewMessages},
      {"push for snoozed", &Api::pushEnabledForSnoozedMessages, &Api::setPushEnabledForSnoozedMessages},
      {"state change reads", &Api::stateChangeWillReadItem, &Api::setStateChangeWillReadItem},
      {"move unstars", &Api::moveActionWillUnstarItem, &Api::setMoveActionWillUnstarItem},
      {"zero banner", &Api::showHelpMeGetToZeroBanner, &Api::setShowHelpMeGetToZeroBanner},
      {"drawer swipe", &Api::allowSwipeToShowDrawer, &Api::setAllowSwipeToShowDrawer},
      {"tutorial", &Api::userHasSeenTutorial, &Api::setUserHasSeenTutorial},
      {"large badge", &Api::userHasSeenLargeBadgePrompt, &Api::setUserHasSeenLargeBadgePrompt},
      {"batch swipe", &Api::userHasConfirmedBatchSwipe, &Api::setUserHasConfirmedBatchSwipe},
      {"zero share", &Api::userHasSeenZeroInboxSharePrompt, &Api::setUserHasSeenZeroInboxSharePrompt},
  };
  // One flag on at a time: two calls that write or read each other's preference are caught.
  for (const auto& on : flags) {
    for (const auto& f : flags) f.set(false);
    on.set(true);
    for (const auto& f : flags) EXPECT_EQ(f.get(), &f == &on) << f.name << " with " << on.name << " on";
  }

  const int64_t kHuge = int64_t{1} << 32;
  const struct {
    const char* name;
    int64_t (*get)();
    void (*set)(int64_t);
    int64_t value;
    int64_t read;
  } numbers[] = {
      {"later today", &Api::getHoursForLaterTodaySnooze, &Api::setHoursForLaterTodaySnooze, 5, 5},
      {"someday", &Api::getMonthsForSomedaySnooze, &Api::setMonthsForSomedaySnooze, 4, 4},
      {"work week start", &Api::getWorkWeekStartDay, &Api::setWorkWeekStartDay, 2, 2},
      {"weekend start", &Api::getWeekendStartDay, &Api::setWeekendStartDay, 5, 5},
      // Beyond 32 bits: held at the end, not wrapped to 1 or to -1.
      {"huge hours", &Api::getHoursForLaterTodaySnooze, &Api::setHoursForLaterTodaySnooze, kHuge + 1,
       std::numeric_limits<int32_t>::max()},
      {"huge months", &Api::getMonthsForSomedaySnooze, &Api::setMonthsForSomedaySnooze, -kHuge - 1,
       std::numeric_limits<int32_t>::min()},
  };
  for (const auto& n : numbers) {
    n.set(n.value);
    EXPECT_EQ(n.get(), n.read) << n.name;
  }
  Api::setBadgeType(2);
  Api::setDefaultBrowser(3);
  EXPECT_EQ(Api::getBadgeType(), 2);
  EXPECT_EQ(Api::getDefaultBrowser(), 3);
}

TEST_F(PreferencesTest, DaysOfTheWeekAreCheckedAndTheWeekendsEndDerived) {
  const struct {
    int64_t workWeekStart;
    int64_t weekendStart;
    bool valid;
  } pairs[] = {{1, 6, true}, {0, 6, true}, {3, 3, false}, {0, 0, false}, {6, 0, true}};
  for (const auto& p : pairs) {
    EXPECT_EQ(Api::isValidWorkWeekStart(p.workWeekStart, p.weekendStart), p.valid)
        << p.workWeekStart << " " << p.weekendStart;
  }
  // Days beyond 32 bits do not wrap onto a valid day: 2^32 + 3 is not day 3.
  EXPECT_TRUE(Api::isValidWorkWeekStart((int64_t{1} << 32) + 3, 3));

  Api::setWorkWeekStartDay(1);
  Api::setWeekendStartDay(6);
  EXPECT_EQ(Api::getWeekendEndDay(), 0);
  Api::setWorkWeekStartDay(0);
  EXPECT_EQ(Api::getWeekendEndDay(), 6);
}

// The device is not linked to a Harnvik account here.
TEST_F(PreferencesTest, AutoSwipeIsOffBeforeLinkingWhateverIsStored) {
  Api::setAutoSwipeEnabled(true);
  EXPECT_FALSE(Api::userIsHarnvikLinked());
  EXPECT_FALSE(Api::autoSwipeEnabled());
}

class SignedInUser : public kestrun::HarnvikUser {
 public:
  std::string userId() const override { return "harnvik-cleo"; }
  std::string token() const override { return "token-cleo"; }
  std::string tokenSecret() const override { return "secret-cleo"; }
};

// Linking is what makes the stored value count.
TEST_F(BridgeServerTest, AutoSwipeFollowsTheStoredValueOnceLinked) {
  set_up();
  Api::setAutoSwipeEnabled(true);
  EXPECT_FALSE(Api::autoSwipeEnabled());
  Handoff<std::string> registered;
  kestrun::LibKestrun::registerDeviceWithUser(
      SignedInUser(), [&](const std::string& id) { registered.set(id); },
      [&](kestrun::KSUserActionErrorType error) { registered.set("failed " + std::to_string(int(error))); });
  ASSERT_EQ(registered.wait(), std::optional<std::string>("harnvik-cleo"));
  EXPECT_TRUE(Api::autoSwipeEnabled());
  Api::setAutoSwipeEnabled(false);
  EXPECT_FALSE(Api::autoSwipeEnabled());
}

TEST_F(PreferencesTest, AnEmptyAccountIdReadsTheCommonSignature) {
  Api::setEmailSignature("<b>All of us</b>", "");
  Api::setEmailSignature("<i>Home</i>", "A");
  EXPECT_EQ(Api::getEmailSignatureForAccount(""), "<b>All of us</b>");
  // Without account signatures every account has the common one.
  Api::setHasAccountSpecificSignatures(false);
  EXPECT_EQ(Api::getEmailSignatureForAccount("A"), "<b>All of us</b>");
  Api::setHasAccountSpecificSignatures(true);
  EXPECT_EQ(Api::getEmailSignatureForAccount("A"), "<i>Home</i>");
  EXPECT_EQ(Api::getEmailSignatureForAccount("B"), "<b>All of us</b>");
  EXPECT_EQ(Api::getEmailSignatureForAccount(""), "<b>All of us</b>");
  EXPECT_EQ(Api::getEmailSignaturePreviewForAccount("A"), "Home");
  const std::string inserted = Api::getEmailSignatureToInsertInEmailForAccount("A");
  EXPECT_NE(inserted.find("kestrun_signature"), std::string::npos) << inserted;
  EXPECT_NE(inserted.find("<i>Home</i>"), std::string::npos) << inserted;
  EXPECT_NE(Api::getDefaultEmailSignature().find("Sent from"), std::string::npos);
}

TEST_F(PreferencesTest, SnoozeTypesHaveTheirNames) {
  const struct {
    int32_t type;
    const char* name;
  } names[] = {{2, "Later Today"}, {4, "Tomorrow"}, {6, "Next Week"}, {7, "In a Month"}, {8, "Someday"},
               {11, "Desktop"},    {12, "Mobile"},  {1, "None"},      {0, "None"},       {42, "None"}};
  for (const auto& n : names) EXPECT_EQ(Api::nameForSnoozeType(n.type), n.name) << n.type;
}

}  // namespace
}  // namespace kestrun_test
