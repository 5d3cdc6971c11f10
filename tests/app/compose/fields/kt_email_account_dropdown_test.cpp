// The sender-account menu: its items, the selection by account id with its fallback, the cycling
// of the compose window's title-bar button, and where the button sits in the From row.
#include "app/compose/fields/kt_email_account_dropdown.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "core/foundation/ks_email_account.h"
#include "ui/kit/menu.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using kestrun::EmailAccount;
using kestrun::KTEmailAccountDropdown;

EmailAccount account(const std::string& id, const std::string& address) {
  auto record = std::make_shared<KSEmailAccount>();
  record->accountID = id;
  record->emailAddress = address;
  return EmailAccount(record);
}

// Built once and shared by the tests, so it is const. The order matters: a1 is where a failed
// match falls back to, and a3 is where cycling wraps.
const std::vector<EmailAccount>& threeAccounts() {
  static const std::vector<EmailAccount> accounts{account("a1", "ann@work.example"),
                                                  account("a2", "ann@home.example"),
                                                  account("a3", "ann.alias@home.example")};
  return accounts;
}

// Nothing selected comes back as nullopt, so the tests can compare ids without first checking for
// an account.
std::optional<std::string> selectedID(const KTEmailAccountDropdown& dropdown) {
  std::optional<EmailAccount> selected = dropdown.selectedAccount();
  return selected ? std::optional<std::string>(selected->accountID()) : std::nullopt;
}

// Runs `then` when sent `action`.
class ActionTarget : public kui::Responder {
 public:
  ActionTarget(const std::string& action, std::function<void()> then) {
    handleAction(action, [then = std::move(then)](kui::Responder*) { then(); });
  }
};

const char kFallback[] = " does not exist, falling back to ";

class EmailAccountDropdownTest : public ::testing::Test {
 protected:
  EmailAccountDropdownTest() { kui::TextMeasurer::setCurrent(nullptr); }

  kui::testing::LogCapture log_;
};

TEST_F(EmailAccountDropdownTest, ItemsNameTheAccountsByAddressInOrder) {
  KTEmailAccountDropdown dropdown;
  EXPECT_EQ(dropdown.label()->stringValue(), "From:");
  EXPECT_TRUE(dropdown.isFlipped());
  dropdown.setAccounts(threeAccounts(), "a2");

  const kui::Menu& menu = *dropdown.popUpButton()->menu();
  // The items have no action of their own, and a menu that enables its items itself would disable
  // such items; with this off they stay enabled.
  EXPECT_FALSE(menu.autoenablesItems());
  ASSERT_EQ(dropdown.numberOfAccounts(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const kui::MenuItem& item = *menu.itemAtIndex(i);
    EXPECT_EQ(item.title(), threeAccounts()[i].emailAddress());
    ASSERT_TRUE(item.attributedTitle());
    EXPECT_EQ(item.attributedTitle()->text(), item.title());
    EXPECT_EQ(item.attributedTitle()->attributesAt(0).foregroundColor,
              kestrun::PellavineColor::kestrunDarkestGrayColor());
    EXPECT_TRUE(item.action().empty());
    EXPECT_TRUE(item.keyEquivalent().empty());
    EXPECT_TRUE(item.isEnabled());
    // Each item carries its whole account; the cast throws if something of another type was
    // stored.
    EXPECT_EQ(std::any_cast<EmailAccount>(item.representedObject()).accountID(), threeAccounts()[i].accountID());
  }
  EXPECT_EQ(selectedID(dropdown), "a2");
  EXPECT_TRUE(log_.records().empty());
}

TEST_F(EmailAccountDropdownTest, SelectNextWrapsFromTheLastToTheFirst) {
  KTEmailAccountDropdown dropdown;
  dropdown.setAccounts(threeAccounts(), "a2");
  dropdown.selectNext();
  EXPECT_EQ(selectedID(dropdown), "a3");
  // From a3, at index 2 of 3, the next is index 0.
  dropdown.selectNext();
  EXPECT_EQ(selectedID(dropdown), "a1");

  // A second setAccounts replaces the list. With one account, the next one is itself.
  dropdown.setAccounts({account("solo", "solo@example.com")}, "solo");
  EXPECT_EQ(dropdown.numberOfAccounts(), 1u);
  dropdown.selectNext();
  EXPECT_EQ(selectedID(dropdown), "solo");
}

// No match is no error for the user: the first account, and a line in the log.
TEST_F(EmailAccountDropdownTest, AnIdThatMatchesNoAccountSelectsTheFirstAndLogsTheFallback) {
  struct Case {
    std::optional<std::string> id;
    std::string logged;
  };
  // An id that matches nothing and a missing id both end at a1; only the log tells them apart, as
  // a missing id is written (none).
  for (const Case& c : {Case{"gone", std::string("account id gone") + kFallback},
                        Case{std::nullopt, std::string("account id (none)") + kFallback},
                        Case{"", std::string("account id ") + kFallback}}) {
    SCOPED_TRACE(c.logged);
    // A fresh capture for each case, so that the comparison below sees just that case's one error.
    kui::testing::LogCapture log;
    KTEmailAccountDropdown dropdown;
    dropdown.setAccounts(threeAccounts(), c.id);
    EXPECT_EQ(selectedID(dropdown), "a1");
    EXPECT_EQ(log.messages(kui::LogLevel::kError), std::vector<std::string>{c.logged});
  }
}

TEST_F(EmailAccountDropdownTest, OfSeveralAccountsWithTheIdTheLastIsSelected) {
  KTEmailAccountDropdown dropdown;
  // The id x is at index 0 and 2. A search that stopped at the first match would select 0; here
  // the later match wins, and the address tells the two apart.
  dropdown.setAccounts({account("x", "first@example.com"), account("y", "other@example.com"),
                        account("x", "second@example.com")},
                       "x");
  EXPECT_EQ(dropdown.popUpButton()->indexOfSelectedItem(), 2);
  EXPECT_EQ(dropdown.selectedAccount()->emailAddress(), "second@example.com");
}

// A reply whose account was removed, or a mailto link with no account: the menu is empty, not fatal.
TEST_F(EmailAccountDropdownTest, AnEmptyListLeavesAnEmptyMenuWithNothingSelected) {
  KTEmailAccountDropdown dropdown;
  // The menu starts full with a3 selected, so what follows shows that an empty list also clears
  // the earlier items and selection.
  dropdown.setAccounts(threeAccounts(), "a3");
  dropdown.setAccounts({}, "a3");
  EXPECT_EQ(dropdown.numberOfAccounts(), 0u);
  EXPECT_FALSE(dropdown.selectedAccount());
  // With no items there is no next one to wrap to; the call must leave the selection empty.
  dropdown.selectNext();
  EXPECT_FALSE(dropdown.selectedAccount());
  // Just one line from the three calls: the first setAccounts matched a3, and only the second,
  // with no account to find, logged.
  EXPECT_EQ(log_.messages(kui::LogLevel::kError), std::vector<std::string>{std::string("account id a3") + kFallback});
}

TEST_F(EmailAccountDropdownTest, TheButtonIs16HighBelowTheTopAndOnlyAsWideAsItNeeds) {
  KTEmailAccountDropdown dropdown;
  dropdown.setAccounts(threeAccounts(), "a1");
  dropdown.installConstraints();
  // 4 above the button, 16 for it and 10 below make 30, the row height used in the next line.
  EXPECT_EQ(dropdown.fittingSize().height, 4 + 16 + 10);
  dropdown.setFrame({0, 0, 500, 30});
  dropdown.layoutSubtreeIfNeeded();
  const double width = dropdown.popUpButton()->intrinsicContentSize().width;
  // Beside the 50 wide label, 500 - 50 = 450 would be free; a smaller width shows that the button
  // is not stretched to fill the row.
  EXPECT_LT(width, 450);
  EXPECT_EQ(dropdown.popUpButton()->frame(), kui::Rect(50, 4, width, 16));
  EXPECT_EQ(dropdown.label()->frame().minX(), 0);
  EXPECT_EQ(dropdown.label()->frame().width(), 50);
}

TEST_F(EmailAccountDropdownTest, TargetActionAndEnablingAreTheButtons) {
  KTEmailAccountDropdown dropdown;
  dropdown.setAccounts(threeAccounts(), "a1");
  std::vector<std::optional<std::string>> chosen;
  // Reads the selection at the moment the action arrives, so the a3 expected below also shows that
  // the item is selected before the action is sent.
  ActionTarget target("fromFieldClicked:", [&] { chosen.push_back(selectedID(dropdown)); });
  dropdown.setTarget(&target);
  dropdown.setAction("fromFieldClicked:");
  EXPECT_EQ(dropdown.target(), &target);
  EXPECT_EQ(dropdown.action(), "fromFieldClicked:");

  dropdown.popUpButton()->chooseItemAtIndex(2);
  EXPECT_EQ(chosen, (std::vector<std::optional<std::string>>{"a3"}));
  // Selecting by the program tells nobody.
  dropdown.selectNext();
  EXPECT_EQ(chosen.size(), 1u);

  dropdown.setEnabled(false);
  EXPECT_FALSE(dropdown.popUpButton()->isEnabled());
  dropdown.setEnabled(true);
  EXPECT_TRUE(dropdown.popUpButton()->isEnabled());
}

}  // namespace
}  // namespace kestrun_test
