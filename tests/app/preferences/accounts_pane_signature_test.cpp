// The Accounts pane's commit of the signature being edited, over the real bridge and core with the
// local sync server and the signature editors over the recording web view: an unchanged text
// stores and logs nothing, a change of letter case alone is stored and logged with its length in
// UTF-16 units, choosing another account stores the first one's text first (the page's answer,
// though the editor shows the other's by then), an answer that comes late is stored once and a
// new editor, or the editor of an account chosen again, waits for it, and nothing the user has
// not seen is stored: not before the editor's page has loaded, not while no common editor exists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accounts_pane_fixture.h"
#include "app/preferences/signature_reads.h"
#include "ui/kit/headless/recording_web_view.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::EditSignatureCellView;
using kestrun::LibKestrun;

constexpr char kHi[] = "hi \xF0\x9F\x98\x80";      // hi 😀
constexpr char kHiCap[] = "Hi \xF0\x9F\x98\x80";   // Hi 😀

kui::RecordingWebView& pageOf(const EditSignatureCellView& cell) {
  return dynamic_cast<kui::RecordingWebView&>(cell.webView()->webView());
}

// The page finishes loading and reports what the content holds, as the signature script does:
// first the text it was given, then what the user typed.
void loadAndType(const EditSignatureCellView& cell, const std::string& typed) {
  kui::RecordingWebView& page = pageOf(cell);
  page.finishLoad();
  const std::string given = cell.text();
  ASSERT_TRUE(page.postMessage("signature", "kestrun", Json::object{{"event", "setText"}, {"html", given}}));
  ASSERT_TRUE(page.postMessage("signature", "kestrun", Json::object{{"event", "textDidChange"}, {"html", typed}}));
  ASSERT_EQ(cell.text(), typed);
}

// The page answers the reads of its text still unanswered, as holding `html`.
void answerReads(const EditSignatureCellView& cell, const std::string& html) {
  kui::RecordingWebView& page = pageOf(cell);
  for (size_t i = 0; i < page.evaluations().size(); ++i) {
    if (page.evaluations()[i].script == "getText()" && !page.evaluations()[i].answered) {
      ASSERT_TRUE(page.answerEvaluation(i, kui::WebResult{Json(html), std::nullopt}));
    }
  }
}

// The getText() reads the page was asked for.
size_t readsOf(const EditSignatureCellView& cell) {
  size_t reads = 0;
  for (const kui::RecordingWebView::Evaluation& e : pageOf(cell).evaluations()) {
    reads += e.script == "getText()";
  }
  return reads;
}

class PaneSignatureTest : public AccountsPaneTest {
 protected:
  void TearDown() override {
    // A read left open would keep every later editor of its account waiting.
    EXPECT_FALSE(kestrun::signatureReadsOutstanding());
    AccountsPaneTest::TearDown();
  }
  // Stores a signature and waits for the user's state the server pushes after its update: come
  // later, its accounts would refresh the pane the test has opened since and put new editors in
  // place of those the test types into.
  void storeSignature(const std::string& text, const std::string& accountID) {
    ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [&] { LibKestrun::setEmailSignature(text, accountID); }));
  }
  // The signatures the server was sent since the test's start.
  std::vector<Json> sentSignatures() {
    std::vector<Json> sent;
    for (const Json& update : preferenceUpdates()) {
      for (const auto& [key, value] : update.object_items()) {
        if (key.find("signature") != std::string::npos && key != "has_account_specific_signatures")
          sent.push_back(value);
      }
    }
    return sent;
  }
  std::vector<Json> logged() { return eventsOf("user_edited_signature"); }
  // Commits as leaving the pane does; the common editor's page answers with what it reported.
  void commit() {
    pane_->commitChanges();
    if (std::shared_ptr<EditSignatureCellView> editor = pane_->signatureView()->cellView()) {
      ASSERT_NO_FATAL_FAILURE(answerReads(*editor, editor->text()));
    }
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
  }
};

TEST_F(PaneSignatureTest, AnUnchangedCommonSignatureStoresNothingAndACaseChangeIsStored) {
  ASSERT_NO_FATAL_FAILURE(storeSignature(kHi, ""));
  updatesBefore_ = received("PREFERENCE_UPDATE").size();
  kestrun::AccountsPreferencesViewController& pane = open();
  ASSERT_EQ(pane.signatureView()->useSameSignatureCheckbox()->state(), kui::kOnState);
  std::shared_ptr<EditSignatureCellView> editor = pane.signatureView()->cellView();
  ASSERT_TRUE(editor);

  // Before the page has loaded, and after it with nothing typed: nothing is stored or logged.
  ASSERT_NO_FATAL_FAILURE(commit());
  ASSERT_NO_FATAL_FAILURE(loadAndType(*editor, kHi));
  ASSERT_NO_FATAL_FAILURE(commit());
  EXPECT_TRUE(sentSignatures().empty());
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(""), kHi);

  // One letter's case: stored, and logged with 5 UTF-16 units ("Hi ", then the emoji's two).
  ASSERT_NO_FATAL_FAILURE(loadAndType(*editor, kHiCap));
  ASSERT_NO_FATAL_FAILURE(commit());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(""), kHiCap);
  EXPECT_FALSE(sentSignatures().empty());
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0]["length"], Json(5));
  // Committed again: the same text, nothing more.
  ASSERT_NO_FATAL_FAILURE(commit());
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(PaneSignatureTest, ACommitBeforeTheFirstLoadLeavesTheStoredSignature) {
  ASSERT_NO_FATAL_FAILURE(storeSignature(kHi, ""));
  kestrun::AccountsPreferencesViewController& pane = open();
  ASSERT_TRUE(pane.signatureView()->cellView());
  // The page is still empty: its HTML is not the user's text.
  EXPECT_EQ(pane.signatureView()->commonSignature(), std::optional<std::string>(kHi));
  // As the window closes: the commit, then the tear-down.
  ASSERT_NO_FATAL_FAILURE(commit());
  pane.tearDown();
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(""), kHi);
  EXPECT_TRUE(logged().empty());
}

TEST_F(PaneSignatureTest, ChoosingAnotherAccountStoresTheFirstAccountsTextFirst) {
  const std::string second = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(storeSignature("common", ""));
  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { LibKestrun::setHasAccountSpecificSignatures(true); }));
  kestrun::AccountsPreferencesViewController& pane = open();
  ASSERT_EQ(pane.signatureView()->useSameSignatureCheckbox()->state(), kui::kOffState);
  kestrun::EditSpecificSignatureView& perAccount = *pane.signatureView()->editSpecificSignatureView();
  perAccount.layoutSubtreeIfNeeded();
  ASSERT_TRUE(perAccount.selectedAccountID());
  const std::string first = *perAccount.selectedAccountID();
  ASSERT_NO_FATAL_FAILURE(loadAndType(*perAccount.editSignatureCellView(), "typed for the first"));

  perAccount.popUpButton()->chooseItemAtIndex(1);
  EXPECT_NE(perAccount.selectedAccountID(), std::optional<std::string>(first));
  ASSERT_NO_FATAL_FAILURE(answerReads(*perAccount.editSignatureCellView(), "typed for the first"));
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(first), "typed for the first");
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0]["length"], Json(19));
  // The other account's signature is untouched.
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(first == second ? idOf(sampleAddress()) : second), "common");
}

// The page's answer comes after the editor showed another text, or after another editor started:
// the text reported so far is stored at once, the answer once it comes, under the account it was
// read for; the new editor shows it, and until then holds nothing a commit could store.
TEST_F(PaneSignatureTest, ALateAnswerIsStoredOnceAndANewEditorWaitsForIt) {
  ASSERT_NO_FATAL_FAILURE(storeSignature(kHi, ""));
  kestrun::AccountsPreferencesViewController& pane = open();
  std::shared_ptr<EditSignatureCellView> editor = pane.signatureView()->cellView();
  ASSERT_TRUE(editor);
  ASSERT_NO_FATAL_FAILURE(loadAndType(*editor, "hi there"));
  // The window closes with "!" in the page, not yet reported, and opens again at once.
  pane.commitChanges();
  pane.tearDown();
  // What the page reported is stored already: the core may be gone before the page answers.
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(""), "hi there");
  kestrun::AccountsPreferencesViewController& reopened = open();
  std::shared_ptr<EditSignatureCellView> next = reopened.signatureView()->cellView();
  ASSERT_TRUE(next && next != editor);
  EXPECT_EQ(next->text(), "") << "the new editor showed the text before the answer";
  // Its page is quick, and the window closes again: a waiting editor has nothing to store, and its
  // empty page is not read.
  pageOf(*next).finishLoad();
  reopened.commitChanges();
  EXPECT_EQ(readsOf(*next), 0u);

  ASSERT_NO_FATAL_FAILURE(answerReads(*editor, "hi there!"));
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(""), "hi there!");
  EXPECT_EQ(next->text(), "hi there!");
  EXPECT_EQ(next->account(), std::optional<std::string>(""));
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0]["length"], Json(9));
}

// Back to the first account while its read is outstanding: the editor still shows the second's
// text, which no commit stores under the first.
TEST_F(PaneSignatureTest, ChoosingTheFirstAccountAgainWaitsForItsRead) {
  const std::string second = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(storeSignature("common", ""));
  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { LibKestrun::setHasAccountSpecificSignatures(true); }));
  kestrun::AccountsPreferencesViewController& pane = open();
  kestrun::EditSpecificSignatureView& perAccount = *pane.signatureView()->editSpecificSignatureView();
  perAccount.layoutSubtreeIfNeeded();
  ASSERT_TRUE(perAccount.selectedAccountID());
  const std::string first = *perAccount.selectedAccountID();
  const std::string other = first == second ? idOf(sampleAddress()) : second;
  const EditSignatureCellView& editor = *perAccount.editSignatureCellView();
  ASSERT_NO_FATAL_FAILURE(loadAndType(editor, "typed for the first"));

  perAccount.popUpButton()->chooseItemAtIndex(1);
  ASSERT_EQ(editor.account(), std::optional<std::string>(other));
  perAccount.popUpButton()->chooseItemAtIndex(0);
  ASSERT_EQ(perAccount.selectedAccountID(), std::optional<std::string>(first));
  EXPECT_FALSE(editor.account()) << "the editor holds the other account's text as its own";
  // The window closes: the other account's text is not stored under the first.
  pane.commitChanges();
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(first), "typed for the first");

  ASSERT_NO_FATAL_FAILURE(answerReads(editor, "typed for the first!"));
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(first), "typed for the first!");
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(other), "common");
  EXPECT_EQ(editor.account(), std::optional<std::string>(first));
  EXPECT_EQ(editor.text(), "typed for the first!");
}

TEST_F(PaneSignatureTest, TickingTheBoxBeforeTheRefreshStoresNoUnseenCommonText) {
  const std::string second = addSampleAccount("acct-example-net");
  ASSERT_NO_FATAL_FAILURE(storeSignature("common", ""));
  ASSERT_NO_FATAL_FAILURE(storeSignature("own", second));
  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { LibKestrun::setHasAccountSpecificSignatures(true); }));
  kestrun::AccountsPreferencesViewController& pane = open();
  ASSERT_FALSE(pane.signatureView()->cellView());
  // The box is ticked; the pane is left before the core's notice brings the common editor.
  pane.signatureView()->useSameSignatureCheckbox()->performClick();
  ASSERT_EQ(pane.signatureView()->useSameSignatureCheckbox()->state(), kui::kOnState);
  pane.commitChanges();
  pane.tearDown();
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(""), "common");
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(second), "common");  // the mode is now common
  LibKestrun::setHasAccountSpecificSignatures(true);
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(second), "own");
  EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace kestrun_test
