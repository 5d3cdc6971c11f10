// The account editor and its aliases inside the Accounts pane, over the real bridge and core with
// the local sync server (the Gmail sample account, further sample accounts added through the core,
// failures scripted at the server): rows and heights, Done (nothing sent when nothing changed, the
// duplicate description, offline, the server's refusal, an account gone meanwhile), what was typed
// kept through the core's changes to the account, the automatic sign-in box, removal from this
// device or everywhere, the last account, and the aliases: rows, adding, the checks before sending,
// removing, and the server's refusals.
#include "app/preferences/edit_account_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts_pane_fixture.h"
#include "app/controls/palette.h"
#include "app/preferences/gmail_aliases_view.h"
#include "seeded_accounts_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::EditAccountView;
using kestrun::GmailAliasesView;
using kestrun::KTPreferencesTableViewLabelCell;
using kestrun::SubTableCellView;

// Drives the editor by the buttons and fields a user would reach, with table rows found by index.
// A helper that looks up an account, row or cell does so afresh on each call, because the core's
// changes refresh the pane between steps.
class AccountEditorTest : public AccountsPaneTest {
 protected:
  // Opens the pane and the editor of the account; null when there is none.
  std::shared_ptr<EditAccountView> edit(const std::string& accountID) {
    // The pane is opened only once per fixture unless a test calls open() itself, so calling
    // edit() for a second account or pass works on the same list and the same set of accounts
    // being edited.
    if (!pane_) open();
    const int64_t row = accounts().rowIndexForEmailAccountID(accountID);
    if (row < 0) return nullptr;
    // An account already in the edit set has its editor in that row instead of a label cell, so
    // the press is skipped. Otherwise control1 of the label cell is what puts the account in the
    // set.
    if (!accounts().editableAccountIDs().count(accountID)) {
      auto cell = rowOf<KTPreferencesTableViewLabelCell>(*accounts().tableView(), row);
      if (!cell) return nullptr;
      press(cell->control1());
    }
    // The press changes the row's content and height; laying out first means the caller gets an
    // editor with its rows in place and can measure them at once.
    window_->layoutIfNeeded();
    return editorOf(accountID);
  }
  // The editor on show for the account, if any.
  std::shared_ptr<EditAccountView> editorOf(const std::string& accountID) {
    // The row index is asked for each time because accounts added or removed elsewhere can shift
    // it. A negative index means the list no longer has the account, and the answer is then null
    // rather than a lookup in the table.
    const int64_t row = accounts().rowIndexForEmailAccountID(accountID);
    return row < 0 ? nullptr : rowOf<EditAccountView>(*accounts().tableView(), row);
  }
  // The editor's row views.
  template <class View>
  static std::shared_ptr<View> editorRow(EditAccountView& editor, int64_t row) {
    return rowOf<View>(*editor.tableView(), row);
  }
  static std::shared_ptr<GmailAliasesView> aliasesOf(EditAccountView& editor) {
    // Row 3 holds the aliases for a Gmail account only. In an ordinary account's four rows, index
    // 3 is the removal row, so this helper is meant for editors where isGmail() holds.
    return editorRow<GmailAliasesView>(editor, 3);
  }
  // The editor's aliases with the new-alias row opened by its button and laid out.
  std::shared_ptr<GmailAliasesView> openNewAliasRow(EditAccountView& editor) {
    std::shared_ptr<GmailAliasesView> aliases = aliasesOf(editor);
    // With no aliases yet, the press takes the inner table from one row to two. The layout that
    // follows lets callers reach the new row's text field and button and find the keyboard focus
    // there.
    press(aliases->addAliasesButton());
    window_->layoutIfNeeded();
    return aliases;
  }
  static void pressDone(EditAccountView& editor) {
    // Row 0 is the editor's header, whose control1 is Done. In the list's own label cell the same
    // control1 opens the editor, so the two presses differ only in the table they start from.
    press(editorRow<KTPreferencesTableViewLabelCell>(editor, 0)->control1());
  }
  static void pressRemove(EditAccountView& editor) {
    // The removal row is the last one: index 4 of five rows for Gmail, index 3 of four otherwise,
    // since the aliases row sits just above it.
    auto cell = editorRow<kestrun::KTPreferencesTableViewCell>(editor, editor.isGmail() ? 4 : 3);
    ASSERT_TRUE(cell);
    std::shared_ptr<kui::View> link;
    // The link has no accessor on the cell, so it is found by type among the direct subviews. If
    // several matched, the last would win.
    for (const auto& subview : cell->subviews()) {
      if (std::dynamic_pointer_cast<kestrun::KTLinkButton>(subview)) link = subview;
    }
    press(link);
  }
  // Types into the details' fields.
  static void type(EditAccountView& editor, const std::optional<std::string>& name,
                   const std::optional<std::string>& description) {
    ASSERT_TRUE(editor.accountDetailsView());
    if (name) editor.accountDetailsView()->nameTextField()->setStringValue(*name);
    if (description) editor.accountDetailsView()->descriptionTextField()->setStringValue(*description);
  }

  // Adds an alias to the account through the core and waits until the pane shows it.
  void addAlias(const std::string& accountID, const std::string& address) {
    // The handoff is shared with both callbacks, so it outlives this helper should the wait end
    // before the core has answered.
    auto added = std::make_shared<Handoff<std::string>>();
    kestrun::Api::addAliasForAccount(
        accountID, address, [added](const std::string& id) { added->set(id); },
        [added](kestrun::KSAccountActionErrorType) { added->set(""); });
    ASSERT_TRUE(added->wait().has_value()) << address;
    // The core's answer alone is not enough: a refusal also hands over a value, the empty string.
    // The alias counts as added once its address resolves to an account id, and settling then
    // gives the pane its turn.
    ASSERT_TRUE(drain_until([&] { return !kestrun::Api::accountIDForEmailAddress(address).empty(); })) << address;
    ASSERT_NO_FATAL_FAILURE(settle());
  }
  // Sets the account's name and description at the server through the core.
  void rename(const std::string& accountID, const std::string& name, const std::string& description) {
    auto done = std::make_shared<Handoff<std::string>>();
    kestrun::Api::updateEmailAccountForAccount(
        accountID, name, description, [done](const std::string& id) { done->set(id); },
        [done](kestrun::KSAccountActionErrorType) { done->set(""); });
    // Comparing with the account id catches both ways to fail in one check: a refusal arrives as
    // an empty string, and a wait without an answer gives no value.
    ASSERT_EQ(done->wait(), std::optional<std::string>(accountID));
    ASSERT_NO_FATAL_FAILURE(settle());
    // Work still queued on the loop is run here, so that a caller who looks at the pane next sees
    // the new name and description.
    loop_->drain();
  }

  // Types as a user does, key by key, into whatever has the key focus.
  void typeKeys(const std::string& text) {
    for (char c : text) {
      // The responder is read again for each character. If a refresh moved the focus, the
      // following keys would land in the other view, and the test's final text would show it.
      kui::Responder* focused = window_->firstResponder();
      ASSERT_TRUE(focused) << c;
      focused->insertText(std::string(1, c));
    }
  }

  // Counts requests as the server received them, refused ones included. Tests therefore take the
  // count just before the step they check and compare with that, not with zero.
  size_t sent(const std::string& method) const { return received(method).size(); }
  std::string gmail() const { return idOf(sampleAddress()); }
};

// --- Rows and heights. ---

TEST_F(AccountEditorTest, AnOrdinaryAccountHasFourRowsAndGmailItsAliasesRow) {
  const std::string net = addSampleAccount("acct-example-net");
  for (const char* address : {"a1@alias.example", "a2@alias.example", "a3@alias.example"})
    ASSERT_NO_FATAL_FAILURE(addAlias(gmail(), address));
  // The static height is computed from the account alone, before an editor exists. It has to agree
  // with the size the built editor reports further down, because the pane's row is as tall as the
  // editor in it.
  const kestrun::EmailAccount gmailAccount = *kestrun::Api::emailAccountWithID(gmail());
  EXPECT_EQ(EditAccountView::initialViewHeightForEmailAccount(gmailAccount), 432);
  EXPECT_EQ(EditAccountView::initialViewHeightForEmailAccount(*kestrun::Api::emailAccountWithID(net)), 288);

  std::shared_ptr<EditAccountView> ordinary = edit(net);
  ASSERT_TRUE(ordinary);
  EXPECT_EQ(ordinary->tableView()->numberOfRows(), 4);
  EXPECT_EQ(ordinary->intrinsicContentSize(), (kui::Size{448, 288}));
  // In row order: the header with Done, the name and description fields, the sign-in box, and the
  // removal link.
  const std::vector<double> heights{48, 144, 48, 48};
  for (int64_t r = 0; r < 4; ++r) EXPECT_EQ(ordinary->tableView()->rectOfRow(r).height(), heights[r]) << r;
  auto header = editorRow<KTPreferencesTableViewLabelCell>(*ordinary, 0);
  EXPECT_EQ(header->label()->stringValue(), "jon.ferris@example.net");
  EXPECT_EQ(header->backgroundColor(), kestrun::PellavineColor::kestrunLightestGrayColor());
  EXPECT_TRUE(editorRow<kestrun::AccountDetailsView>(*ordinary, 1));
  auto signIn = editorRow<kestrun::KTPreferencesTableViewButtonCell>(*ordinary, 2);
  EXPECT_EQ(signIn->label()->stringValue(), "Automatically Sign-in");
  EXPECT_EQ(signIn->button(), ordinary->autoSigninCheckbox());
  EXPECT_EQ(ordinary->tableScrollView()->layer().borderWidth(), 1);
  EXPECT_EQ(ordinary->tableScrollView()->layer().cornerRadii(), kui::CornerRadii::all(4));

  std::shared_ptr<EditAccountView> withAliases = edit(gmail());
  ASSERT_TRUE(withAliases);
  EXPECT_EQ(withAliases->tableView()->numberOfRows(), 5);
  EXPECT_EQ(withAliases->tableView()->rectOfRow(3).height(), 144);
  EXPECT_EQ(withAliases->intrinsicContentSize(), (kui::Size{448, 432}));
  // The outer table has to give the row the full height of the editor, or the editor's last rows
  // would be cut off.
  EXPECT_EQ(accounts().tableView()->rectOfRow(accounts().rowIndexForEmailAccountID(gmail())).height(), 432);
}

// --- Done. ---

TEST_F(AccountEditorTest, DoneWithNothingChangedSendsNothingAlsoWhenTheNameIsTheAddress) {
  for (bool nameIsAddress : {false, true}) {
    if (nameIsAddress) {
      // The first pass runs with the sample name, Maya Lind. The rename comes before the editor is
      // opened, so the second pass builds its fields from the new stored values.
      ASSERT_NO_FATAL_FAILURE(rename(gmail(), sampleAddress(), ""));
    }
    std::shared_ptr<EditAccountView> editor = edit(gmail());
    ASSERT_TRUE(editor) << nameIsAddress;
    EXPECT_EQ(editor->accountDetailsView()->nameTextField()->stringValue(), nameIsAddress ? "" : "Maya Lind");
    // Taken after the rename, so the helper's own traffic does not count against Done.
    const size_t before = sent("ACCOUNT_UPDATE");
    pressDone(*editor);
    // With nothing to send there is no answer to wait for, so the editor is closed by the time the
    // press returns. The settling afterwards gives a stray request time to reach the server before
    // the count is compared.
    EXPECT_TRUE(accounts().editableAccountIDs().empty()) << nameIsAddress;
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(sent("ACCOUNT_UPDATE"), before) << nameIsAddress;
    EXPECT_EQ(kestrun::Api::emailAccountWithID(gmail())->emailName(), nameIsAddress ? sampleAddress() : "Maya Lind");
  }
  EXPECT_TRUE(answers_.presentations().empty());
}

TEST_F(AccountEditorTest, DoneSendsWhatChangedAndKeepsTheFieldLeftAsShown) {
  ASSERT_NO_FATAL_FAILURE(rename(gmail(), sampleAddress(), "Personal"));
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  // Only the description is typed: the name shown empty keeps the stored one.
  type(*editor, std::nullopt, "Home");
  const size_t before = sent("ACCOUNT_UPDATE");
  pressDone(*editor);
  // Here the editor closes when the server's answer arrives, not on the press, so the test has to
  // run the loop until the edit set is empty.
  ASSERT_TRUE(drain_until([&] { return accounts().editableAccountIDs().empty(); }));
  const std::vector<Json> updates = received("ACCOUNT_UPDATE");
  ASSERT_EQ(updates.size(), before + 1);
  // The request carries both name and description even though one was edited. The untouched name
  // goes out as the stored address and not as the empty text on screen.
  EXPECT_EQ(updates.back()["name"], Json(sampleAddress()));
  EXPECT_EQ(updates.back()["description"], Json("Home"));
  // The closed row is a label cell again and is titled with the description. Waiting for the cell
  // type as well as the text avoids reading the row before it has been swapped back.
  ASSERT_TRUE(drain_until([&] {
    auto row = rowOf<KTPreferencesTableViewLabelCell>(*accounts().tableView(), 1);
    return row && row->label()->stringValue() == "Home";
  }));
}

// The stored description is "Work" and the typed one "WORK", so the comparison ignores case. The
// duplicate is still in the field for the second press, yet the connection alert appears: the
// connection is checked before the duplicate.
TEST_F(AccountEditorTest, DoneRefusesADuplicateDescriptionAndWorksNotOffline) {
  const std::string net = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(rename(net, "Jon Ferris", "Work"));
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  const size_t before = sent("ACCOUNT_UPDATE");

  type(*editor, "Maya", "WORK");
  // An answer is queued before the press that needs it, because the alert is presented, and looks
  // for its answer, while the press is still being handled.
  answer("OK");
  pressDone(*editor);
  ASSERT_NO_FATAL_FAILURE(goOffline());
  answer("OK");
  pressDone(*editor);
  EXPECT_EQ(alerts(), (std::vector<std::string>{
                          "Duplicate Entry | \"WORK\" is already being used to describe another account. Please "
                          "choose another name.",
                          "No Internet Connection | You must have an internet connection to edit your email "
                          "accounts."}));
  // Nothing was sent, the editor stays with what was typed.
  EXPECT_EQ(sent("ACCOUNT_UPDATE"), before);
  // The pointers are compared, so the row must hold the very same editor. One rebuilt with the
  // typed text copied over would not pass.
  EXPECT_EQ(editorOf(gmail()), editor);
  EXPECT_EQ(editor->accountDetailsView()->nameTextField()->stringValue(), "Maya");
  EXPECT_EQ(editor->accountDetailsView()->descriptionTextField()->stringValue(), "WORK");
}

TEST_F(AccountEditorTest, ARefusedOrImpossibleUpdateAlertsWithTheEditTexts) {
  const std::string net = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(settle());
  // The server fails the update: the editor stays open with the typed name.
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  type(*editor, "Maya L.", std::nullopt);
  // One ACCOUNT_UPDATE is made to fail. The failure has to be set up after any helper that sends
  // the same request, or that helper would use it up.
  server_->fail_next("ACCOUNT_UPDATE", 1, "X1");
  answer("OK");
  pressDone(*editor);
  ASSERT_TRUE(drain_until([&] { return !answers_.presentations().empty(); }));
  EXPECT_EQ(alerts().back(),
            "Connection Error | We're having trouble editing that account. Please check your connection and try "
            "again.");
  EXPECT_EQ(editorOf(gmail()), editor);
  EXPECT_EQ(editor->accountDetailsView()->nameTextField()->stringValue(), "Maya L.");

  // An editor whose account went meanwhile hears code 5 from the core.
  std::shared_ptr<EditAccountView> gone = edit(net);
  ASSERT_TRUE(gone);
  auto removed = std::make_shared<Handoff<std::string>>();
  kestrun::Api::removeEmailAccount(
      net, false, [removed](const std::string& id) { removed->set(id); },
      [removed](kestrun::KSAccountActionErrorType) { removed->set(""); });
  ASSERT_EQ(removed->wait(), std::optional<std::string>(net));
  // A changed name is needed here: with the fields as shown, Done would send nothing and the core
  // would have no chance to report the missing account.
  type(*gone, "Jon", std::nullopt);
  answer("OK");
  // The handler is called directly because the account has been removed and its row may leave the
  // list. The test's own pointer keeps the editor alive, and the handler is expected to manage
  // without a sender.
  gone->doneButtonHandler(nullptr);
  ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() == 2; }));
  EXPECT_EQ(alerts().back(), "Account Error | That account does not exist on this device.");
}

// In each case a request is started, the test's reference is dropped and the pane is opened anew
// while the answer may be outstanding. Both views must be gone at once, and the effect must still
// arrive at the core, the server or the event log.
TEST_F(AccountEditorTest, AnAnswerInFlightHoldsNoViewAndStillFinishesItsWork) {
  // The core drops its blocks on its own thread: a pane closed while the server works must leave
  // the editor and its aliases with no owner there.
  const size_t signIns = sent("USER_SET_AUTO_AUTH");
  const struct {
    const char* what;
    std::function<void(EditAccountView&)> act;
    std::function<bool()> answered;
  } cases[] = {
      {"Done",
       [&](EditAccountView& e) {
         type(e, "Maya L.", std::nullopt);
         pressDone(e);
       },
       [&] { return kestrun::Api::emailAccountWithID(gmail())->emailName() == "Maya L."; }},
      {"sign-in box", [](EditAccountView& e) { e.autoSigninCheckbox()->performClick(); },
       [&] { return sent("USER_SET_AUTO_AUTH") == signIns + 1; }},
      {"new alias",
       [&](EditAccountView& e) {
         // This pointer ends with the lambda. Kept any longer, it would hold the aliases view and
         // make the expiry check below fail for a reason that lies in the test.
         std::shared_ptr<GmailAliasesView> aliases = openNewAliasRow(e);
         aliases->newAliasTextField()->setStringValue("maya@alias.example");
         press(rowOf<SubTableCellView>(*aliases->tableView(), 1)->button());
       },
       [&] { return eventsOf("user_created_alias").size() == 1; }},
  };
  for (const auto& c : cases) {
    std::shared_ptr<EditAccountView> editor = edit(gmail());
    ASSERT_TRUE(editor) << c.what;
    c.act(*editor);
    // Weak pointers are taken while the views still live, and the strong one is released before
    // open() replaces the pane. After that only a callback still in flight could keep the views
    // alive, which is what the two checks look for.
    std::weak_ptr<EditAccountView> weakEditor = editor;
    std::weak_ptr<GmailAliasesView> weakAliases = aliasesOf(*editor);
    editor.reset();
    open();
    EXPECT_TRUE(weakEditor.expired()) << c.what;
    EXPECT_TRUE(weakAliases.expired()) << c.what;
    ASSERT_TRUE(drain_until(c.answered)) << c.what;
    // The cases share one account and one pane, so each is brought to rest before the next edit
    // starts. The name set by the first case stays in place and is checked again after the loop.
    ASSERT_NO_FATAL_FAILURE(settle());
  }
  // The last update is the one from the new-alias case, and it carries the account's aliases as a
  // list of address objects.
  EXPECT_EQ(received("ACCOUNT_UPDATE").back()["aliases"],
            Json(Json::array{Json::object{{"address", "maya@alias.example"}}}));
  EXPECT_EQ(kestrun::Api::emailAccountWithID(gmail())->emailName(), "Maya L.");
  EXPECT_TRUE(answers_.presentations().empty());
}

TEST_F(AccountEditorTest, AnAccountGoneLeavesTheEditSet) {
  const std::string net = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(edit(net));
  auto removed = std::make_shared<Handoff<std::string>>();
  kestrun::Api::removeEmailAccount(
      net, false, [removed](const std::string& id) { removed->set(id); },
      [removed](kestrun::KSAccountActionErrorType) { removed->set(""); });
  ASSERT_EQ(removed->wait(), std::optional<std::string>(net));
  // The removal's answer can come before the list has heard of it, so the edit set is examined
  // only once the row is gone. An id left in the set would have the pane treat a missing account
  // as being edited.
  ASSERT_TRUE(drain_until([&] { return accounts().rowIndexForEmailAccountID(net) < 0; }));
  EXPECT_EQ(accounts().editableAccountIDs().count(net), 0u);
}

TEST_F(AccountEditorTest, ACoreChangeKeepsWhatWasTypedAndUntouchedFieldsFollowIt) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  std::shared_ptr<GmailAliasesView> aliases = openNewAliasRow(*editor);
  aliases->newAliasTextField()->setStringValue("maya@alias.example");
  // The name is left alone on purpose: it should follow the core's new value, while the typed
  // description must not be overwritten by it.
  type(*editor, std::nullopt, "Personal");
  std::shared_ptr<kestrun::KTEditableLabel> description = editor->accountDetailsView()->descriptionTextField();
  ASSERT_TRUE(window_->makeFirstResponder(description.get()));

  // Elsewhere the account is renamed and described, and gains an alias; the pane refreshes on each.
  ASSERT_NO_FATAL_FAILURE(rename(gmail(), "Maya L.", "Other"));
  ASSERT_NO_FATAL_FAILURE(addAlias(gmail(), "a1@alias.example"));
  window_->layoutIfNeeded();
  ASSERT_EQ(editorOf(gmail()), editor);
  // The header follows the stored description, now "Other", although the field beneath it still
  // holds the unsent "Personal".
  EXPECT_EQ(editorRow<KTPreferencesTableViewLabelCell>(*editor, 0)->label()->stringValue(), "Other");
  EXPECT_EQ(editor->accountDetailsView()->nameTextField()->stringValue(), "Maya L.");
  EXPECT_EQ(description->stringValue(), "Personal");
  EXPECT_EQ(window_->firstResponder(), description.get());
  ASSERT_EQ(aliasesOf(*editor), aliases);
  EXPECT_EQ(aliases->aliases().size(), 1u);
  EXPECT_TRUE(aliases->hasNewAliasRow());
  EXPECT_EQ(aliases->newAliasTextField()->stringValue(), "maya@alias.example");
  // The aliases row counts its header, the alias added elsewhere and the open new-alias row: 32 *
  // 3 + 16 = 112. With 288 for the other rows the account's row is 400 high.
  EXPECT_EQ(accounts().tableView()->rectOfRow(1).height(), 288 + 32 * 3 + 16);

  // Done sends the typed description with the name as now stored, and its answer closes the editor.
  pressDone(*editor);
  ASSERT_TRUE(drain_until([&] { return accounts().editableAccountIDs().empty(); }));
  EXPECT_EQ(received("ACCOUNT_UPDATE").back()["name"], Json("Maya L."));
  EXPECT_EQ(received("ACCOUNT_UPDATE").back()["description"], Json("Personal"));
}

// Each refresh of the pane comes between two keys; the caret stays where typing left it.
TEST_F(AccountEditorTest, TypingGoesOnWhereItWasThroughRefreshesThatChangeRows) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  std::shared_ptr<kestrun::KTEditableLabel> description = editor->accountDetailsView()->descriptionTextField();
  ASSERT_TRUE(window_->makeFirstResponder(description.get()));
  ASSERT_NO_FATAL_FAILURE(typeKeys("Pers"));

  ASSERT_NO_FATAL_FAILURE(rename(gmail(), "Maya L.", "Other"));
  ASSERT_NO_FATAL_FAILURE(typeKeys("on"));
  const std::string net = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(settle());
  // Row 0 is not an account's row, so an index above zero means the new account is listed. Later,
  // with one account left, the table has two rows.
  ASSERT_TRUE(drain_until([&] { return accounts().rowIndexForEmailAccountID(net) > 0; }));
  window_->layoutIfNeeded();
  ASSERT_NO_FATAL_FAILURE(typeKeys("a"));
  auto removed = std::make_shared<Handoff<std::string>>();
  kestrun::Api::removeEmailAccount(
      net, false, [removed](const std::string& id) { removed->set(id); },
      [removed](kestrun::KSAccountActionErrorType) { removed->set(""); });
  ASSERT_EQ(removed->wait(), std::optional<std::string>(net));
  ASSERT_TRUE(drain_until([&] { return accounts().rowIndexForEmailAccountID(net) < 0; }));
  window_->layoutIfNeeded();
  ASSERT_NO_FATAL_FAILURE(typeKeys("l"));

  EXPECT_EQ(description->stringValue(), "Personal");
  EXPECT_EQ(window_->firstResponder(), description.get());
  ASSERT_EQ(editorOf(gmail()), editor);
  EXPECT_EQ(accounts().tableView()->numberOfRows(), 2);
  EXPECT_EQ(editorRow<KTPreferencesTableViewLabelCell>(*editor, 0)->label()->stringValue(), "Other");
}

// Only opening the new-alias row gives it the keyboard; a refresh while the user types elsewhere
// leaves the focus there.
TEST_F(AccountEditorTest, AnOpenNewAliasRowTakesNoKeyboardOnARefresh) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  std::shared_ptr<GmailAliasesView> aliases = openNewAliasRow(*editor);
  // Opening the row moves the focus to its field. This is checked first, so that the later move to
  // the description is a real change of focus which a refresh could undo.
  ASSERT_EQ(window_->firstResponder(), aliases->newAliasTextField().get());
  ASSERT_NO_FATAL_FAILURE(typeKeys("maya@"));
  std::shared_ptr<kestrun::KTEditableLabel> description = editor->accountDetailsView()->descriptionTextField();
  ASSERT_TRUE(window_->makeFirstResponder(description.get()));
  ASSERT_NO_FATAL_FAILURE(typeKeys("Pers"));

  ASSERT_NO_FATAL_FAILURE(rename(gmail(), "Maya L.", "Other"));
  ASSERT_NO_FATAL_FAILURE(addAlias(gmail(), "a1@alias.example"));
  window_->layoutIfNeeded();
  ASSERT_NO_FATAL_FAILURE(typeKeys("onal"));

  EXPECT_EQ(window_->firstResponder(), description.get());
  EXPECT_EQ(description->stringValue(), "Personal");
  EXPECT_TRUE(aliases->hasNewAliasRow());
  // Had the refresh given the focus back to this field, the remaining "onal" would have ended up
  // here instead of in the description.
  EXPECT_EQ(aliases->newAliasTextField()->stringValue(), "maya@");
}

// --- Automatic sign-in. ---

TEST_F(AccountEditorTest, TheSignInBoxSendsItsStateAndRevertsOfflineAndOnFailure) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->autoSigninCheckbox()->isEnabled());
  // The starting state is read, not assumed, and the expectations are written relative to it, so
  // the test holds whichever way the sample account is set.
  const bool initial = editor->autoSigninCheckbox()->state() == kui::kOnState;
  // The state and the image are checked together, because a revert that resets one and forgets the
  // other would leave a box that looks different from what it reports.
  auto shows = [](const EditAccountView& e, bool on) {
    return (e.autoSigninCheckbox()->state() == kui::kOnState) == on &&
           e.autoSigninCheckbox()->image().name == (on ? "settings-checked" : "settings-unchecked");
  };
  ASSERT_TRUE(shows(*editor, initial));
  const size_t before = sent("USER_SET_AUTO_AUTH");

  // Offline: the alert, and the box as it was.
  ASSERT_NO_FATAL_FAILURE(goOffline());
  answer("OK");
  editor->autoSigninCheckbox()->performClick();
  // The offline check is answered within the click, so the box is back already. After a server
  // refusal it reverts only when the answer arrives, hence the wait further down.
  EXPECT_TRUE(shows(*editor, initial));
  ASSERT_NO_FATAL_FAILURE(goOnline());

  // Refused by the server: "Save Error", and the box as it was.
  server_->fail_next("USER_SET_AUTO_AUTH", 1, "X1");
  answer("OK");
  editor->autoSigninCheckbox()->performClick();
  ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() == 2; }));
  EXPECT_TRUE(shows(*editor, initial));
  EXPECT_EQ(alerts(), (std::vector<std::string>{
                          "No Internet Connection | You must have an internet connection to change your sign-in "
                          "preference.",
                          "Save Error | There was an error changing your sign-in preference."}));

  // Accepted: the server has the new state, and so does the editor.
  editor->autoSigninCheckbox()->performClick();
  // The refused request and the accepted one make two; the offline click adds none.
  ASSERT_TRUE(drain_until([&] { return sent("USER_SET_AUTO_AUTH") == before + 2; }));
  EXPECT_EQ(received("USER_SET_AUTO_AUTH").back()["auto_authorize"], Json(!initial));
  // The editor is looked up again because the pane refreshes when the account changes, and the new
  // state must show in whatever editor the row then holds.
  ASSERT_TRUE(drain_until([&] {
    auto shown = editorOf(gmail());
    return shown && shows(*shown, !initial);
  }));
}

TEST_F(AccountEditorTest, TheSignInBoxIsDisabledWhenBuiltOffline) {
  ASSERT_NO_FATAL_FAILURE(goOffline());
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->autoSigninCheckbox()->isEnabled());
  // Whether the box is enabled is settled when the editor is built: coming back online does not
  // enable it. In the same way a box built online stays clickable offline, which is how the alert
  // in the previous test can be reached.
  ASSERT_NO_FATAL_FAILURE(goOnline());
  EXPECT_FALSE(editor->autoSigninCheckbox()->isEnabled());
}

// --- Removal. ---

TEST_F(AccountEditorTest, TheSheetsAnswersRemoveHereEverywhereOrNothing) {
  const std::string net = addSampleAccount("acct-example-net");
  const std::string org = addSampleAccount("acct-example-org");
  ASSERT_NO_FATAL_FAILURE(settle());
  const struct {
    std::string account;
    const char* button;
    int globalRemove;  // -1: nothing sent
    int typeName;
  } cases[] = {
      {net, "Cancel", -1, 0},
      {net, "From this Device", 0, 2},
      {org, "From Kestrun Everywhere", 1, 3},
  };
  // This count moves on only when a removal was expected, so the Cancel case is compared with the
  // unchanged value. It also serves as the expected number of logged events.
  size_t removals = sent("ACCOUNT_REMOVE");
  // The sample Gmail account and the two added here. The events should report what remains after
  // each removal: 2, then 1.
  size_t left = 3;
  for (const auto& c : cases) {
    std::shared_ptr<EditAccountView> editor = edit(c.account);
    ASSERT_TRUE(editor) << c.button;
    answer(c.button);
    pressRemove(*editor);
    // The sheet is presented during the press and answered from the queue, so it is already the
    // latest presentation here.
    const kui::Presentation& sheet = answers_.presentations().back();
    EXPECT_TRUE(sheet.asSheet);
    EXPECT_EQ(sheet.messageText, "Do you really want to remove this account?");
    EXPECT_EQ(sheet.buttons, (std::vector<std::string>{"From this Device", "Cancel", "From Kestrun Everywhere"}));
    if (c.globalRemove < 0) {
      // Nothing signals that no request was sent, so the test settles first to give a wrongly sent
      // one time to reach the server.
      ASSERT_NO_FATAL_FAILURE(settle());
      EXPECT_EQ(sent("ACCOUNT_REMOVE"), removals);
      EXPECT_TRUE(kestrun::Api::emailAccountWithID(c.account));
      continue;
    }
    ASSERT_TRUE(drain_until([&] { return !kestrun::Api::emailAccountWithID(c.account); })) << c.button;
    ASSERT_EQ(sent("ACCOUNT_REMOVE"), ++removals);
    EXPECT_EQ(received("ACCOUNT_REMOVE").back()["global_remove"].int_value(), c.globalRemove) << c.button;
    --left;
    ASSERT_TRUE(drain_until([&] { return eventsOf("user_unlinked_email").size() == removals; }));
    const Json logged = eventsOf("user_unlinked_email").back();
    EXPECT_EQ(logged["num_existing"], Json(static_cast<int>(left))) << c.button;
    EXPECT_EQ(logged["from_everywhere"], Json(c.globalRemove == 1)) << c.button;
    // The list drops the account once the core reports it.
    ASSERT_TRUE(drain_until([&] { return accounts().rowIndexForEmailAccountID(c.account) < 0; }));
  }
  // Accounts remain: the shell was not asked to take over.
  EXPECT_EQ(std::count(shell_->journal.begin(), shell_->journal.end(), "lastEmailRemoved"), 0);
}

TEST_F(AccountEditorTest, RemovalWithoutAConnectionAlertsWithTheDeleteTexts) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  kestrun::Api::disconnect();
  ASSERT_TRUE(drain_until([] { return !kestrun::Api::isConnected(); }));
  ASSERT_NO_FATAL_FAILURE(goOffline());
  // Two answers are queued in the order they are used: the first for the sheet, which still
  // appears without a connection, the second for the error alert that follows the failed removal.
  answer("From this Device");
  answer("OK");
  pressRemove(*editor);
  ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() == 2; }));
  EXPECT_EQ(alerts().back(),
            "Connection Error | We're having trouble deleting that account. Please check your connection and try "
            "again.");
  EXPECT_TRUE(kestrun::Api::hasAccounts());
}

TEST_F(AccountEditorTest, RemovingTheLastAccountHandsOverToTheShellBeforeTheEvent) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  answer("From this Device");
  pressRemove(*editor);
  ASSERT_TRUE(drain_until([&] {
    return std::count(shell_->journal.begin(), shell_->journal.end(), "event user_unlinked_email") == 1;
  }));
  // The whole journal is compared, so the order counts: the main window is torn down and the shell
  // takes over before the event is logged, and nothing else may be recorded.
  EXPECT_EQ(shell_->journal,
            (std::vector<std::string>{"tearDownMainWindow", "lastEmailRemoved", "event user_unlinked_email"}));
  ASSERT_EQ(eventsOf("user_unlinked_email").size(), 1u);
  EXPECT_EQ(eventsOf("user_unlinked_email")[0]["num_existing"], Json(0));
  EXPECT_FALSE(kestrun::Api::hasAccounts());
}

// --- Aliases. ---

TEST_F(AccountEditorTest, WithoutAliasesAddAliasOpensARowOfItsOwn) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  std::shared_ptr<GmailAliasesView> aliases = aliasesOf(*editor);
  ASSERT_TRUE(aliases);
  EXPECT_EQ(aliases->tableView()->numberOfRows(), 1);
  // The header row alone: 32 + 16 = 48. The opened row adds another 32, making 80, and that height
  // must pass through the editor to the pane's table.
  EXPECT_EQ(aliases->intrinsicContentSize().height, 48);
  auto header = rowOf<SubTableCellView>(*aliases->tableView(), 0);
  EXPECT_EQ(header->label()->stringValue(), "Gmail Aliases");
  EXPECT_EQ(header->button(), aliases->addAliasesButton());

  press(aliases->addAliasesButton());
  EXPECT_EQ(aliases->tableView()->numberOfRows(), 2);
  EXPECT_EQ(aliases->intrinsicContentSize().height, 80);
  // The button is disabled while a new row is open, so there is one unsaved alias at a time. It is
  // enabled again when the alias has been accepted.
  EXPECT_FALSE(aliases->addAliasesButton()->isEnabled());
  EXPECT_EQ(editor->gmailAliasesRowHeight(), 80);
  EXPECT_EQ(editor->intrinsicContentSize().height, 288 + 80);
  EXPECT_EQ(accounts().tableView()->rectOfRow(1).height(), 288 + 80);
}

TEST_F(AccountEditorTest, ThreeAliasesThenANewFocusedRowAndTheEditorHearsTheHeight) {
  for (const char* address : {"a1@alias.example", "a2@alias.example", "a3@alias.example"})
    ASSERT_NO_FATAL_FAILURE(addAlias(gmail(), address));
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  std::shared_ptr<GmailAliasesView> aliases = aliasesOf(*editor);
  ASSERT_TRUE(aliases);
  // Row 0 is the aliases header, so alias number r sits in row r and is entry r - 1 of aliases().
  auto row = [&](int64_t r) { return rowOf<SubTableCellView>(*aliases->tableView(), r); };
  EXPECT_EQ(aliases->intrinsicContentSize().height, 144);
  for (int64_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(row(r)->label()->stringValue(), "Alias " + std::to_string(r));
    EXPECT_EQ(std::dynamic_pointer_cast<kui::TextField>(row(r)->textField())->stringValue(),
              aliases->aliases()[r - 1].emailAddress());
    // The last row draws no separator, which here means rows 1 and 2 have one and row 3 has none.
    // Opening a new row makes row 3 an inner row, so it gains the line.
    EXPECT_EQ(row(r)->drawSeparator(), r < 3) << r;
  }

  press(aliases->addAliasesButton());
  window_->layoutIfNeeded();
  EXPECT_TRUE(row(3)->drawSeparator());
  EXPECT_EQ(row(4)->label()->stringValue(), "Alias 4");
  EXPECT_FALSE(row(4)->drawSeparator());
  ASSERT_TRUE(aliases->newAliasTextField());
  EXPECT_EQ(window_->firstResponder(), aliases->newAliasTextField().get());
  // Header, three aliases and the new row: 32 * 5 + 16 = 176. The same figure must appear in the
  // view itself, in the editor's row 3 and, added to 288, in the pane's row.
  EXPECT_EQ(aliases->intrinsicContentSize().height, 176);
  EXPECT_EQ(editor->gmailAliasesRowHeight(), 176);
  EXPECT_EQ(editor->tableView()->rectOfRow(3).height(), 176);
  EXPECT_EQ(accounts().tableView()->rectOfRow(1).height(), 288 + 176);
}

TEST_F(AccountEditorTest, AnAddedAliasReachesTheServerAndARefusedOneKeepsItsRow) {
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  std::shared_ptr<GmailAliasesView> aliases = openNewAliasRow(*editor);
  // With no aliases stored, the new row is row 1, right below the header. The button is fetched on
  // each use, so that a rebuilt row does not leave the test pressing an old one.
  auto done = [&] { return rowOf<SubTableCellView>(*aliases->tableView(), 1)->button(); };
  const size_t before = sent("ACCOUNT_UPDATE");

  // Not an address: nothing is sent.
  for (const char* typed : {"maya", "maya@", "maya@nodomain"}) {
    aliases->newAliasTextField()->setStringValue(typed);
    answer("OK");
    press(done());
    EXPECT_EQ(alerts().back(), "Invalid Email address | That is not a valid email address. Please enter it again.")
        << typed;
    EXPECT_EQ(sent("ACCOUNT_UPDATE"), before) << typed;
  }

  // Refused by the server: the row stays with the text.
  aliases->newAliasTextField()->setStringValue("maya@alias.example");
  server_->fail_next("ACCOUNT_UPDATE", 1, "X1");
  answer("OK");
  press(done());
  ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() == 4; }));
  EXPECT_EQ(alerts().back(), "Cannot add alias | There was an error adding the alias. Please try again.");
  EXPECT_TRUE(aliases->hasNewAliasRow());
  EXPECT_EQ(aliases->newAliasTextField()->stringValue(), "maya@alias.example");
  EXPECT_EQ(sent("ACCOUNT_UPDATE"), before + 1);

  // Accepted: the row closes, the event is logged, and the editor then shows the alias.
  press(done());
  ASSERT_TRUE(drain_until([&] { return !aliases->hasNewAliasRow(); }));
  EXPECT_TRUE(aliases->addAliasesButton()->isEnabled());
  const std::vector<Json> updates = received("ACCOUNT_UPDATE");
  EXPECT_EQ(updates.back()["aliases"], Json(Json::array{Json::object{{"address", "maya@alias.example"}}}));
  EXPECT_EQ(eventsOf("user_created_alias").size(), 1u);
  ASSERT_TRUE(drain_until([&] {
    auto shown = editorOf(gmail());
    auto rebuilt = shown ? aliasesOf(*shown) : nullptr;
    return rebuilt && rebuilt->aliases().size() == 1;
  }));
}

TEST_F(AccountEditorTest, RemovingAnAliasIsLoggedAndARefusalAlerts) {
  ASSERT_NO_FATAL_FAILURE(addAlias(gmail(), "a1@alias.example"));
  std::shared_ptr<EditAccountView> editor = edit(gmail());
  ASSERT_TRUE(editor);
  // The alias's button is reached through the editor currently on show, since a refresh may have
  // replaced the views seen earlier. Row 1 is the first alias.
  auto close = [&] {
    auto shown = editorOf(gmail());
    return rowOf<SubTableCellView>(*aliasesOf(*shown)->tableView(), 1)->button();
  };

  server_->fail_next("ACCOUNT_UPDATE", 1, "X1");
  answer("OK");
  press(close());
  ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() == 1; }));
  EXPECT_EQ(alerts().back(), "Cannot remove alias | There was an error removing this alias. Please try again.");
  // The event belongs to a completed removal, so a refused one must leave no trace in the log.
  EXPECT_TRUE(eventsOf("user_deleted_alias").empty());

  press(close());
  // Three effects are awaited one by one: the core no longer resolves the address, the event is
  // logged, and the aliases view on show is empty.
  ASSERT_TRUE(drain_until([] { return kestrun::Api::accountIDForEmailAddress("a1@alias.example").empty(); }));
  ASSERT_TRUE(drain_until([&] { return eventsOf("user_deleted_alias").size() == 1; }));
  ASSERT_TRUE(drain_until([&] {
    auto shown = editorOf(gmail());
    auto rebuilt = shown ? aliasesOf(*shown) : nullptr;
    return rebuilt && rebuilt->aliases().empty();
  }));
}

// Ten aliases on a core without a server.
class TenAliasesTest : public SeededAccountsTest {
 protected:
  TenAliasesTest() {
    Json::array records{accountRecord("G", "g@gmail.example", 1)};
    for (int i = 0; i < 10; ++i)
      records.push_back(accountRecord("G" + std::to_string(i), "g" + std::to_string(i) + "@alias.example", 1, "", "G"));
    installCoreWithAccounts(records);
  }
  kui::testing::ScriptedAnswers answers_;
};

TEST_F(TenAliasesTest, TheRowOpensButDoneRefusesWhateverWasTyped) {
  auto window = std::make_shared<kui::Window>(kui::Size{448, 600});
  std::shared_ptr<GmailAliasesView> aliases = GmailAliasesView::create("G", std::nullopt);
  window->setContentView(aliases);
  // Ten aliases and the header make eleven rows: 32 * 11 + 16 = 368. The row opened next therefore
  // has index 11.
  EXPECT_EQ(aliases->intrinsicContentSize().height, 32 * 11 + 16);
  aliases->addAliasButtonHandler(nullptr);
  window->layoutIfNeeded();
  // The limit is checked before the address: even a text that is no address gets the message about
  // the maximum, not the one about an invalid address.
  for (const char* typed : {"new@alias.example", "not an address"}) {
    aliases->newAliasTextField()->setStringValue(typed);
    answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    auto row = std::dynamic_pointer_cast<SubTableCellView>(aliases->tableView()->viewAtRow(11, true));
    ASSERT_TRUE(row);
    // The button itself is passed because the handler finds its row through the sender, as the
    // stray button below confirms.
    aliases->doneButtonHandler(row->button().get());
    ASSERT_FALSE(answers_.presentations().empty());
    EXPECT_EQ(answers_.presentations().back().messageText, "Maximum Aliases Reached") << typed;
    EXPECT_EQ(answers_.presentations().back().informativeText,
              "Kestrun limits you to 10 aliases per email account. Please remove one of your 10 aliases if you'd "
              "like to add a new one.");
  }
  // A button whose row is gone does nothing.
  auto stray = std::make_shared<kestrun::KTLinkButton>();
  aliases->doneButtonHandler(stray.get());
  aliases->deleteButtonHandler(stray.get());
  // Two typed texts gave two alerts, and the stray calls must add none.
  EXPECT_EQ(answers_.presentations().size(), 2u);
  window->setContentView(nullptr);
}

}  // namespace
}  // namespace kestrun_test
