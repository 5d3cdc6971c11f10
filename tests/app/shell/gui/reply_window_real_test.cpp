// Replies from start to end in real windows: the main window, over the sample mailbox synced from
// the local sync server, answers the e-mail of its selected conversation, once in a reply window
// and once inline, in the conversation, from the reply pill. The reply is typed through the X
// server into the compose page (WebKitGTK) and Command-Return, a key of the program's main menu,
// sends it. The server then holds the e-mail as sent with that text and no longer holds the draft,
// as another device of the user reads them there, and the conversation shown gains the sent e-mail
// once the server's push has arrived; Command held over the inline send shows the hotkey hints,
// and let go once the conversation changed, hides them. The pill floats over the conversation's
// bodies: a body taller than the pane whose page lays a link over its whole view, in a colour of
// its own, neither hides the pill nor takes its clicks; a click on the pill replies inline and does
// not follow the link under it (a mail link, which would open a compose window). The pictures are
// kept for a developer to look at.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_cell_view.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_window.h"
#include "app/compose/compose_windows_controller.h"
#include "app/compose/inline_compose_view.h"
#include "app/controls/discoverable_button.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_thread_row_view.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/email_thread_view_reply_pill.h"
#include "app/shell/app_delegate.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/kt_main_menu.h"
#include "app/shell/shell_environment.h"
#include "jsonette/json.h"
#include "tests/app/inbox/gui/sample_main_window.h"
#include "tests/app/preferences/linked_user.h"
#include "tests/tools/sync_server/sync_client.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using jsonette::Json;
using kui::testing::waitFor;

// The link's colour as the window's picture holds it (alpha first).
constexpr uint32_t kLinkColour = 0xffff00ffu;
// A page as tall as several panes under a link fixed over the whole of its view.
constexpr char kTallBodyUnderALink[] =
    "<a href=\"mailto:prize@example.org?subject=claim\" style=\"position:fixed;left:0;top:0;width:100%;"
    "height:100%;display:block;background:#ff00ff\">Claim your prize</a>"
    "<div style=\"height:4000px\">A very long letter.</div>";

class ReplyWindowRealTest : public SampleMainWindowTest {
 protected:
  ReplyWindowRealTest() : SampleMainWindowTest("com.kestrun.reply-gui-test") {}

  void TearDown() override {
    // A failed assertion may have left Ctrl down in the X server; a later test would type with it.
    kui::testing::xdotool({"keyup", "Control_L", "Control_R"});
    if (auto windows = ComposeWindowsController::createdComposeWindowsController()) {
      for (const auto& window : windows->windows()) window->close();
      windows->tearDown();
    }
    device_.reset();
    uninstallMainMenu(menu_);
    SampleMainWindowTest::TearDown();
    delegate_.reset();
  }

  // The main menu, whose key equivalents send from a compose window, over an application delegate
  // in the inbox state, as the program has them once signed in. Entering the state launches the
  // main window anew, which then shows the synced inbox again.
  void enterInboxWithMainMenu() {
    delegate_ = AppDelegate::create(ShellEnvironment{});
    menu_ = installMainMenu(delegate_);
    delegate_->appStateChanged(setUpState<KSAppStateInbox>(delegate_));
    ASSERT_STREQ(delegate_->appState()->className(), "KSAppStateInbox");
    ASSERT_TRUE(kui::testing::showAndWait(controller_->mainWindow()));
    ASSERT_TRUE(waitFor(
        [&] { return inbox_->handler() && inbox_->handler()->count() > 3 && inbox_->selectedItem(); }));
    ASSERT_TRUE(kui::testing::waitForFrame(*controller_->mainWindow()));
  }

  // Links this device to a maker account and has a second device of that user join at the server
  // and take the sample account, so that it reads what the server stores.
  void joinSecondDevice(const std::string& accountID) {
    LibKestrun::linkHarnvikWithUser(
        kestrun_test::LinkedUser{}, [](const std::string&) {}, [](KSUserActionErrorType) {});
    ASSERT_TRUE(waitFor([] { return Api::userIsHarnvikLinked(); }));
    device_ = std::make_unique<sync_server_test::SyncClient>(server_->port());
    ASSERT_TRUE(device_->wait_connected());
    const Json joined = device_->request("USER_NEW_DEVICE", kestrun_test::anotherDeviceJoining());
    ASSERT_TRUE(joined["result"].is_object()) << joined.dump();
    device_->authenticate(joined["result"]);
    const Json associated = device_->request("ACCOUNT_ASSOCIATE", Json::object{{"account_id", accountID}});
    ASSERT_TRUE(associated["result"].is_object()) << associated.dump();
  }

  // The e-mail of the id as the server stores it, read by the second device; null when none.
  Json storedEmail(const std::string& accountID, const std::string& emailID) {
    const Json reply =
        device_->request("ACCOUNT_SNAPSHOT",
                         Json::object{{"account_id", accountID},
                                      {"sync_state", Json::object{{"email", Json::object{{"since", 0}}}}}});
    for (const Json& doc : reply["result"]["docs"]["email"].array_items()) {
      if (doc["_id"] == Json(emailID)) return doc;
    }
    return nullptr;
  }
  // The draft of the id as the server stores it, read by the second device; null when none.
  Json storedDraft(const std::string& draftID) {
    const Json reply = device_->request(
        "USER_SNAPSHOT",
        Json::object{{"sync_state", Json::object{{"user_item", Json::object{{"since", 0}}}}}});
    for (const Json& doc : reply["result"]["docs"]["user_item"].array_items()) {
      if (doc["_id"] == Json(draftID)) return doc;
    }
    return nullptr;
  }

  static void keepPicture(const kui::Window& window, const std::string& name) {
    ASSERT_TRUE(kui::testing::waitForFrame(window));
    std::optional<kui::testing::Picture> picture = kui::testing::capture(window);
    ASSERT_TRUE(picture) << name;
    kui::testing::savePicture(*picture, name);
  }

  // A script's result in the compose page's world, once it comes; null on an error.
  static Json evaluate(ComposeView& view, const std::string& script) {
    auto answer = std::make_shared<std::optional<Json>>();
    view.composeWebView()->webView().evaluate(script, "kestrun", [answer](const kui::WebResult& result) {
      *answer = result.ok() ? result.value : Json();
    });
    waitFor([&] { return answer->has_value(); });
    return answer->value_or(Json());
  }

  // The sample account's id, with a second device of the user reading the server and the main
  // window showing the synced inbox under the main menu.
  std::string startWatchedByASecondDevice() {
    const std::string accountID =
        LibKestrun::accountIDForEmailAddress(sync_server_test::sample_account("acct-example-com").address);
    EXPECT_FALSE(accountID.empty());
    joinSecondDevice(accountID);
    if (!HasFatalFailure()) enterInboxWithMainMenu();
    return accountID;
  }

  // The server holds the e-mail as sent, with `typed` in it, and no longer the draft; the stored
  // e-mail, for more checks.
  Json expectSentAndDraftGone(const std::string& accountID, const std::string& emailID, const std::string& draftID,
                              const std::string& typed) {
    Json stored;
    EXPECT_TRUE(waitFor([&] {
      stored = storedEmail(accountID, emailID);
      return stored.is_object();
    })) << "the server holds no e-mail "
        << emailID;
    EXPECT_EQ(stored["sent"], Json(true)) << stored.dump();
    EXPECT_EQ(stored["send_state"], Json(2)) << stored.dump();
    EXPECT_NE(stored["conversation"].string_value().find(typed), std::string::npos) << stored.dump();
    Json draft;
    EXPECT_TRUE(waitFor([&] {
      draft = storedDraft(draftID);
      return draft.is_null() || draft["removed"] == Json(true);
    })) << "the server still holds the draft: "
        << draft.dump();
    return stored;
  }

  // The conversation's draft rows hold inline compose views; the first made, or null.
  static std::shared_ptr<InlineComposeView> inlineComposeView(const EmailThreadViewController& thread) {
    const std::shared_ptr<KSTableView>& table = thread.tableView();
    for (int64_t row = 1; row < table->numberOfRows(); ++row) {
      auto cell = std::dynamic_pointer_cast<ComposeCellView>(table->viewAtRow(row, false));
      if (cell) return cell->composeView();
    }
    return nullptr;
  }
  static bool showsDraftRows(const EmailThreadViewController& thread) {
    bool drafts = false;
    thread.handler()->enumerateObjectsUsingBlock([&drafts](const QueryObject& object, const kui::IndexPath&, bool*) {
      const ConvoItem* convoItem = std::get_if<ConvoItem>(&object);
      drafts = drafts || (convoItem != nullptr && convoItem->isDraft());
    });
    return drafts;
  }

  static bool opensComposeWindows() {
    auto windows = ComposeWindowsController::createdComposeWindowsController();
    return windows && !windows->windows().empty();
  }

  static std::string describe(EmailThreadViewController& thread, const std::string& itemID) {
    std::string text = "shows " + thread.displayedItemID().value_or("nothing") + " for " + itemID + ", " +
                       std::to_string(thread.tableView()->numberOfRows()) + " rows";
    auto row = std::dynamic_pointer_cast<EmailThreadRowView>(thread.tableView()->viewAtRow(1, false));
    if (!row || !row->expandedView()->bodyWebView()) return text + ", no page";
    const EmailBodyWebView& body = *row->expandedView()->bodyWebView();
    return text + ", page loaded " + std::to_string(body.hasLoaded()) + " at " + std::to_string(body.bodyHeight()) +
           " in a frame " + std::to_string(body.frame().height()) + " high, the pane " +
           std::to_string(thread.tableScrollView()->frame().height());
  }

  // Whether the conversation's one e-mail has its page loaded and is taller than the pane.
  static bool bodyOverflowsThePane(EmailThreadViewController& thread) {
    auto row = std::dynamic_pointer_cast<EmailThreadRowView>(thread.tableView()->viewAtRow(1, false));
    if (!row || !row->expandedView()->bodyWebView()) return false;
    const EmailBodyWebView& body = *row->expandedView()->bodyWebView();
    return body.hasLoaded() && body.bodyHeight() > EmailBodyWebView::kDefaultHeight &&
           body.window() != nullptr && body.frame().height() > thread.tableScrollView()->frame().height();
  }
  std::shared_ptr<AppDelegate> delegate_;
  MainMenu menu_;
  std::unique_ptr<sync_server_test::SyncClient> device_;
};

TEST_F(ReplyWindowRealTest, ATypedReplySentWithCommandReturnReachesTheServerAndTheConversation) {
  const std::string accountID = startWatchedByASecondDevice();
  ASSERT_FALSE(HasFailure());

  // The selected conversation, shown in the conversation pane; its latest e-mail someone else sent.
  const std::optional<Item> item = inbox_->selectedItem();
  ASSERT_TRUE(item);
  std::shared_ptr<EmailThreadViewController> thread = EmailThreadViewController::instance();
  ASSERT_TRUE(waitFor([&] { return thread->displayedItemID() == item->itemID(); }));
  std::optional<Email> original;
  for (const Email& email : item->emails()) {
    if (!email.sent() && (!original || email.createdAt() > original->createdAt())) original = email;
  }
  ASSERT_TRUE(original) << "the sample conversation holds a received e-mail";

  // Options 1: a reply.
  const std::shared_ptr<ComposeWindow> window =
      controller_->createNewComposeWindowWithOptions(1, &*original, std::nullopt, std::nullopt, true);
  ASSERT_TRUE(window);
  const std::shared_ptr<ComposeView> view = window->composeView();
  ASSERT_TRUE(view && view->draft());
  const std::string draftID = view->draft()->draftId().value_or("");
  const std::string emailID = view->draft()->eventualEmailId().value_or("");
  ASSERT_FALSE(draftID.empty());
  ASSERT_FALSE(emailID.empty());
  ASSERT_TRUE(waitFor([&] { return view->bridge().isPageLoaded(); }));
  ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
  // Typed by the user at the start of the editor, where the reply's own text goes.
  kui::testing::RealInput input(*window);
  view->focusComposer();
  ASSERT_TRUE(kui::testing::waitForFrame(*window));  // the frame gives the page the keyboard
  ASSERT_TRUE(waitFor([&] {
    return evaluate(*view, "document.hasFocus() && document.activeElement.id") == Json("kestrun-editor");
  }));
  for (const char* key : {"shift+t", "h", "a", "n", "k", "s", "space", "shift+b", "o", "b"})
    ASSERT_TRUE(input.key(key));
  const std::string typed = "Thanks Bob";
  const bool arrived = waitFor([&] { return view->freezeDraft().message.find(typed) != std::string::npos; });
  keepPicture(*window, "reply-window-typed");
  ASSERT_TRUE(arrived) << view->freezeDraft().message;
  // The autosave after the first change stores the draft, so its removal below is the send's.
  ASSERT_TRUE(waitFor([&] { return storedDraft(draftID).is_object(); })) << "the reply's draft is saved";

  // Command-Return sends; the window closes once the e-mail is handed to the core.
  ASSERT_TRUE(input.key("ctrl+Return"));
  ASSERT_TRUE(waitFor([&] { return !window->isVisible(); })) << "the window closes after sending";
  EXPECT_FALSE(view->draft()) << "the view holds no draft";

  // The server stores the e-mail as sent, with the typed text, and the draft's removal.
  const Json stored = expectSentAndDraftGone(accountID, emailID, draftID, typed);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(stored["subject"], Json(original->generateReplySubject())) << stored.dump();

  // The conversation pane shows the sent e-mail once the server's push has arrived.
  ASSERT_TRUE(waitFor([&] { return thread->emailIdxWithID(emailID) >= 0; }))
      << "the conversation does not show the sent e-mail";
  const std::optional<Item> updated = Api::itemWithID(item->itemID());
  ASSERT_TRUE(updated);
  bool sentInConversation = false;
  for (const Email& email : updated->emails()) {
    if (email.emailID() == emailID) {
      sentInConversation = email.sent() && email.emailConversation().find(typed) != std::string::npos;
    }
  }
  EXPECT_TRUE(sentInConversation);
  keepPicture(*controller_->mainWindow(), "reply-window-sent");
}

TEST_F(ReplyWindowRealTest, AnInlineReplyFromThePillIsTypedAndSentWithCommandReturn) {
  const std::string accountID = startWatchedByASecondDevice();
  ASSERT_FALSE(HasFailure());
  const std::optional<Item> item = inbox_->selectedItem();
  ASSERT_TRUE(item);
  std::shared_ptr<EmailThreadViewController> thread = EmailThreadViewController::instance();
  ASSERT_TRUE(waitFor(
      [&] { return thread->displayedItemID() == item->itemID() && thread->tableView()->numberOfRows() > 1; }));
  ASSERT_TRUE(kui::testing::waitForFrame(*controller_->mainWindow()));
  ASSERT_FALSE(thread->pill()->isHidden());

  // The pill's reply button, clicked; the conversation's one candidate takes the reply inline.
  kui::testing::RealInput input(*controller_->mainWindow());
  const std::shared_ptr<KTDiscoverableButton>& reply = thread->pill()->replyButton();
  const kui::Rect bounds = reply->bounds();
  ASSERT_TRUE(input.click(reply->convertPointToView({bounds.midX(), bounds.midY()}, nullptr)));
  std::shared_ptr<InlineComposeView> view;
  ASSERT_TRUE(waitFor([&] { return (view = inlineComposeView(*thread)) != nullptr; })) << "no inline draft row";
  EXPECT_TRUE(thread->pill()->isHidden()) << "the pill stays hidden while the conversation has a draft";
  ASSERT_TRUE(view->draft());
  const std::string draftID = view->draft()->draftId().value_or("");
  const std::string emailID = view->draft()->eventualEmailId().value_or("");
  ASSERT_FALSE(draftID.empty());
  ASSERT_FALSE(emailID.empty());
  ASSERT_TRUE(waitFor([&] { return view->bridge().isPageLoaded(); }));

  // The new draft takes the keyboard by itself: typing goes into its editor.
  ASSERT_TRUE(waitFor([&] {
    kui::testing::waitForFrame(*controller_->mainWindow());
    return evaluate(*view, "document.hasFocus() && document.activeElement.id") == Json("kestrun-editor");
  })) << "the inline draft never took the keyboard";
  for (const char* key : {"shift+o", "n", "space", "i", "t"}) ASSERT_TRUE(input.key(key));
  const std::string typed = "On it";
  const bool arrived = waitFor([&] { return view->freezeDraft().message.find(typed) != std::string::npos; });
  keepPicture(*controller_->mainWindow(), "inline-reply-typed");
  ASSERT_TRUE(arrived) << view->freezeDraft().message;
  ASSERT_TRUE(waitFor([&] { return storedDraft(draftID).is_object(); })) << "the reply's draft is saved";

  // Command-Return, through the main menu, sends the draft that holds the keyboard. Command held
  // long enough shows the hotkey hints first.
  const std::shared_ptr<KTDiscoverableButton>& compose = controller_->composeButton();
  auto hintShown = [&] { return compose->hintLayer() && compose->hintLayer()->opacity() > 0; };
  ASSERT_TRUE(kui::testing::xdotool({"keydown", "ctrl"}));
  ASSERT_TRUE(waitFor(hintShown)) << "Command held shows the hints";
  // Command let go at once, while the draft's page still has the keyboard and the send is changing
  // the view.
  ASSERT_TRUE(kui::testing::xdotool({"key", "Return"}));
  ASSERT_TRUE(kui::testing::xdotool({"keyup", "ctrl"}));
  expectSentAndDraftGone(accountID, emailID, draftID, typed);
  ASSERT_FALSE(HasFailure());

  // The draft row leaves and the sent e-mail takes its place in the conversation; the hints went
  // with Command, with no pointer event since.
  ASSERT_TRUE(waitFor([&] { return !showsDraftRows(*thread) && thread->emailIdxWithID(emailID) >= 0; }))
      << "the conversation still shows the draft, or not the sent e-mail";
  EXPECT_FALSE(thread->pill()->isHidden());
  EXPECT_TRUE(waitFor([&] { return !hintShown(); })) << "the hints stay after Command was let go";
  keepPicture(*controller_->mainWindow(), "inline-reply-sent");
}

TEST_F(ReplyWindowRealTest, ThePillShowsOverATallBodyWithALinkOverItAndItsClickRepliesInline) {
  startWatchedByASecondDevice();
  ASSERT_FALSE(HasFailure());
  sync_server::NewMail mail;
  mail.account_id = "acct-example-com";
  mail.from_name = "Prize Desk";
  mail.from_address = "prize@example.org";
  mail.subject = "You have won";
  mail.html = kTallBodyUnderALink;
  const std::string itemID = server_->deliver_mail(mail);
  ASSERT_FALSE(itemID.empty()) << "the server refused the mail";
  // The list takes the new conversation; selecting it shows it in the pane.
  ASSERT_TRUE(waitFor([&] { return inbox_->rowIndexForItemWithID(itemID) >= 0; }))
      << "the delivered conversation was never listed";
  inbox_->selectRowWithItemID(itemID, false);
  inbox_->selectionDidChange();
  std::shared_ptr<EmailThreadViewController> thread = EmailThreadViewController::instance();
  const std::shared_ptr<kui::Window> window = controller_->mainWindow();
  ASSERT_TRUE(waitFor([&] {
    return thread->displayedItemID() == itemID && thread->tableView()->numberOfRows() == 2 &&
           bodyOverflowsThePane(*thread);
  })) << "the tall body never loaded over the pane: " << describe(*thread, itemID);
  ASSERT_FALSE(thread->pill()->isHidden());
  ASSERT_TRUE(kui::testing::waitForFrame(*window));

  // The pill is drawn over the page: inside it not one pixel of the link's colour, around it the link.
  const kui::Rect pill = thread->pill()->convertRectToView(thread->pill()->bounds(), nullptr);
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "reply-pill-over-a-tall-body");
  int linkInPill = 0;
  for (int y = static_cast<int>(pill.minY()) + 2; y < static_cast<int>(pill.maxY()) - 2; ++y) {
    for (int x = static_cast<int>(pill.minX()) + 2; x < static_cast<int>(pill.maxX()) - 2; ++x)
      linkInPill += picture->at(x, y) == kLinkColour;
  }
  EXPECT_EQ(linkInPill, 0) << "the page shows where the pill is";
  EXPECT_EQ(picture->at(static_cast<int>(pill.midX()), static_cast<int>(pill.minY()) - 40), kLinkColour)
      << "the link does not lie over the pane above the pill";

  // A click on the pill's reply button replies inline; the link under it is not followed.
  kui::testing::RealInput input(*window);
  const std::shared_ptr<KTDiscoverableButton>& reply = thread->pill()->replyButton();
  ASSERT_TRUE(input.click(reply->convertPointToView({reply->bounds().midX(), reply->bounds().midY()}, nullptr)));
  EXPECT_TRUE(waitFor([&] { return inlineComposeView(*thread) != nullptr || opensComposeWindows(); }))
      << "the click did nothing";
  EXPECT_TRUE(inlineComposeView(*thread)) << "no inline reply started";
  EXPECT_FALSE(opensComposeWindows()) << "the click followed the body's link";
}

}  // namespace
}  // namespace kestrun
