// The signature section over the real bridge and core with the local sync server, its editors over
// the recording web view: the page and what it may load or open, the text kept while evaluations
// answer later (given before the load, reported by the page, written in another spelling, reported
// out of order), dropped files, the mode check box with one and with two accounts, the per-account
// editor's account choice as accounts come and go, and "Reset to Default".
#include "app/preferences/signature_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/url_escaping.h"
#include "app/conversation/email_web_code_manager.h"
#include "pane_fixture.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/testing/scripted_answers.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::EditSignatureCellView;
using kestrun::EditSpecificSignatureView;
using kestrun::LibKestrun;
using kestrun::SignatureView;
using kui::NavigationPolicy;

constexpr char kHandler[] = "signature";
constexpr char kWorld[] = "kestrun";
constexpr char kAwkward[] = "a \"b\" \\ c \xC3\xA9 \xF0\x9F\x98\x80";  // a "b" \ c é 😀

kui::RecordingWebView& signaturePage(const EditSignatureCellView& cell) {
  return dynamic_cast<kui::RecordingWebView&>(cell.webView()->webView());
}

// The page tells the editor what its content holds, as the signature script does.
void report(const EditSignatureCellView& cell, const char* event, const std::string& html) {
  ASSERT_TRUE(
      signaturePage(cell).postMessage(kHandler, kWorld, Json::object{{"event", event}, {"html", html}}));
}

// The text a setText evaluation hands the page, unescaped; none for another script.
std::optional<std::string> textGiven(const kui::RecordingWebView::Evaluation& evaluation) {
  const std::string prefix = "setText(\"";
  const std::string& script = evaluation.script;
  if (!script.starts_with(prefix) || !script.ends_with("\")")) return std::nullopt;
  const std::string argument = script.substr(prefix.size(), script.size() - prefix.size() - 2);
  // The escaping leaves nothing that could end the string or the script.
  if (argument.find_first_of("\"\\'<>\n") != std::string::npos) return std::nullopt;
  return kestrun::percentUnescape(argument);
}

// What the committer saw each time the per-account editor asked it to store.
class RecordingCommitter : public kestrun::SignatureCommitter {
 public:
  void commitChanges() override {
    auto editor = editor_.lock();
    commits.push_back({editor ? editor->selectedAccountID().value_or("(none)") : "(gone)",
                       editor ? editor->signature() : ""});
  }
  void watch(const std::shared_ptr<EditSpecificSignatureView>& editor) { editor_ = editor; }

  std::vector<std::pair<std::string, std::string>> commits;  // account, text

 private:
  std::weak_ptr<EditSpecificSignatureView> editor_;
};

class SignatureSectionTest : public PaneTest {
 protected:
  SignatureSectionTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
  }

  // The section as the pane lays it out, its rows made.
  std::shared_ptr<SignatureView> makeSection() {
    auto section = std::make_shared<SignatureView>();
    section->setFrame({0, 0, 448, 336});
    section->layoutSubtreeIfNeeded();
    section->tableView()->viewAtRow(0, true);
    section->tableView()->viewAtRow(1, true);
    return section;
  }

  // The editor the box shows.
  static std::shared_ptr<kui::View> shown(const SignatureView& section) {
    const auto& subviews = section.editSignatureView()->subviews();
    return subviews.size() == 1 ? subviews.front() : nullptr;
  }

  void removeAccount(const std::string& accountID) {
    auto removed = std::make_shared<std::atomic<int>>(0);
    LibKestrun::removeEmailAccount(
        accountID, false, [removed](const std::string&) { *removed = 1; },
        [removed](kestrun::KSAccountActionErrorType) { *removed = -1; });
    ASSERT_TRUE(drain_until([&] { return *removed != 0; }));
    ASSERT_EQ(*removed, 1);
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
  }

  void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    ASSERT_TRUE(file.good()) << path;
  }

  kui::testing::ScriptedAnswers answers_;
};

TEST_F(SignatureSectionTest, ThePageRunsOnlyOurScriptsAndLoadsAndOpensNothingElse) {
  auto cell = std::make_shared<EditSignatureCellView>(kui::Rect{0, 0, 444, 240});
  kui::RecordingWebView& page = signaturePage(*cell);
  EXPECT_FALSE(page.configuration().javaScriptEnabled);
  ASSERT_EQ(page.loads().size(), 1u);
  const std::string& overrides = kestrun::EmailWebCodeManager::javascriptOverrides();
  const std::string* script = kestrun::EmailWebCodeManager::signatureJavascript();
  const std::string* css = kestrun::EmailWebCodeManager::composeCSS();
  ASSERT_TRUE(script && css);
  EXPECT_EQ(page.loads()[0].html,
            "<html><head><script type=\"text/javascript\"> " + overrides + " " + *script +
                "</script><style type=\"text/css\">" + *css +
                "</style></head><body><div id=\"content\" class=\"content\" contenteditable=\"true\" "
                "onkeyup=\"textDidChange(event)\"></div></body></html>");
  EXPECT_EQ(page.loads()[0].baseURL, "");
  // The inline script cannot run: the same scripts run as ours, in our world.
  ASSERT_EQ(page.userScripts().size(), 2u);
  EXPECT_EQ(page.userScripts()[0].source, overrides);
  EXPECT_EQ(page.userScripts()[1].source, *script);
  for (const kui::UserScript& user : page.userScripts()) EXPECT_EQ(user.world, kWorld);
  for (const char* function : {"setText", "getText", "becomeFirstResponder", "textDidChange"}) {
    EXPECT_NE(script->find(std::string("window.") + function + " = function"), std::string::npos) << function;
  }

  const struct {
    const char* url;
    bool loads;
  } resources[] = {{"http://example.com/logo.png", true}, {"https://example.com/logo.png", true},
                   {"data:image/png;base64,AAAA", true},  {"file:///etc/passwd", false},
                   {"kestrun://text_did_change", false},  {"ftp://example.com/x.png", false},
                   {"httpx://example.com/x.png", false},  {"javascript:alert(1)", false}};
  for (const auto& r : resources) EXPECT_EQ(page.wouldLoadSubresource(r.url), r.loads) << r.url;

  const struct {
    const char* url;
    bool userGesture;
    NavigationPolicy policy;
  } navigations[] = {{"about:blank", false, NavigationPolicy::kAllow},
                     {"https://example.com/", true, NavigationPolicy::kIgnore},
                     {"mailto:ann@example.com", true, NavigationPolicy::kIgnore},
                     {"kestrun://text_did_change/x", false, NavigationPolicy::kIgnore},
                     {"kestrun:", false, NavigationPolicy::kIgnore},
                     {"file:///etc/passwd", true, NavigationPolicy::kIgnore},
                     {"about:blank#top", true, NavigationPolicy::kIgnore},
                     {"javascript:alert(1)", true, NavigationPolicy::kIgnore}};
  for (const auto& n : navigations) {
    kui::NavigationAction action;
    action.url = n.url;
    action.isUserGesture = n.userGesture;
    action.navigationType = n.userGesture ? kui::NavigationType::kLinkActivated : kui::NavigationType::kOther;
    EXPECT_EQ(page.navigate(action), n.policy) << n.url;
  }
  // Nothing the page asked for reached its content or the text.
  EXPECT_TRUE(page.evaluations().empty());
  EXPECT_EQ(cell->text(), "");

  using Parts = std::optional<std::vector<std::string>>;
  const struct {
    const char* url;
    Parts parts;
  } urls[] = {{"kestrun://text_did_change", Parts({"text_did_change"})},
              {"kestrun://text_did_change/a/b", Parts({"text_did_change", "a", "b"})},
              {"kestrun://", Parts({""})},
              {"kestrun:text_did_change", std::nullopt},
              {"https://text_did_change", std::nullopt}};
  for (const auto& u : urls) EXPECT_EQ(EditSignatureCellView::parseKestrunURL(u.url), u.parts) << u.url;
}

TEST_F(SignatureSectionTest, TheEditorAnswersTheTextItKeeps) {
  auto cell = std::make_shared<EditSignatureCellView>(kui::Rect{0, 0, 444, 240});
  kui::RecordingWebView& page = signaturePage(*cell);

  // Given before the load: kept, and given to the page once the first load ends, intact.
  cell->setText("first", "");
  cell->setText(kAwkward, "");
  EXPECT_TRUE(page.evaluations().empty());
  EXPECT_EQ(cell->text(), kAwkward);
  page.finishLoad();
  ASSERT_EQ(page.evaluations().size(), 1u);
  EXPECT_EQ(page.evaluations()[0].world, kWorld);
  EXPECT_EQ(textGiven(page.evaluations()[0]), std::optional<std::string>(kAwkward));
  EXPECT_EQ(cell->text(), kAwkward);
  // A later load gives nothing again.
  page.finishLoad();
  EXPECT_EQ(page.evaluations().size(), 1u);

  // The page writes the text its own way: unchanged by the user, it reads back as given.
  const std::string spelled = "a \"b\" \\ c \xC3\xA9 \xF0\x9F\x98\x80<br>";
  report(*cell, "setText", spelled);
  EXPECT_EQ(cell->text(), kAwkward);
  report(*cell, "textDidChange", spelled);
  EXPECT_EQ(cell->text(), kAwkward);
  // The user's change is the page's HTML; undone, the given text again.
  report(*cell, "textDidChange", spelled + "<b>x</b>");
  EXPECT_EQ(cell->text(), spelled + "<b>x</b>");
  report(*cell, "textDidChange", spelled);
  EXPECT_EQ(cell->text(), kAwkward);

  // A change reported before the page took a newer text belongs to the older one.
  cell->setText("<p>second</p>", "");
  ASSERT_EQ(page.evaluations().size(), 2u);
  EXPECT_EQ(textGiven(page.evaluations()[1]), std::optional<std::string>("<p>second</p>"));
  report(*cell, "textDidChange", spelled + "typed late");
  EXPECT_EQ(cell->text(), "<p>second</p>");
  report(*cell, "setText", "<p>second</p>");
  report(*cell, "textDidChange", "<p>second!</p>");
  EXPECT_EQ(cell->text(), "<p>second!</p>");

  // A setText whose script failed posts nothing: the changes after it still count.
  cell->setText("third", "");
  ASSERT_EQ(page.evaluations().size(), 3u);
  page.answerEvaluation(2, {Json(), kui::Error{"WebKitJavascriptError", 699, {}}});
  report(*cell, "textDidChange", "third, typed");
  EXPECT_EQ(cell->text(), "third, typed");

  // Reset puts the default signature in, and it is what the editor answers.
  cell->resetSignature();
  EXPECT_EQ(textGiven(page.evaluations().back()), std::optional<std::string>(LibKestrun::getDefaultEmailSignature()));
  EXPECT_EQ(cell->text(), LibKestrun::getDefaultEmailSignature());

  // A click puts the caret into the page.
  const size_t before = page.evaluations().size();
  cell->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {200, 100}));
  ASSERT_EQ(page.evaluations().size(), before + 1);
  EXPECT_EQ(page.evaluations().back().script, "becomeFirstResponder()");
  EXPECT_EQ(page.evaluations().back().world, kWorld);
}

TEST_F(SignatureSectionTest, ADroppedImageFileIsRefusedAndChangesNothing) {
  auto cell = std::make_shared<EditSignatureCellView>(kui::Rect{0, 0, 444, 240});
  kui::RecordingWebView& page = signaturePage(*cell);
  page.finishLoad();
  cell->setText("kept", "");
  report(*cell, "setText", "kept");
  const size_t evaluations = page.evaluations().size();

  // The picture is known by its content, whatever its name says.
  const std::string picture = dir_.file("photo.txt");
  const std::string text = dir_.file("notes.png");
  ASSERT_NO_FATAL_FAILURE(writeFile(picture, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
  ASSERT_NO_FATAL_FAILURE(writeFile(text, "just words"));

  kui::DraggingInfo drop;
  drop.payload.filePaths = {text, picture};
  answers_.queue(kui::ScriptedAnswer::pressButton(0));
  EXPECT_FALSE(cell->webView()->performDragOperation(drop));
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Attachments in HTML signatures");
  EXPECT_EQ(answers_.presentations()[0].informativeText, "Kestrun doesn't support attachments in HTML signatures yet.");
  EXPECT_EQ(answers_.presentations()[0].buttons, std::vector<std::string>{"OK"});

  // Through the page: the drop never reaches the page's own handling, with or without a picture.
  answers_.queue(kui::ScriptedAnswer::pressButton(0));
  EXPECT_TRUE(page.delegate()->performDrop(page, drop));
  EXPECT_EQ(answers_.presentations().size(), 2u);
  drop.payload.filePaths = {text};
  EXPECT_TRUE(cell->webView()->performDragOperation(drop));
  EXPECT_TRUE(page.delegate()->performDrop(page, drop));
  drop.payload = {};
  drop.payload.text = "words";
  EXPECT_TRUE(page.delegate()->performDrop(page, drop));
  EXPECT_EQ(answers_.presentations().size(), 2u);
  EXPECT_EQ(page.evaluations().size(), evaluations);
  EXPECT_EQ(cell->text(), "kept");
}

TEST_F(SignatureSectionTest, WithOneAccountTheBoxIsTickedAfterEveryRefresh) {
  LibKestrun::setEmailSignature("<b>common</b>", "");
  // No effect with a single account.
  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { LibKestrun::setHasAccountSpecificSignatures(true); }));

  std::shared_ptr<SignatureView> section = makeSection();
  EXPECT_EQ(section->intrinsicContentSize(), (kui::Size{448, 336}));
  EXPECT_EQ(section->editSignatureView()->frame(), (kui::Rect{0, 96, 444, 240}));
  EXPECT_EQ(section->tableView()->numberOfRows(), 2);
  auto header = std::dynamic_pointer_cast<kestrun::KTPreferencesTableViewLabelCell>(section->tableView()->viewAtRow(0, false));
  auto box = std::dynamic_pointer_cast<kestrun::KTPreferencesTableViewButtonCell>(section->tableView()->viewAtRow(1, false));
  ASSERT_TRUE(header && box);
  EXPECT_EQ(header->style(), kestrun::KTPreferencesCellStyleOneControl);
  EXPECT_EQ(header->label()->stringValue(), "Signature");
  EXPECT_TRUE(header->drawSeparator());
  auto reset = std::dynamic_pointer_cast<kestrun::KTLinkButton>(header->control1());
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->plainTitle(), std::optional<std::string>("Reset to Default"));
  EXPECT_EQ(box->style(), kestrun::KTPreferencesCellStyleButton);
  EXPECT_EQ(box->label()->stringValue(), "Same for all accounts");
  EXPECT_EQ(box->button(), section->useSameSignatureCheckbox());
  EXPECT_FALSE(box->drawSeparator());

  EXPECT_EQ(section->useSameSignatureCheckbox()->state(), kui::kOnState);
  std::shared_ptr<EditSignatureCellView> first = section->cellView();
  ASSERT_TRUE(first);
  EXPECT_EQ(shown(*section), first);
  EXPECT_EQ(section->commonSignature(), std::optional<std::string>("<b>common</b>"));

  // Unticking stores the mode and swaps nothing until the refresh, which ticks the box again and
  // shows a new common editor.
  section->useSameSignatureCheckbox()->performClick();
  EXPECT_EQ(section->useSameSignatureCheckbox()->state(), kui::kOffState);
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(sentPreferences()["has_account_specific_signatures"], Json(true));
  EXPECT_EQ(shown(*section), first);
  section->refresh();
  EXPECT_EQ(section->useSameSignatureCheckbox()->state(), kui::kOnState);
  ASSERT_TRUE(section->cellView());
  EXPECT_NE(section->cellView(), first);
  EXPECT_EQ(shown(*section), section->cellView());

  // Ticking it stores the mode too; refreshes keep the box ticked.
  section->useSameSignatureCheckbox()->performClick();
  section->useSameSignatureCheckbox()->performClick();
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(preferenceUpdates().back()["has_account_specific_signatures"], Json(false));
  section->refresh();
  EXPECT_EQ(section->useSameSignatureCheckbox()->state(), kui::kOnState);
  EXPECT_EQ(shown(*section), section->cellView());
}

TEST_F(SignatureSectionTest, WithTwoAccountsTheAccountRowShowsTheFirstAndChoosingCommitsFirst) {
  const std::string second = add_icloud_sample_account();
  LibKestrun::setEmailSignature("common", "");
  LibKestrun::setEmailSignature("<i>own</i>", second);
  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { LibKestrun::setHasAccountSpecificSignatures(true); }));
  ASSERT_TRUE(LibKestrun::hasAccountSpecificSignatures());

  std::shared_ptr<SignatureView> section = makeSection();
  std::shared_ptr<EditSpecificSignatureView> perAccount = section->editSpecificSignatureView();
  auto committer = std::make_shared<RecordingCommitter>();
  committer->watch(perAccount);
  perAccount->setAccountsController(committer);
  EXPECT_EQ(section->useSameSignatureCheckbox()->state(), kui::kOffState);
  EXPECT_EQ(shown(*section), perAccount);
  EXPECT_FALSE(section->cellView());
  EXPECT_EQ(section->commonSignature(), std::nullopt);
  // No account is chosen before the editor is first laid out.
  auto fresh = std::make_shared<EditSpecificSignatureView>(kui::Rect{0, 0, 444, 240});
  EXPECT_EQ(fresh->selectedAccountID(), std::nullopt);
  EXPECT_EQ(fresh->tableView()->numberOfRows(), 0);
  fresh->layoutSubtreeIfNeeded();
  EXPECT_TRUE(fresh->selectedAccountID());

  EXPECT_EQ(perAccount->tableView()->numberOfRows(), 2);
  EXPECT_EQ(perAccount->heightOfRow(*perAccount->tableView(), 0), 48);
  EXPECT_EQ(perAccount->heightOfRow(*perAccount->tableView(), 1), 192);
  auto row = std::dynamic_pointer_cast<kestrun::KTPreferencesTableViewLabelCell>(
      perAccount->tableView()->viewAtRow(0, true));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->label()->stringValue(), "Account");
  EXPECT_EQ(row->controls(), std::vector<std::shared_ptr<kui::View>>{perAccount->popUpButton()});
  EXPECT_FALSE(row->isRightAligned());
  EXPECT_EQ(perAccount->tableView()->viewAtRow(1, true), perAccount->editSignatureCellView());

  const std::vector<kestrun::EmailAccount>& accounts = perAccount->popUpButton()->allEmailAccounts();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(perAccount->popUpButton()->indexOfSelectedItem(), 0);
  const std::string firstID = accounts[0].accountID();
  EXPECT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(firstID));
  EXPECT_EQ(perAccount->signature(), firstID == second ? "<i>own</i>" : "common");
  EXPECT_TRUE(committer->commits.empty());
  // The row is made once: asking again chooses nothing again.
  perAccount->tableView()->reloadData();
  perAccount->tableView()->viewAtRow(0, true);
  EXPECT_TRUE(committer->commits.empty());

  // Choosing the other account commits the text typed for the first, then shows the other's.
  kui::RecordingWebView& page = signaturePage(*perAccount->editSignatureCellView());
  page.finishLoad();
  report(*perAccount->editSignatureCellView(), "setText", perAccount->signature());
  report(*perAccount->editSignatureCellView(), "textDidChange", "typed for the first");
  perAccount->popUpButton()->chooseItemAtIndex(1);
  using Commit = std::pair<std::string, std::string>;
  EXPECT_EQ(committer->commits, (std::vector<Commit>{{firstID, "typed for the first"}}));
  const std::string otherID = accounts[1].accountID();
  EXPECT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(otherID));
  EXPECT_EQ(perAccount->signature(), otherID == second ? "<i>own</i>" : "common");
  EXPECT_EQ(textGiven(page.evaluations().back()), std::optional<std::string>(perAccount->signature()));

  // A refresh keeps the per-account editor, its account and its text.
  section->refresh();
  EXPECT_EQ(shown(*section), perAccount);
  EXPECT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(otherID));
}

// The pop-up follows the accounts on the device. A removed account can no longer be chosen and is
// never committed for: its signature would come back if the account were added again.
TEST_F(SignatureSectionTest, ThePerAccountEditorFollowsAccountsAddedAndRemoved) {
  const std::string second = add_icloud_sample_account();
  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { LibKestrun::setHasAccountSpecificSignatures(true); }));
  std::shared_ptr<SignatureView> section = makeSection();
  std::shared_ptr<EditSpecificSignatureView> perAccount = section->editSpecificSignatureView();
  auto committer = std::make_shared<RecordingCommitter>();
  committer->watch(perAccount);
  perAccount->setAccountsController(committer);
  perAccount->tableView()->viewAtRow(0, true);
  const std::vector<kestrun::EmailAccount> accounts = perAccount->popUpButton()->allEmailAccounts();
  ASSERT_EQ(accounts.size(), 2u);
  const size_t secondIndex = accounts[0].accountID() == second ? 0 : 1;
  const std::string firstID = accounts[1 - secondIndex].accountID();
  perAccount->popUpButton()->chooseItemAtIndex(secondIndex);
  ASSERT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(second));
  kui::RecordingWebView& page = signaturePage(*perAccount->editSignatureCellView());
  page.finishLoad();
  report(*perAccount->editSignatureCellView(), "setText", perAccount->signature());
  report(*perAccount->editSignatureCellView(), "textDidChange", "typed for the removed one");
  ASSERT_EQ(perAccount->signature(), "typed for the removed one");
  committer->commits.clear();

  ASSERT_NO_FATAL_FAILURE(removeAccount(second));
  section->refresh();
  ASSERT_EQ(perAccount->popUpButton()->allEmailAccounts().size(), 1u);
  EXPECT_EQ(perAccount->popUpButton()->numberOfItems(), 1u);
  EXPECT_EQ(perAccount->popUpButton()->indexOfSelectedItem(), 0);
  EXPECT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(firstID));
  EXPECT_EQ(perAccount->signature(), LibKestrun::getEmailSignatureForAccount(firstID));
  EXPECT_TRUE(committer->commits.empty());
  auto row = std::dynamic_pointer_cast<kestrun::KTPreferencesTableViewLabelCell>(
      perAccount->tableView()->viewAtRow(0, true));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->controls(), std::vector<std::shared_ptr<kui::View>>{perAccount->popUpButton()});

  // Added while the section is open, it can be chosen; the chosen account and its text stay.
  report(*perAccount->editSignatureCellView(), "setText", perAccount->signature());
  report(*perAccount->editSignatureCellView(), "textDidChange", "typed for the first");
  EXPECT_EQ(add_icloud_sample_account(), second);
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  section->refresh();
  ASSERT_EQ(perAccount->popUpButton()->allEmailAccounts().size(), 2u);
  EXPECT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(firstID));
  EXPECT_EQ(perAccount->popUpButton()->allEmailAccounts()[static_cast<size_t>(
                perAccount->popUpButton()->indexOfSelectedItem())].accountID(), firstID);
  EXPECT_EQ(perAccount->signature(), "typed for the first");
  EXPECT_TRUE(committer->commits.empty());
  const size_t addedIndex = perAccount->popUpButton()->allEmailAccounts()[0].accountID() == second ? 0 : 1;
  perAccount->popUpButton()->chooseItemAtIndex(addedIndex);
  using Commit = std::pair<std::string, std::string>;
  EXPECT_EQ(committer->commits, (std::vector<Commit>{{firstID, "typed for the first"}}));
  EXPECT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(second));
}

// Once the per-account editor is shown, the common one it replaced is gone: ticking the box again
// offers no common text to commit until the refresh shows the stored one.
TEST_F(SignatureSectionTest, AHiddenCommonEditorOffersNoText) {
  add_icloud_sample_account();
  LibKestrun::setEmailSignature("common", "");
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  std::shared_ptr<SignatureView> section = makeSection();
  ASSERT_EQ(section->commonSignature(), std::optional<std::string>("common"));

  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { LibKestrun::setHasAccountSpecificSignatures(true); }));
  section->refresh();
  ASSERT_EQ(shown(*section), section->editSpecificSignatureView());
  EXPECT_FALSE(section->cellView());
  section->useSameSignatureCheckbox()->performClick();
  ASSERT_EQ(section->useSameSignatureCheckbox()->state(), kui::kOnState);
  EXPECT_EQ(section->commonSignature(), std::nullopt);

  ASSERT_NO_FATAL_FAILURE(settleUpdatesUntil([] { return !LibKestrun::hasAccountSpecificSignatures(); }));
  section->refresh();
  EXPECT_EQ(section->commonSignature(), std::optional<std::string>("common"));
}

// The per-account editor's table always fits: the wheel over it goes on up, as over any section.
TEST_F(SignatureSectionTest, TheWheelOverThePerAccountEditorGoesOnUp) {
  class WheelCatcher : public kui::View {
   public:
    void scrollWheel(const kui::Event& /*event*/) override { ++wheels; }
    int wheels = 0;
  };
  auto catcher = std::make_shared<WheelCatcher>();
  auto perAccount = std::make_shared<EditSpecificSignatureView>(kui::Rect{0, 0, 444, 240});
  catcher->addSubview(perAccount);
  kui::View* scroller = perAccount->tableView()->superview();
  while (scroller && !dynamic_cast<kui::ScrollView*>(scroller)) scroller = scroller->superview();
  ASSERT_TRUE(scroller);
  scroller->scrollWheel(kui::Event::scroll({10, 10}, 0, -40, kui::EventPhase::kChanged));
  EXPECT_EQ(catcher->wheels, 1);
}

TEST_F(SignatureSectionTest, ResetToDefaultFillsTheShownEditorAndStoresNothing) {
  const std::string second = add_icloud_sample_account();
  LibKestrun::setEmailSignature("common", "");
  LibKestrun::setEmailSignature("own", second);
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  const size_t updates = preferenceUpdates().size();
  const std::string defaultSignature = LibKestrun::getDefaultEmailSignature();
  ASSERT_FALSE(defaultSignature.empty());

  // The common editor.
  std::shared_ptr<SignatureView> section = makeSection();
  ASSERT_EQ(section->useSameSignatureCheckbox()->state(), kui::kOnState);
  ASSERT_TRUE(section->perform("resetSignatureHandler", nullptr));
  EXPECT_EQ(section->commonSignature(), std::optional<std::string>(defaultSignature));
  EXPECT_EQ(section->editSpecificSignatureView()->signature(), "");

  // The per-account editor, once the stored mode says so.
  LibKestrun::setHasAccountSpecificSignatures(true);
  section->refresh();
  ASSERT_EQ(shown(*section), section->editSpecificSignatureView());
  section->editSpecificSignatureView()->layoutSubtreeIfNeeded();
  ASSERT_TRUE(section->editSpecificSignatureView()->selectedAccountID());
  ASSERT_TRUE(section->perform("resetSignatureHandler", nullptr));
  EXPECT_EQ(section->editSpecificSignatureView()->signature(), defaultSignature);

  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(""), "common");
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(second), "own");
  // Only the mode reached the server.
  const std::vector<Json> sent = preferenceUpdates();
  ASSERT_GT(sent.size(), updates);
  for (size_t i = updates; i < sent.size(); ++i) EXPECT_EQ(sent[i].dump().find("Sent from"), std::string::npos) << i;
}

}  // namespace
}  // namespace kestrun_test
