// The compose view built from a draft over a core with seeded accounts and a recording page: the
// calls it makes into the page and when they arrive, its signatures, the page's load, reach and
// pushes, and the layout with the collapsible header.
#include "app/compose/compose_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/attachment_validator.h"
#include "app/controls/string_helpers.h"
#include "app/controls/url_escaping.h"
#include "compose_page_fixture.h"
#include "tests/app/bridge/seeded_accounts_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ComposeView;
using kestrun::Draft;
using kestrun::EmailName;
using kestrun::LibKestrun;
namespace send_type = kestrun::email_send_type;

// A draft names its sender by address, while signatures are stored under the account's identifier,
// so a test needs both constants for an account.
constexpr char kPrimary[] = "acct-quinn";
constexpr char kPrimaryAddress[] = "quinn@example.com";
constexpr char kAlias[] = "acct-alias";
constexpr char kAliasAddress[] = "q@alias.example";

// Views are made by the tests themselves, after they have set up the draft and the signatures. The
// fixture supplies only the two accounts, the bundle and the two helpers below.
class ComposeViewTest : public SeededAccountsTest {
 protected:
  void SetUp() override {
    // The alias's record takes kPrimary as its last argument, which ties it to the first account.
    // The signature test relies on that: a message from the alias starts with the primary's
    // signature.
    installCoreWithAccounts(
        {accountRecord(kPrimary, kPrimaryAddress, 1), accountRecord(kAlias, kAliasAddress, 1, "", kPrimary)});
    // Set before a view is made, because the page's base URL is expected to be the directory given
    // here as the bundle's resources.
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
  }

  // Builds a draft that answers no e-mail, since neither id is given. Content left out stays
  // nullopt, which differs from "": the tests of the draft's body pass both and expect an empty
  // message from each.
  static Draft draft(int32_t type, const std::string& from, const std::optional<std::string>& content = std::nullopt) {
    Draft draft = LibKestrun::getNewDraft(std::nullopt, std::nullopt);
    draft.setType(type);
    draft.setFrom(EmailName::initWithName(std::nullopt, from));
    draft.setContent(content);
    return draft;
  }

  // The cast is unchecked and holds only while the compose view is built on the recording web
  // view. The reference belongs to the view, so the caller keeps the view's pointer for as long as
  // it uses the page.
  static kui::RecordingWebView& page(const ComposeView& view) {
    return static_cast<kui::RecordingWebView&>(view.composeWebView()->webView());
  }
};

TEST_F(ComposeViewTest, CallsMadeBeforeTheLoadArriveAfterItInOrder) {
  // The content is empty but present. Such a draft has nothing to restore, so its page is expected
  // to get the signature call alone.
  auto empty = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress, ""), false, nullptr);
  auto filled = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress, "<p>Hello</p>"), false, nullptr);
  // Both calls come before finishLoad and must wait. On delivery they follow the two that making
  // the view had queued, so the draft's HTML and signature are in place before focus and
  // replaceSignature.
  filled->focusComposer();
  filled->updateTitleBarButton();
  EXPECT_TRUE(deliveredEnvelopes(page(*filled)).empty()) << "held until the page has loaded";

  page(*empty).finishLoad();
  page(*filled).finishLoad();
  EXPECT_EQ(pageCallNames(page(*empty)), std::vector<std::string>{"appendSignature"}) << "no unfreezeDraft";
  EXPECT_EQ(pageCallNames(page(*filled)),
            (std::vector<std::string>{"unfreezeDraft", "appendSignature", "focus", "replaceSignature"}));
  EXPECT_EQ(lastCall(page(*filled), "unfreezeDraft"), (Json::object{{"html", "<p>Hello</p>"}, {"isFullBody", false}}));
  // Index 2 is "focus" in the order checked above. The test counts the key instead of comparing
  // its value, because reading a missing key could look the same as reading a null one.
  EXPECT_FALSE(pageCalls(page(*filled))[2].object_items().count("params")) << "no params, no key";
}

// A window is typed into as it opens, before its page has loaded: the editor's own view takes those
// keys and keeps their text (Return a line break, Backspace takes one back, command keys and arrows
// add nothing, a click on the page keeps the keyboard), which goes into the page after its focus
// once it has loaded; the page has the keyboard from then on.
TEST_F(ComposeViewTest, TypingBeforeThePageHasLoadedGoesInOnceItHas) {
  auto view = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress, "<p>Hello</p>"), false, nullptr);
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 500), kui::kWindowStyleTitled);
  window->setContentView(view);
  // Before the load, focus goes to the editor's wrapping view and not to the web view inside it,
  // which is how the keys below can be held. After the load the inner web view is expected to be
  // first responder.
  view->focusComposer();
  kui::View* editor = view->composeWebView().get();
  EXPECT_EQ(window->firstResponder(), editor);

  auto press = [&](const kui::Event& down) { window->sendEvent(down); };
  // The held text goes "W", "Wx", then "W" and "" after the two backspaces, "é", and "é" with a
  // line break. Control-A and the arrow leave it alone, and "d" ends it: the "\xc3\xa9\nd"
  // expected below.
  press(kui::Event::key(kui::EventType::kKeyDown, 13, "W"));
  press(kui::Event::key(kui::EventType::kKeyDown, 7, "x"));
  press(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kDelete, "\x7f"));
  press(kui::Event::key(kui::EventType::kKeyDown, 11, "\b"));  // Backspace as some keyboards send it
  press(kui::Event::key(kui::EventType::kKeyDown, 14, "\xc3\xa9"));  // é
  press(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  press(kui::Event::key(kui::EventType::kKeyDown, 0, "a", kui::kControlKeyMask));
  press(kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kUpArrowCharacter));
  const kui::Point onPage = editor->convertPointToView({10, 10}, nullptr);
  // Guards the click that follows: if the point hit some other view, the first responder could
  // stay the same without the page's click handling having been tried.
  ASSERT_EQ(window->contentView()->hitTest(onPage), editor) << "the click lands on the page";
  press(kui::Event::mouse(kui::EventType::kLeftMouseDown, onPage));
  press(kui::Event::mouse(kui::EventType::kLeftMouseUp, onPage));
  EXPECT_EQ(window->firstResponder(), editor) << "a click on the page that has not loaded";
  press(kui::Event::key(kui::EventType::kKeyDown, 2, "d"));
  // Stricter than looking for insertText: no script at all may have run in the page so far.
  EXPECT_TRUE(page(*view).evaluations().empty());

  page(*view).finishLoad();
  EXPECT_EQ(pageCallNames(page(*view)), (std::vector<std::string>{"unfreezeDraft", "appendSignature", "focus",
                                                                  "insertText"}));
  EXPECT_EQ(lastCall(page(*view), "insertText"), (Json::object{{"text", "\xc3\xa9\nd"}}));
  EXPECT_EQ(window->firstResponder(), &view->composeWebView()->webView());

  // Nothing is held any more: a later key is the page's.
  const size_t before = page(*view).evaluations().size();
  // A key still held by the editor would reach the page as one more insertText script. The
  // unchanged evaluation count shows that this one went to the web view directly.
  press(kui::Event::key(kui::EventType::kKeyDown, 6, "z"));
  EXPECT_FALSE(view->composeWebView()->isHoldingTyping());
  EXPECT_EQ(page(*view).evaluations().size(), before);
}

// A send pressed before the page has loaded asks the page for the e-mail after the text typed has
// gone in, so the message holds it; what is typed after the send goes in after.
TEST_F(ComposeViewTest, ASendBeforeTheLoadAsksForTheEmailAfterTheTypedText) {
  Draft reply = draft(send_type::kReply, kPrimaryAddress, "<p>Earlier</p>");
  reply.setTo({EmailName::initWithName(std::nullopt, "sam@example.net")});
  auto view = ComposeView::make({}, reply, false, nullptr);
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 500), kui::kWindowStyleTitled);
  window->setContentView(view);
  view->focusComposer();
  // One key event may carry several characters; these three are expected to arrive as a single
  // insertion.
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 4, "Yes"));
  // The action must be accepted although the page cannot answer yet. Its place between the two key
  // events is the point of the test, as it divides the held text into a part before the send and a
  // part after.
  ASSERT_TRUE(view->tryToPerform(ComposeView::kSendAction, nullptr));
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 4, "!"));

  page(*view).finishLoad();
  std::vector<std::string> order;
  for (const Json& envelope : deliveredEnvelopes(page(*view))) {
    // Envelopes come in two shapes: a request names its handler at the top level, while a call
    // into the page carries its function name under "data". Both are reduced to one list of names
    // so that their order can be compared.
    order.push_back(envelope["handlerName"].is_string() ? envelope["handlerName"].string_value()
                                                         : envelope["data"]["functionName"].string_value());
  }
  // Gives the position of the first match, so "insertText" here means the "Yes" typed before the
  // send and not the "!" typed after it.
  const auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  EXPECT_LT(at("focus"), at("insertText"));
  EXPECT_LT(at("insertText"), at("getEmail"));
  std::vector<Json> inserted;
  for (const Json& call : pageCalls(page(*view))) {
    if (call["functionName"] == Json("insertText")) inserted.push_back(call["params"]["text"]);
  }
  // Two insertions, not one "Yes!": joining them ahead of getEmail would put the later key into
  // the message being sent.
  EXPECT_EQ(inserted, (std::vector<Json>{"Yes", "!"}));
}

TEST_F(ComposeViewTest, SignaturesComeFromThePrimaryOrTheSendersOwnAccount) {
  // The empty account id holds the signature shared by all accounts. The three texts differ, so a
  // wrong choice shows, and each has a line break, so its conversion can be checked.
  LibKestrun::setEmailSignature("<i>Everyone's</i>\nsignature", "");
  LibKestrun::setEmailSignature("<b>Quinn</b>\nPrimary", kPrimary);
  LibKestrun::setEmailSignature("<b>Q</b>\nAlias", kAlias);
  struct Case {
    bool accountSignatures;
    const char* from;
    const char* appended;  // the account whose signature "appendSignature" carries
    const char* replaced;  // and "replaceSignature"
  };
  // With account signatures off, even the alias gets the shared text twice. With them on, the
  // primary gets its own twice, while the alias starts with the primary's and has it replaced by
  // its own.
  const Case cases[] = {{false, kAliasAddress, "", ""},
                        {true, kPrimaryAddress, kPrimary, kPrimary},
                        {true, kAliasAddress, kPrimary, kAlias}};
  for (const Case& c : cases) {
    LibKestrun::setHasAccountSpecificSignatures(c.accountSignatures);
    auto view = ComposeView::make({}, draft(send_type::kNew, c.from), false, nullptr);
    // This call brings about "replaceSignature"; making the view queues only "appendSignature".
    // Both wait for finishLoad.
    view->updateTitleBarButton();
    page(*view).finishLoad();
    std::string appended = LibKestrun::getEmailSignatureToInsertInEmailForAccount(c.appended);
    // Without a line break in the stored text the conversion below would change nothing, and the
    // comparison could not tell converted text from raw.
    ASSERT_NE(appended.find('\n'), std::string::npos) << "the stored text keeps its line breaks: " << appended;
    kestrun::replaceNewlineWithHTMLBreaks(appended);
    EXPECT_EQ(lastCall(page(*view), "appendSignature"),
              (Json::object{{"signatureText", appended}, {"showForwarded", true}, {"autoRevealForwardedText", false}}))
        << c.from;
    // Unlike appendSignature, this call carries the stored text as it is, with its line breaks
    // unconverted.
    EXPECT_EQ(lastCall(page(*view), "replaceSignature"),
              (Json::object{{"sig", LibKestrun::getEmailSignatureToInsertInEmailForAccount(c.replaced)}}))
        << c.from;
  }
}

TEST_F(ComposeViewTest, ThePageIsOursItsScriptsRunInTheirWorldAndItStaysLoaded) {
  auto view = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress), false, nullptr);
  kui::RecordingWebView& editor = page(*view);
  // Scripting is off for the page's own content. The editor works through the user scripts checked
  // below, which run in the separate "kestrun" world.
  EXPECT_FALSE(editor.configuration().javaScriptEnabled);
  ASSERT_EQ(editor.loads().size(), 1u);
  EXPECT_NE(editor.loads()[0].html.find("id=\"kestrun-editor\" contenteditable=\"true\""), std::string::npos);
  EXPECT_EQ(editor.loads()[0].html.find("<script"), std::string::npos) << "no page script";
  const std::string base = editor.loads()[0].baseURL;
  // The trailing slash matters: relative addresses in the page resolve inside the resources
  // directory, where without it they would resolve against its parent.
  EXPECT_EQ(base, *kestrun::KTAttachmentValidator::normalizedURL(
                      kestrun::fileURLWithPath(KESTRUN_BUNDLE_RESOURCES, true)) + "/");
  ASSERT_EQ(editor.userScripts().size(), 3u);
  // The order is checked too: bridge, base, editor. The last text includes " =" because "var
  // kestrunEditor" alone would also match the start of "var kestrunEditorBase".
  const char* firsts[] = {"var kestrunBridge", "var kestrunEditorBase", "var kestrunEditor ="};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(editor.userScripts()[i].world, "kestrun");
    EXPECT_NE(editor.userScripts()[i].source.find(firsts[i]), std::string::npos) << i;
  }
  EXPECT_EQ(editor.userStyleSheets().size(), 1u);

  // Only the page's own load, once; links, refreshes and frames go nowhere.
  EXPECT_EQ(editor.navigate({"https://example.com/", true, true}), kui::NavigationPolicy::kIgnore);
  EXPECT_EQ(editor.navigate({base, true, false}), kui::NavigationPolicy::kAllow);
  // The base address is in this list as well. It was allowed a moment ago with the flags true and
  // false, and is refused with either other pair, so the address alone does not decide.
  for (const std::string& url : {base, std::string("about:blank"), base + "ComposeHTMLView.html",
                                 std::string("mailto:q@example.com"), std::string("kestrun://x")}) {
    EXPECT_EQ(editor.navigate({url, true, true}), kui::NavigationPolicy::kIgnore) << url;
    EXPECT_EQ(editor.navigate({url, false, false}), kui::NavigationPolicy::kIgnore) << url;
  }
}

TEST_F(ComposeViewTest, ThePageLoadsTheWebDataAndTheApplicationsFilesOnly) {
  auto view = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress), false, nullptr);
  kui::RecordingWebView& editor = page(*view);
  auto validator = kestrun::KTAttachmentValidator::shared();
  ASSERT_TRUE(validator);
  const std::string bundle = page(*view).loads()[0].baseURL;
  // The cases below append file names straight to this address, so a missing slash would name
  // files beside the directory and not in it.
  ASSERT_TRUE(bundle.ends_with("/"));
  // The "../secret.txt" case begins with the allowed directory's address but resolves to its
  // parent, so comparing prefixes without resolving the path would let it through. The passwd case
  // is a file outside both allowed directories.
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/a.png", true},
      {"http://example.com/a.png", true},
      {"data:image/png;base64,AAAA", true},
      {bundle + "arrow_expand.png", true},
      {validator->attachmentBaseURL() + "a/e/1/pic.png", true},
      {"file:///etc/passwd", false},
      {bundle + "../secret.txt", false},
      {"ftp://example.com/a.png", false},
      {"kestrun://x", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(editor.wouldLoadSubresource(url), allowed) << url;
}

TEST_F(ComposeViewTest, UntilThePagePushesTheBodyIsTheDrafts) {
  struct Case {
    int32_t type;
    std::optional<std::string> content;
    bool isFullBody;
  };
  // Only the second case is expected to report a full body, as it has both the flag and some
  // content. The last two separate empty content from none, and both must freeze to an empty
  // message.
  const Case cases[] = {{send_type::kNew, "<div>Saved</div>", false},
                        {send_type::kForward, "<div>Saved</div><blockquote>q</blockquote>", true},
                        {send_type::kNew, "", false},
                        {send_type::kNew, std::nullopt, false}};
  for (const Case& c : cases) {
    Draft saved = draft(c.type, kPrimaryAddress, c.content);
    saved.setIsFullBody(c.isFullBody);
    // Never loaded (closed at once, or the load failed): what would be saved is still the draft.
    auto view = ComposeView::make({}, saved, false, nullptr);
    EXPECT_EQ(view->freezeDraft().message, c.content.value_or("")) << c.type;
    EXPECT_EQ(view->freezeDraft().isFullBody, c.isFullBody && c.content && !c.content->empty());
    // Loading queues the draft into the page but must not touch what the view would save. Taking
    // the page's state at this point could replace a saved draft with an empty one.
    page(*view).finishLoad();
    EXPECT_EQ(view->freezeDraft().message, c.content.value_or("")) << "loaded, before the page's first push";
  }
}

TEST_F(ComposeViewTest, TheViewKeepsThePagesLastPush) {
  auto view = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress), false, nullptr);
  EXPECT_EQ(view->freezeDraft().message, "");
  EXPECT_FALSE(view->freezeDraft().isFullBody);
  // The flag may come from the page as a boolean, a number or null, and is reduced to a bool. The
  // order matters: 0 follows two true values, so it has to clear the flag and not merely leave it
  // unset.
  const std::pair<Json, bool> pushes[] = {{Json(true), true}, {Json(1), true}, {Json(0), false}, {Json(), false}};
  for (const auto& [isFullBody, expected] : pushes) {
    ASSERT_TRUE(page(*view).postMessage(
        "kestrunBridge", "kestrun",
        Json::object{{"handlerName", "frozenDraft"},
                     {"data", Json::object{{"message", "<div>typed</div>"}, {"isFullBody", isFullBody}}}}));
    EXPECT_EQ(view->freezeDraft().message, "<div>typed</div>");
    EXPECT_EQ(view->freezeDraft().isFullBody, expected) << isFullBody.dump();
  }
  // The page's other handlers do nothing the view can see, and cost nothing.
  for (const char* handler : {"openHarnvikChooser", "print"}) {
    EXPECT_TRUE(page(*view).postMessage("kestrunBridge", "kestrun", Json::object{{"handlerName", handler}}));
  }
}

// Layout.

TEST_F(ComposeViewTest, AReplyHasNoSubjectRowsANewMessageHasThem) {
  for (int32_t type : {send_type::kNew, send_type::kForward, send_type::kReply, send_type::kReplyAll}) {
    auto view = ComposeView::make({}, draft(type, kPrimaryAddress), false, nullptr);
    // Setting the frame does not run the constraints; the layout call does. Frames read before it
    // would not yet show the constrained positions.
    view->setFrame(kui::Rect(0, 0, 700, 500));
    view->layoutSubtreeIfNeeded();
    const kui::Rect header = view->headerView()->frame();
    const kui::Rect top = view->topSeparator()->frame();
    const kui::Rect web = view->composeWebView()->frame();
    const kui::Rect controls = view->composeControls()->frame();
    EXPECT_EQ(header.minY(), 12);
    EXPECT_EQ(header.minX(), 32);
    EXPECT_EQ(header.maxX(), 700 - 16);
    EXPECT_EQ(top, kui::Rect(16, top.minY(), 700 - 32, 1));
    // From here down the heights form a chain: the web view starts 10 below the separator, the
    // controls start where it ends, and they end at 500. The web view therefore takes whatever
    // height the header and subject leave.
    EXPECT_EQ(web.minY(), top.maxY() + 10);
    EXPECT_EQ(web.minX(), 34);
    EXPECT_EQ(web.width(), 700 - 68);
    EXPECT_EQ(controls.minY(), web.maxY());
    EXPECT_EQ(controls.maxY(), 500);
    EXPECT_EQ(controls.minX(), 16);
    const bool reply = type == send_type::kReply || type == send_type::kReplyAll;
    EXPECT_EQ(view->needsSubjectField(), !reply);
    if (reply) {
      // A reply still has both objects, so the accessors can be called, but they are in no view
      // tree. The lower separator then sits directly under the header.
      EXPECT_EQ(view->subjectField()->superview(), nullptr) << type;
      EXPECT_EQ(view->realTopSeparator()->superview(), nullptr);
      EXPECT_EQ(top.minY(), header.maxY());
    } else {
      const kui::Rect line = view->realTopSeparator()->frame();
      const kui::Rect subject = view->subjectField()->frame();
      // For a new message or a forward, the subject sits between two lines with 12 points on
      // either side: header, line, 12, subject, 12, separator.
      EXPECT_EQ(line, kui::Rect(16, header.maxY(), 700 - 32, 1)) << type;
      EXPECT_EQ(subject.minY(), line.maxY() + 12);
      EXPECT_EQ(subject.minX(), 32);
      EXPECT_EQ(subject.width(), 700 - 64);
      EXPECT_EQ(top.minY(), subject.maxY() + 12);
    }
    // The disclosure button: 16 by 16 at the header's top right, right of the To row.
    const kui::Rect button = view->detailDisclosureButton()->frame();
    // These frames are in the header's own coordinates. The header runs from 32 to 684, so it is
    // 652 wide, and the button starts at 636, where the To row ends.
    EXPECT_EQ(button, kui::Rect(header.width() - 16, 4, 16, 16));
    EXPECT_EQ(view->toField()->frame().maxX(), button.minX());
  }
}

TEST_F(ComposeViewTest, CollapseAndExpandSnapFadeTurnAndRecalculateTheKeyLoopWhenDone) {
  auto view = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress), false, nullptr);
  const std::vector<kui::View*> rows = {view->ccField().get(), view->bccField().get(), view->fromField().get()};
  // Run on the view as built and again after a full expand and collapse, so the second run proves
  // that nothing of the expanded state remains: constraint, rotation, action or rows.
  const auto expectCollapsed = [&](const char* when) {
    EXPECT_FALSE(view->isExpanded()) << when;
    EXPECT_EQ(view->toFieldSnapBottom()->holder(), view->headerView().get()) << when;
    EXPECT_EQ(view->detailDisclosureButton()->layer().rotation(), 0) << when;
    EXPECT_EQ(view->detailDisclosureButton()->action(), "expandInputFields:") << when;
    for (kui::View* row : rows) {
      EXPECT_EQ(row->alpha(), 0) << when;
      EXPECT_TRUE(row->isHidden()) << when;
    }
  };
  expectCollapsed("as built");
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 500), kui::kWindowStyleTitled);
  window->setContentView(view);
  view->layoutSubtreeIfNeeded();
  // Collapsed, the header ends kSnapBottom below the To row, held there by the snap constraint.
  // Expanded, that constraint has no holder and the From row's bottom sets the height instead.
  EXPECT_EQ(view->headerView()->frame().height(), view->toField()->frame().maxY() + ComposeView::kSnapBottom);
  EXPECT_EQ(view->toField()->frame().height(), view->toField()->fittingSize().height) << "the To row keeps its height";

  // Expanding shows the rows at once and turns the button as the group animates.
  view->subjectField()->setNextKeyView(nullptr);
  // The same button serves both ways: its action is swapped with the state, so each click runs the
  // opposite of the last. State, constraint and action change at once; only fade and rotation take
  // time.
  view->detailDisclosureButton()->performClick();
  for (kui::View* row : rows) EXPECT_FALSE(row->isHidden());
  EXPECT_TRUE(view->isExpanded());
  EXPECT_EQ(view->toFieldSnapBottom()->holder(), nullptr);
  EXPECT_EQ(view->detailDisclosureButton()->action(), "collapseInputFields:");
  EXPECT_EQ(view->subjectField()->nextKeyView(), nullptr) << "the key loop waits for the group";
  // A second is enough for the group to finish. The alphas, the rotation of minus a quarter turn
  // (about -1.571 radians) and the key loop are checked only after it.
  loop_->advance(std::chrono::seconds(1));
  for (kui::View* row : rows) EXPECT_EQ(row->alpha(), 1);
  EXPECT_DOUBLE_EQ(view->detailDisclosureButton()->layer().rotation(), -90 * std::numbers::pi / 180);
  EXPECT_NE(view->subjectField()->nextKeyView(), nullptr) << "recalculated when the group completed";
  EXPECT_EQ(view->headerView()->frame().height(), view->fromField()->frame().maxY());
  for (kui::View* row : rows) EXPECT_EQ(row->frame().height(), row->fittingSize().height);

  // Cleared again as a marker: the expansion has just set it, so without this the last check would
  // pass even if collapsing recalculated nothing.
  view->subjectField()->setNextKeyView(nullptr);
  view->detailDisclosureButton()->performClick();
  EXPECT_FALSE(rows[0]->isHidden()) << "hidden when the fade is over";
  loop_->advance(std::chrono::seconds(1));
  expectCollapsed("collapsed again");
  EXPECT_NE(view->subjectField()->nextKeyView(), nullptr);
}

// The user turns back while the header folds: the expansion that overtook the collapse keeps its
// rows when the collapse's group completes after the expansion began.
TEST_F(ComposeViewTest, AnExpansionThatOvertakesACollapseKeepsItsRows) {
  auto view = ComposeView::make({}, draft(send_type::kNew, kPrimaryAddress), false, nullptr);
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 500), kui::kWindowStyleTitled);
  window->setContentView(view);
  view->layoutSubtreeIfNeeded();
  view->detailDisclosureButton()->performClick();
  // Lets the first expansion finish, so that the only groups still running later are those of the
  // collapse and the expansion that overtakes it.
  loop_->advance(std::chrono::seconds(1));
  ASSERT_TRUE(view->isExpanded());

  view->detailDisclosureButton()->performClick();  // collapses, animated
  ASSERT_FALSE(view->isExpanded());
  view->detailDisclosureButton()->performClick();  // and expands before the fade is over
  // The loop did not advance between the two clicks, so this one step completes both groups. The
  // collapse's completion would hide the rows if it went by its own start and not by the current
  // state.
  loop_->advance(std::chrono::seconds(1));
  EXPECT_TRUE(view->isExpanded());
  EXPECT_EQ(view->toFieldSnapBottom()->holder(), nullptr);
  // The casts give the braced list a single element type, which the loop needs to deduce it; the
  // fields' own pointer types may differ.
  for (kui::View* row : {static_cast<kui::View*>(view->ccField().get()), static_cast<kui::View*>(view->bccField().get()),
                         static_cast<kui::View*>(view->fromField().get())}) {
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(row->alpha(), 1);
  }
}

TEST_F(ComposeViewTest, ACcOrBccFoldsToIntoTheSummaryAndItsClickExpandsAtOnce) {
  Draft plain = draft(send_type::kNew, kPrimaryAddress);
  plain.setTo({EmailName::initWithName("Ada", "ada@example.com")});
  EXPECT_FALSE(ComposeView::make({}, plain, false, nullptr)->toField()->collapsed()) << "To stays editable";

  // Copied from the draft with only a To, so Cc is the single difference, as Bcc is further down.
  // Either one alone must fold the row.
  Draft withCc = plain;
  withCc.setCc({EmailName::initWithName("Bo", "bo@example.com")});
  auto folded = ComposeView::make({}, withCc, false, nullptr);
  EXPECT_TRUE(folded->needToCollapseToField());
  EXPECT_TRUE(folded->toField()->collapsed());
  EXPECT_EQ(folded->toField()->displayField(), folded->collapsedToField());

  Draft withBcc = plain;
  withBcc.setBcc({EmailName::initWithName("Cy", "cy@example.com")});
  auto view = ComposeView::make({}, withBcc, false, nullptr);
  ASSERT_TRUE(view->toField()->collapsed());
  // Called directly, with no window and no advance of the loop, so the alpha of 1 below must be
  // set within the call itself.
  view->collapsedFieldClicked(*view->collapsedToField());
  EXPECT_FALSE(view->toField()->collapsed());
  EXPECT_TRUE(view->isExpanded());
  for (kui::View* row : {static_cast<kui::View*>(view->ccField().get()), static_cast<kui::View*>(view->bccField().get()),
                         static_cast<kui::View*>(view->fromField().get())}) {
    EXPECT_EQ(row->alpha(), 1) << "without animation";
  }
}

}  // namespace
}  // namespace kestrun_test
