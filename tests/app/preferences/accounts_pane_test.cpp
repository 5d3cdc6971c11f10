// The Accounts pane over the real bridge and core with the Gmail sample account synced from the
// local sync server: which sections each core notification refreshes (none after tearDown), the
// pane's height, the maker-account section signed out and in, the default address, and the mail
// accounts list: heights and separators with editors open, labels, the add-account path through
// the shell's gate and picker, and the limit of ten accounts.
#include "app/preferences/accounts_preferences.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts_pane_fixture.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/preferences_window_controller.h"
#include "core/foundation/notification_center.h"
#include "seeded_accounts_fixture.h"
#include "support/on_loop.h"
#include "ui/kit/button.h"
#include "ui/kit/main_queue.h"

namespace kestrun_test {
namespace {

using kestrun::EditAccountView;
using kestrun::KTPreferencesTableViewLabelCell;

// --- The pane. ---

// What a refresh rebuilds: the maker account's row 1, the list's rows, the pop-up of the default,
// the common signature's editor (one account: the common mode).
struct Marks {
  uint64_t harnvikBinds;
  uint64_t accountBinds;
  std::shared_ptr<kestrun::KTAccountsPopUpButton> popUp;
  std::shared_ptr<kestrun::EditSignatureCellView> signature;
};

TEST_F(AccountsPaneTest, EachNotificationRefreshesItsSectionsAndNoneAfterTearDown) {
  ASSERT_NO_FATAL_FAILURE(linkToMakerAccount());
  kestrun::AccountsPreferencesViewController& pane = open();
  auto marks = [&] {
    window_->layoutIfNeeded();
    return Marks{pane.harnvikAccountView()->tableView()->bindCount(),
                 pane.emailAccountsView()->tableView()->bindCount(), pane.defaultAddressView()->popUpButton(),
                 pane.signatureView()->cellView()};
  };
  auto post = [&](const std::string& name) {
    libkestrun::notification_center_post_notification(name, jsonette::Json());
    run_on(BridgeProbe::core(), [] {});
    loop_->drain();
  };
  const struct {
    const char* name;
    bool harnvik, accounts, defaultAddress, signature;
  } cases[] = {
      {"com.kestrun.account.invalidated", true, true, true, true},
      {"com.kestrun.account.added.locally", true, true, true, true},
      {"com.kestrun.account.modified.locally", true, true, true, true},
      {"com.kestrun.account.removed.locally", true, true, true, true},
      {"KSUserAccountLinkedHarnvik", true, true, true, true},
      {"KSUserRemoteUnlink", true, true, true, true},
      {"KSUpdatedFromStateDoc", false, true, false, false},
      {"com.kestrun.new.default.account.chosen", false, false, true, false},
      {"com.kestrun.any.preference.changed", false, false, true, true},
  };
  for (const auto& c : cases) {
    const Marks before = marks();
    post(c.name);
    const Marks after = marks();
    EXPECT_EQ(after.harnvikBinds > before.harnvikBinds, c.harnvik) << c.name;
    EXPECT_EQ(after.accountBinds > before.accountBinds, c.accounts) << c.name;
    EXPECT_EQ(after.popUp != before.popUp, c.defaultAddress) << c.name;
    EXPECT_EQ(after.signature != before.signature, c.signature) << c.name;
  }

  // Notifications delivered before tearDown, whose work the pane schedules on the main queue
  // behind it, then notifications after it: none touches a section.
  const Marks before = marks();
  for (const auto& c : cases) libkestrun::notification_center_post_notification(c.name, jsonette::Json());
  run_on(BridgeProbe::core(), [] {});
  kui::MainQueue::post([&pane] { pane.tearDown(); });
  loop_->drain();
  for (const auto& c : cases) post(c.name);
  const Marks after = marks();
  EXPECT_EQ(after.harnvikBinds, before.harnvikBinds);
  EXPECT_EQ(after.accountBinds, before.accountBinds);
  EXPECT_EQ(after.popUp, before.popUp);
  EXPECT_EQ(after.signature, before.signature);
}

TEST_F(AccountsPaneTest, ThePaneIsAsTallAsItsSectionsAndTheGaps) {
  kestrun::AccountsPreferencesViewController& pane = open();
  const double sections = pane.harnvikAccountView()->intrinsicContentSize().height +
                          pane.emailAccountsView()->intrinsicContentSize().height +
                          pane.defaultAddressView()->intrinsicContentSize().height +
                          pane.signatureView()->intrinsicContentSize().height;
  EXPECT_EQ(sections, 96 + 96 + 96 + 336);
  const kui::Size fitting = pane.view()->fittingSize();
  EXPECT_EQ(fitting, (kui::Size{448, sections + 3 * 24}));
  // Each section spans the pane and lies 24 below the one above.
  window_->setContentView(nullptr);
  pane.view()->setFrame(kui::Rect(0, 0, fitting.width, fitting.height));
  pane.view()->layoutSubtreeIfNeeded();
  EXPECT_EQ(pane.harnvikAccountView()->frame(), kui::Rect(0, 0, 448, 96));
  EXPECT_EQ(pane.emailAccountsView()->frame(), kui::Rect(0, 96 + 24, 448, 96));
  EXPECT_EQ(pane.defaultAddressView()->frame(), kui::Rect(0, 96 + 24 + 96 + 24, 448, 96));
  EXPECT_EQ(pane.signatureView()->frame(), kui::Rect(0, 3 * (96 + 24), 448, 336));
  // The sections are the view's subviews in the order they stack.
  EXPECT_EQ(pane.view()->subviews(),
            (std::vector<std::shared_ptr<kui::View>>{pane.harnvikAccountView(), pane.emailAccountsView(),
                                                     pane.defaultAddressView(), pane.signatureView()}));
  // The wheel over each section's table goes up to the pane, which hands it to the window.
  for (const kestrun::PreferencesSectionView* section :
       {static_cast<kestrun::PreferencesSectionView*>(pane.harnvikAccountView().get()),
        static_cast<kestrun::PreferencesSectionView*>(pane.emailAccountsView().get()),
        static_cast<kestrun::PreferencesSectionView*>(pane.defaultAddressView().get()),
        static_cast<kestrun::PreferencesSectionView*>(pane.signatureView().get())}) {
    kui::Responder* responder = section->tableView().get();
    while (responder && responder != pane_.get()) responder = responder->nextResponder();
    EXPECT_EQ(responder, pane_.get());
  }
}

// --- The maker-account section. ---

TEST_F(AccountsPaneTest, SignedOutTheMakerSectionShowsOnlyItsHeaderAndKeepsItsHeight) {
  ASSERT_FALSE(kestrun::Api::userIsHarnvikLinked());
  kestrun::HarnvikAccountView& section = *open().harnvikAccountView();
  auto header = rowOf<KTPreferencesTableViewLabelCell>(*section.tableView(), 0);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->label()->stringValue(), "Harnvik Account");
  EXPECT_EQ(section.tableView()->viewAtRow(1, true), nullptr);
  EXPECT_EQ(section.intrinsicContentSize(), (kui::Size{448, 96}));
}

TEST_F(AccountsPaneTest, SignedInTheRowNamesTheUserAndOkSignsOut) {
  shell_->userName = "Ann";
  ASSERT_NO_FATAL_FAILURE(linkToMakerAccount());
  kestrun::HarnvikAccountView& section = *open().harnvikAccountView();
  auto row = rowOf<KTPreferencesTableViewLabelCell>(*section.tableView(), 1);
  ASSERT_TRUE(row);
  const kui::AttributedText text = row->label()->attributedStringValue();
  EXPECT_EQ(text.text(), "Signed in as Ann");
  kui::TextRange run;
  const kui::TextAttributes lead = text.attributesAt(0, &run);
  EXPECT_EQ(run, (kui::TextRange{0, 13}));
  EXPECT_EQ(lead.font, kestrun::PellavineFont::h3());
  EXPECT_EQ(lead.foregroundColor, kestrun::PellavineColor::kestrunDarkestGrayColor());
  const kui::TextAttributes name = text.attributesAt(13, &run);
  EXPECT_EQ(run, (kui::TextRange{13, 3}));
  EXPECT_EQ(name.font, kestrun::PellavineFont::h2());
  EXPECT_EQ(name.foregroundColor, kestrun::PellavineColor::kestrunTransparentBlackColor());
  EXPECT_FALSE(row->drawSeparator());
  EXPECT_EQ(section.intrinsicContentSize().height, 96);
  // The sign-out button shows its picture from the bundle: without it the button has no size and
  // nothing to click.
  auto signOut = std::dynamic_pointer_cast<kui::Button>(row->control1());
  ASSERT_TRUE(signOut);
  EXPECT_EQ(signOut->image().name, "settings_signout_button");
  EXPECT_GT(signOut->intrinsicContentSize().width, 0);

  // "Cancel" changes nothing; "OK" has the shell sign out.
  answer("Cancel");
  press(row->control1());
  EXPECT_TRUE(shell_->journal.empty());
  answer("OK");
  press(row->control1());
  EXPECT_EQ(shell_->journal, std::vector<std::string>{"unlink"});
  ASSERT_EQ(answers_.presentations().size(), 2u);
  EXPECT_EQ(alerts()[1], "Sign out? | Are you sure you want to sign out of Kestrun?");
  EXPECT_EQ(answers_.presentations()[1].buttons, (std::vector<std::string>{"OK", "Cancel"}));
}

TEST_F(AccountsPaneTest, LinkingElsewhereShowsTheNameWithoutRebuildingTheHeader) {
  shell_->userName = "Ann";
  kestrun::HarnvikAccountView& section = *open().harnvikAccountView();
  const auto header = section.tableView()->viewAtRow(0, true);
  ASSERT_NO_FATAL_FAILURE(linkToMakerAccount());
  ASSERT_TRUE(drain_until([&] { return section.tableView()->viewAtRow(1, true) != nullptr; }));
  EXPECT_EQ(section.tableView()->viewAtRow(0, true), header);
}

// --- The default address. ---

TEST_F(AccountsPaneTest, ChoosingAnAddressStoresItEvenTheOneSelectedAndAnAliasCanBeChosen) {
  const std::string gmail = idOf(sampleAddress());
  const std::string other = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(settle());
  auto aliased = std::make_shared<Handoff<std::string>>();
  kestrun::Api::addAliasForAccount(
      gmail, "maya@alias.example", [aliased](const std::string& id) { aliased->set(id); },
      [aliased](kestrun::KSAccountActionErrorType) { aliased->set(""); });
  ASSERT_TRUE(aliased->wait().has_value());
  ASSERT_TRUE(drain_until([] { return !kestrun::Api::accountIDForEmailAddress("maya@alias.example").empty(); }));
  const std::string alias = idOf("maya@alias.example");

  kestrun::DefaultAddressView& section = *open().defaultAddressView();
  EXPECT_EQ(section.intrinsicContentSize(), (kui::Size{448, 96}));
  ASSERT_TRUE(section.popUpButton());
  const std::string before = kestrun::Api::getDefaultEmailAccount()->accountID();
  EXPECT_EQ(section.currentDefaultAccountID(), before);
  EXPECT_EQ(section.popUpButton()->numberOfItems(), 3u);

  // Each choice reaches the core, and the refresh that follows selects what the core holds.
  for (const std::string& choice : {before, alias, other}) {
    // Each choice on a quiet core: the server's answers to the alias's addition and to the
    // previous choice are in.
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
    auto popUp = section.popUpButton();
    size_t index = 0;
    for (size_t i = 0; i < popUp->allEmailAccounts().size(); ++i) {
      if (popUp->allEmailAccounts()[i].accountID() == choice) index = i;
    }
    popUp->selectItemAtIndex(static_cast<int64_t>(index));
    popUp->popUpButtonSelectionChanged();
    EXPECT_EQ(kestrun::Api::getDefaultEmailAccount()->accountID(), choice);
    auto shows = [&] {
      const std::shared_ptr<kestrun::KTAccountsPopUpButton>& shown = section.popUpButton();
      return shown != popUp && section.currentDefaultAccountID() == choice &&
             std::any_cast<kestrun::EmailAccount>(shown->selectedItem()->representedObject()).accountID() == choice;
    };
    EXPECT_TRUE(drain_until(shows)) << choice;
  }
}

// An account update that arrives while an account pop-up's menu is open does not take the choice
// being made there: the pop-up is rebuilt once the menu has answered, and shows that choice among
// the accounts now on the device. The default address is rebuilt by any account update, the
// per-account signature's pop-up only when the accounts themselves change.
TEST_F(AccountsPaneTest, AChoiceInAnOpenMenuSurvivesAnAccountUpdate) {
  using kestrun::AccountsPreferencesViewController;
  using kestrun::KTAccountsPopUpButton;
  const std::string net = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(
      changeAndSettle(1, [] { kestrun::LibKestrun::setHasAccountSpecificSignatures(true); }));

  // Renames an account; returns once the pane has had the notification's work.
  const auto rename = [&](const std::string& id) {
    auto modified = std::make_shared<std::atomic<int>>(0);
    kestrun::LibKestrun::listenToAccountWasModifiedNotificationWithNotificationBlock(
        [modified](const std::string&, const std::string&) { ++*modified; }, modified.get());
    auto renamed = std::make_shared<Handoff<std::string>>();
    kestrun::Api::updateEmailAccountForAccount(
        id, "Maya Ortiz", "Travel", [renamed](const std::string& done) { renamed->set(done); },
        [renamed](kestrun::KSAccountActionErrorType) { renamed->set(""); });
    EXPECT_EQ(renamed->wait(), std::optional<std::string>(id));
    EXPECT_TRUE(drain_until([&] { return *modified > 0; }));
    kestrun::LibKestrun::stopListeningForIdentifier(modified.get());
    loop_->drain();
  };
  const struct {
    const char* popUp;
    std::function<std::shared_ptr<KTAccountsPopUpButton>(AccountsPreferencesViewController&)> button;
    // The account the pane holds as chosen.
    std::function<std::optional<std::string>(AccountsPreferencesViewController&)> chosen;
    std::function<void()> update;
    std::string titleAfter;  // an item only the update brings
  } cases[] = {
      {"default address",
       [](AccountsPreferencesViewController& pane) { return pane.defaultAddressView()->popUpButton(); },
       [](AccountsPreferencesViewController&) -> std::optional<std::string> {
         return kestrun::Api::getDefaultEmailAccount()->accountID();
       },
       [&] { rename(net); }, "Travel"},
      {"per-account signature",
       [](AccountsPreferencesViewController& pane) {
         pane.signatureView()->editSpecificSignatureView()->layoutSubtreeIfNeeded();
         return pane.signatureView()->editSpecificSignatureView()->popUpButton();
       },
       [](AccountsPreferencesViewController& pane) {
         return pane.signatureView()->editSpecificSignatureView()->selectedAccountID();
       },
       [&] { addSampleAccount("acct-example-org"); },
       sync_server_test::sample_account("acct-example-org").address},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.popUp);
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
    AccountsPreferencesViewController& pane = open();
    std::shared_ptr<KTAccountsPopUpButton> shown = c.button(pane);
    ASSERT_TRUE(shown);
    const std::optional<std::string> before = c.chosen(pane);
    ASSERT_TRUE(before);
    // The item of another account than the chosen one.
    size_t other = 0;
    while (other < shown->allEmailAccounts().size() &&
           shown->allEmailAccounts()[other].accountID() == *before)
      ++other;
    ASSERT_LT(other, shown->allEmailAccounts().size());
    const std::string picked = shown->allEmailAccounts()[other].accountID();

    answers_.queue(kui::ScriptedAnswer::holdMenuOpen());
    shown->performClick();
    ASSERT_TRUE(shown->isMenuOpen());
    // Only the pane and the open menu keep the pop-up, as in the application.
    const std::weak_ptr<KTAccountsPopUpButton> held = shown;
    shown.reset();
    c.update();
    EXPECT_EQ(c.button(pane).get(), held.lock().get()) << "rebuilt under the open menu";
    // The held rebuild follows the choice in the same turn: no later turn of the loop is needed.
    ASSERT_TRUE(answers_.answerHeldMenu(other));

    EXPECT_EQ(c.chosen(pane), std::optional<std::string>(picked));
    const std::shared_ptr<KTAccountsPopUpButton> rebuilt = c.button(pane);
    ASSERT_TRUE(rebuilt && rebuilt->selectedItem());
    EXPECT_EQ(std::any_cast<kestrun::EmailAccount>(rebuilt->selectedItem()->representedObject()).accountID(),
              picked);
    EXPECT_TRUE(rebuilt->menu()->itemWithTitle(c.titleAfter)) << "the update's rebuild, once the menu closed";
  }
}

// --- The mail accounts list. ---

class AccountsListTest : public AccountsPaneTest {
 protected:
  std::shared_ptr<KTPreferencesTableViewLabelCell> row(int64_t r) {
    return rowOf<KTPreferencesTableViewLabelCell>(*accounts().tableView(), r);
  }
  std::shared_ptr<EditAccountView> editor(int64_t r) { return rowOf<EditAccountView>(*accounts().tableView(), r); }
  void pressEdit(int64_t r) { press(row(r)->control1()); }
  double height() { return accounts().intrinsicContentSize().height; }
};

TEST_F(AccountsListTest, ThreeAccountsSeparatorsAndHeightsFollowTheOpenEditors) {
  addSampleAccount("acct-example-net");
  addSampleAccount("acct-example-org");
  open();
  ASSERT_TRUE(drain_until([&] { return accounts().emailAccounts().size() == 3; }));
  window_->layoutIfNeeded();
  EXPECT_EQ(height(), 192);
  EXPECT_EQ(row(0)->label()->stringValue(), "Email Accounts");
  EXPECT_EQ(std::dynamic_pointer_cast<kestrun::KTLinkButton>(row(0)->control1())->plainTitle(), "Add Account");
  const std::vector<bool> separators{true, true, true, false};
  for (int64_t r = 0; r < 4; ++r) EXPECT_EQ(row(r)->drawSeparator(), separators[r]) << r;
  // Rows show the description when there is one, else the address.
  for (int64_t r = 1; r <= 3; ++r) {
    const kestrun::EmailAccount& account = accounts().emailAccounts()[r - 1];
    EXPECT_EQ(row(r)->label()->stringValue(), account.emailAddress()) << r;
  }

  // Editing the second: the first row loses its separator, the header keeps its own; the row takes
  // the editor's initial height, then the one it reports.
  pressEdit(2);
  const kestrun::EmailAccount second = accounts().emailAccounts()[1];
  const double initial = EditAccountView::initialViewHeightForEmailAccount(second);
  EXPECT_EQ(height(), 48 * 3 + initial);
  EXPECT_TRUE(row(0)->drawSeparator());
  EXPECT_FALSE(row(1)->drawSeparator());
  ASSERT_TRUE(editor(2));
  EXPECT_EQ(accounts().tableView()->rectOfRow(2).height(), initial);
  accounts().updateRowHeightForEmailAccountID(second.accountID(), 500);
  EXPECT_EQ(height(), 48 * 3 + 500);
  EXPECT_EQ(accounts().tableView()->rectOfRow(2).height(), 500);

  // Editing the first hides the header's separator.
  pressEdit(1);
  EXPECT_FALSE(row(0)->drawSeparator());
  // A report for an account the list lacks changes nothing.
  accounts().updateRowHeightForEmailAccountID("no-such-account", 900);
  accounts().accountDidFinishEditing("no-such-account");
  EXPECT_EQ(accounts().editableAccountIDs().size(), 2u);

  // Finishing closes the editor and forgets its height.
  accounts().accountDidFinishEditing(second.accountID());
  EXPECT_TRUE(row(2));
  EXPECT_EQ(accounts().tableView()->rectOfRow(2).height(), 48);
}

TEST_F(AccountsListTest, ADescriptionBeatsTheAddressAndEditModeFollowsItsAccount) {
  const std::string net = addSampleAccount("acct-example-net");
  const std::string org = addSampleAccount("acct-example-org");
  ASSERT_NO_FATAL_FAILURE(settle());
  auto described = std::make_shared<Handoff<std::string>>();
  kestrun::Api::updateEmailAccountForAccount(
      org, "Aiko Tan", "Work", [described](const std::string& id) { described->set(id); },
      [described](kestrun::KSAccountActionErrorType) { described->set(""); });
  ASSERT_EQ(described->wait(), std::optional<std::string>(org));
  open();
  ASSERT_TRUE(drain_until([&] {
    return accounts().emailAccounts().size() == 3 && accounts().rowIndexForEmailAccountID(org) > 0 &&
           row(accounts().rowIndexForEmailAccountID(org))->label()->stringValue() == "Work";
  }));

  // An editor stays with its account when an account above it goes.
  const bool orgBelow = accounts().rowIndexForEmailAccountID(org) > accounts().rowIndexForEmailAccountID(net);
  const std::string upper = orgBelow ? net : org;
  const std::string lower = orgBelow ? org : net;
  pressEdit(accounts().rowIndexForEmailAccountID(lower));
  ASSERT_TRUE(editor(accounts().rowIndexForEmailAccountID(lower)));
  auto removed = std::make_shared<Handoff<std::string>>();
  kestrun::Api::removeEmailAccount(
      upper, false, [removed](const std::string& id) { removed->set(id); },
      [removed](kestrun::KSAccountActionErrorType) { removed->set(""); });
  ASSERT_EQ(removed->wait(), std::optional<std::string>(upper));
  ASSERT_TRUE(drain_until([&] { return accounts().emailAccounts().size() == 2; }));
  const int64_t after = accounts().rowIndexForEmailAccountID(lower);
  ASSERT_TRUE(editor(after));
  EXPECT_EQ(editor(after)->emailAccount().accountID(), lower);
  EXPECT_FALSE(editor(after == 1 ? 2 : 1));
}

TEST_F(AccountsListTest, AddingGoesThroughTheGateAndTheNewAccountOpensInEditMode) {
  // Refused by the gate: nothing opens.
  shell_->gateAnswer = false;
  auto preferences = kestrun::PreferencesWindowController::sharedPreferencesWindowController();
  preferences->launch();
  auto pane = std::dynamic_pointer_cast<kestrun::AccountsPreferencesViewController>(
      preferences->currentViewController());
  ASSERT_TRUE(pane);
  kestrun::EmailAccountsView& list = *pane->emailAccountsView();
  auto header = rowOf<KTPreferencesTableViewLabelCell>(*list.tableView(), 0);
  press(header->control1());
  EXPECT_EQ(shell_->journal, std::vector<std::string>{"gate 1"});
  EXPECT_FALSE(shell_->added);

  // Let through: the picker opens; an account added there selects the pane with its row open.
  shell_->gateAnswer = true;
  press(header->control1());
  EXPECT_EQ(shell_->journal, (std::vector<std::string>{"gate 1", "gate 1", "picker"}));
  ASSERT_TRUE(shell_->added);
  const std::string added = addSampleAccount("acct-example-org");
  shell_->added(added);
  preferences->window()->layoutIfNeeded();
  EXPECT_EQ(preferences->currentViewController(), pane);
  const int64_t r = list.rowIndexForEmailAccountID(added);
  ASSERT_GT(r, 0);
  EXPECT_EQ(list.editableAccountIDs(), std::set<std::string>{added});
  EXPECT_TRUE(rowOf<EditAccountView>(*list.tableView(), r));
  EXPECT_TRUE(list.tableView()->visibleRect().intersects(list.tableView()->rectOfRow(r)));
  preferences->tearDown();
}

// Ten primary accounts on a core without a server.
class TenAccountsListTest : public SeededAccountsTest {
 protected:
  TenAccountsListTest() {
    jsonette::Json::array records;
    for (int i = 0; i < 10; ++i)
      records.push_back(accountRecord("P" + std::to_string(i), "user" + std::to_string(i) + "@p.example", 2));
    installCoreWithAccounts(records);
    kestrun::AccountsPaneShell::setShared(shell_);
  }
  ~TenAccountsListTest() override { kestrun::AccountsPaneShell::setShared(nullptr); }

  kui::testing::ScriptedAnswers answers_;
  std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();
};

TEST_F(TenAccountsListTest, TheEleventhAccountIsRefusedWithoutThePicker) {
  auto list = kestrun::EmailAccountsView::create();
  EXPECT_EQ(list->intrinsicContentSize().height, 48 * 11);
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  list->addAccountButtonHandler(nullptr);
  EXPECT_EQ(shell_->journal, std::vector<std::string>{"gate 1"});
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Maximum Accounts Reached");
  EXPECT_EQ(answers_.presentations()[0].informativeText,
            "Kestrun limits you to 10 email accounts per device. Please remove one of your 10 accounts in "
            "Settings if you'd like to add a new one.");
  EXPECT_EQ(answers_.presentations()[0].buttons, std::vector<std::string>{"OK"});
}

TEST_F(TenAccountsListTest, WithoutAccountsOnlyTheHeaderShows) {
  installCoreWithAccounts({});
  auto list = kestrun::EmailAccountsView::create();
  EXPECT_EQ(list->tableView()->numberOfRows(), 1);
  EXPECT_EQ(list->intrinsicContentSize(), (kui::Size{448, 48}));
}

}  // namespace
}  // namespace kestrun_test
