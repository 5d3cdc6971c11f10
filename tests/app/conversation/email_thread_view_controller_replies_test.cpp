// The conversation's replies over the real core and bridge, synced with the local sync server's
// sample mailbox: the reply commands and the action sheet, inline drafts arriving through the live
// query as rows with their compose views (recording pages the test answers as the compose page
// would), the debounced focus on the virtual clock, the send command, scripted alerts, and compose
// windows opened through the real compose windows controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_cell_view.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_windows_controller.h"
#include "app/compose/inline_compose_view.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "app/conversation/compose_window_opener.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/pickers/kt_action_sheet_popover.h"
#include "sample_account_fixture.h"
#include "tests/app/compose/page_round_trip_fixture.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::Api;
using kestrun::ComposeView;
using kestrun::ComposeViewType;
using kestrun::ComposeWindowsController;
using kestrun::EmailThreadViewController;
using kestrun::InlineComposeView;
using kestrun::KTActionSheetPopover;
using std::chrono::milliseconds;
using Ids = std::vector<std::string>;

// Tall enough for three open e-mails and two draft rows at once.
constexpr kui::Size kPane{688, 3000};

// Opens the conversation's compose windows as the main window does: through the compose windows
// controller.
class WindowOpener : public kestrun::ComposeWindowOpener {
 public:
  void createNewComposeWindowFromEmailAddress(const std::string& /*address*/) override {}
  bool createNewComposeWindowFromURL(const std::string& /*url*/) override { return true; }
  std::shared_ptr<kestrun::ComposeWindow> createNewComposeWindowWithOptions(
      int32_t options, const kestrun::Email* fromEmail, const std::optional<std::string>& toEmailAddress,
      std::optional<std::string> initialSubject, bool showDismissButton) override {
    return ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithOptions(
        options, fromEmail, toEmailAddress, std::move(initialSubject), showDismissButton);
  }
};

class ThreadRepliesTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    kestrun::ComposeWindowOpener::setCurrent(opener_);
    thread_ = EmailThreadViewController::instance();
    window_ = std::make_shared<kui::Window>(kPane);
    window_->setContentView(thread_->view());
    window_->makeKeyWindow();
  }
  void TearDown() override {
    EmailThreadViewController::reset();
    kestrun::PickerPopover::reset();
    if (auto controller = ComposeWindowsController::createdComposeWindowsController()) {
      for (const auto& window : controller->windows()) window->close();
      controller->tearDown();
    }
    kestrun::ComposeWindowOpener::setCurrent({});
    kui::Application::shared().setKeyWindow(nullptr);
  }

  // A new inbox conversation of unread e-mails, one from each sender in turn, so that each opens.
  kestrun::Item deliver(const std::vector<std::pair<std::string, std::string>>& senders) {
    std::string itemID;
    for (size_t i = 0; i < senders.size(); ++i) {
      itemID = server_->deliver_mail({sample().account_id, senders[i].first, senders[i].second,
                                      "Plans " + std::to_string(++delivered_), "<p>Body " + std::to_string(i) + "</p>",
                                      itemID});
      EXPECT_TRUE(drain_until([&] {
        const std::optional<kestrun::Item> item = Api::itemWithID(itemID);
        return item && item->emails().size() == i + 1;
      }));
    }
    settle();
    return Api::itemWithID(itemID).value();
  }
  kestrun::Item threeSenders() {
    return deliver({{"Ola Berg", "ola@example.net"}, {"Per Lund", "per@example.net"}, {"Kari Dahl", "kari@example.net"}});
  }

  // Shows the conversation as it is stored now, laid out, once its first result is in.
  void show(const std::string& itemID) {
    thread_->displayItem(Api::itemWithID(itemID), EmailThreadViewController::kNavigatedByClick);
    ASSERT_TRUE(drain_until([&] { return !thread_->tableView()->isHidden(); }));
    window_->layoutIfNeeded();
  }

  // A stored e-mail someone else sent whose reply to all has copies.
  static std::optional<kestrun::Email> emailWithCc() {
    for (const kestrun::Item& item : Api::getLatestNumberOfItemsInInbox(1000)) {
      for (const kestrun::Email& email : item.emails()) {
        if (!email.sent() && !email.generateCcContactsForEmailReply(sample().address).empty()) return email;
      }
    }
    return std::nullopt;
  }

  // The drafts of the conversation on display, as its live query holds them.
  Ids drafts() const {
    Ids ids;
    thread_->handler()->enumerateObjectsUsingBlock([&ids](const kestrun::QueryObject& object, const kui::IndexPath&,
                                                          bool*) {
      const auto* convoItem = std::get_if<kestrun::ConvoItem>(&object);
      if (convoItem != nullptr && convoItem->isDraft()) ids.push_back(convoItem->convoItemId());
    });
    return ids;
  }

  // The conversation's only draft, as its live query holds it.
  std::optional<kestrun::Draft> storedDraft() const {
    std::optional<kestrun::Draft> draft;
    thread_->handler()->enumerateObjectsUsingBlock([&draft](const kestrun::QueryObject& object, const kui::IndexPath&,
                                                            bool*) {
      const auto* convoItem = std::get_if<kestrun::ConvoItem>(&object);
      if (convoItem != nullptr && convoItem->isDraft()) draft = convoItem->getDraft();
    });
    return draft;
  }

  // Replies to the e-mail from its row and waits for the new draft's row and compose view, whose
  // page then loads (so that the calls held for it, "focus" among them, are delivered).
  std::shared_ptr<InlineComposeView> reply(const std::string& emailID) {
    thread_->replyFromEmail(Api::emailWithID(emailID).value());
    const std::optional<std::string> draftID = thread_->draftIdToFocus();
    EXPECT_TRUE(draftID) << "a stub draft to focus";
    if (!draftID) return nullptr;
    std::shared_ptr<InlineComposeView> view;
    EXPECT_TRUE(drain_until([&] {
      const auto found = thread_->composeViewById().find(*draftID);
      if (found != thread_->composeViewById().end()) view = found->second;
      return view != nullptr;
    }));
    if (view) page(*view).finishLoad();
    return view;
  }

  static size_t focusCalls(const ComposeView& view) {
    const std::vector<std::string> names = pageCallNames(page(view));
    return static_cast<size_t>(std::count(names.begin(), names.end(), "focus"));
  }

  // The open action sheet, if any.
  static std::shared_ptr<KTActionSheetPopover> openSheet() {
    for (const auto& popover : kestrun::PickerPopover::openPopovers()) {
      auto sheet = std::dynamic_pointer_cast<KTActionSheetPopover>(popover);
      if (sheet && sheet->isOpen()) return sheet;
    }
    return nullptr;
  }
  static std::vector<std::string> buttonTitles(KTActionSheetPopover& sheet) {
    std::vector<std::string> titles;
    for (const auto& button : sheet.view()->buttons()) titles.push_back(button->title());
    return titles;
  }
  // Where the sheet is attached for a command from the pill's `button`: 6 points left of the
  // button, at its top, in the window.
  kui::Point sheetPoint(const kui::View& button) const {
    const kestrun::EmailThreadViewReplyPill& pill = *thread_->pill();
    EXPECT_EQ(button.superview(), &pill);
    const kui::Point pillOrigin = pill.convertPointToView({0, 0}, nullptr);
    return {pillOrigin.x + button.frame().minX() - 6, pillOrigin.y + button.frame().minY()};
  }

  static kui::UserInterfaceItem command(const std::string& action) {
    kui::UserInterfaceItem item;
    item.action = action;
    return item;
  }

  // The draft ids the server was sent saves of, and the saves of one draft holding `text`.
  std::set<std::string> savedDrafts() const {
    std::set<std::string> ids;
    for (const Json& params : received("USER_ITEM_SAVE")) ids.insert(params["_id"].string_value());
    return ids;
  }
  // The versions of the draft the server was sent (a request sent again is one save), of those
  // holding `text` when given.
  std::set<std::string> versionsOf(const std::string& draftID, const std::string& text = "") const {
    std::set<std::string> versions;
    for (const Json& params : received("USER_ITEM_SAVE")) {
      if (params["_id"] == Json(draftID) && params.dump().find(text) != std::string::npos) {
        versions.insert(params["version"].dump());
      }
    }
    return versions;
  }
  bool removedAtServer(const std::string& draftID) const {
    return wait_until([&] {
      for (const Json& params : received("USER_ITEM_REMOVE")) {
        if (params["_id"] == Json(draftID)) return true;
      }
      return false;
    });
  }

  // Whether the live query holds the version of each draft its compose view last saved.
  bool queryHoldsShownDrafts() const {
    size_t held = 0;
    thread_->handler()->enumerateObjectsUsingBlock(
        [&](const kestrun::QueryObject& object, const kui::IndexPath&, bool*) {
          const auto* convoItem = std::get_if<kestrun::ConvoItem>(&object);
          if (convoItem == nullptr || !convoItem->isDraft()) return;
          const auto found = thread_->composeViewById().find(convoItem->convoItemId());
          const std::optional<kestrun::Draft> stored = convoItem->getDraft();
          if (found != thread_->composeViewById().end() && stored &&
              stored->modifiedAt() == found->second->draft()->modifiedAt()) {
            ++held;
          }
        });
    return held == thread_->composeViewById().size();
  }

  // The drafts of the compose views the table's rows show, in row order.
  Ids shownDrafts() const {
    Ids ids;
    const std::shared_ptr<kui::TableView> table = thread_->tableView();
    for (int64_t row = 0; row < table->numberOfRows(); ++row) {
      const auto* cell = dynamic_cast<const kestrun::ComposeCellView*>(table->viewAtRow(row, false).get());
      if (cell != nullptr) ids.push_back(draftID(*cell->composeView()));
    }
    return ids;
  }

  static bool contains(const Ids& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  static std::string draftID(const ComposeView& view) { return view.draft().value().draftId().value_or(""); }

  kui::testing::ScriptedAnswers answers_;
  std::shared_ptr<WindowOpener> opener_ = std::make_shared<WindowOpener>();
  std::shared_ptr<EmailThreadViewController> thread_;
  std::shared_ptr<kui::Window> window_;
  std::unordered_set<const ComposeView*> loaded_;
  int delivered_ = 0;
};

// Reply on an e-mail whose inline reply is shown focuses that reply again; reply all switches it.
TEST_F(ThreadRepliesTest, ReplyAgainFocusesTheShownReplyAndReplyAllSwitchesIt) {
  const std::optional<kestrun::Email> email = emailWithCc();
  ASSERT_TRUE(email);
  ASSERT_NO_FATAL_FAILURE(show(email->parentItem().value().itemID()));
  const std::shared_ptr<InlineComposeView> view = reply(email->emailID());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->draft()->type(), kestrun::email_send_type::kReply);
  loop_->advance(milliseconds(600));
  EXPECT_EQ(thread_->currentlyFocusedComposeView(), view.get()) << "the new reply takes the keyboard";
  const std::string id = draftID(*view);
  const std::string ownAddress = email->generateUserResponseFromEmailAccount()->emailAddress();
  std::vector<std::string> to;
  for (const kestrun::Contact& contact : email->generateToContactsForEmailReply(ownAddress)) {
    to.push_back(contact.emailAddress());
  }
  std::vector<std::string> cc;
  for (const kestrun::Contact& contact : email->generateCcContactsForEmailReply(ownAddress)) {
    cc.push_back(contact.emailAddress());
  }
  view->toField()->addEmailAddress("someone.else@example.org");

  struct Step {
    const char* what;
    void (EmailThreadViewController::*command)(const kestrun::Email&);
    int32_t type;
    std::vector<std::string> to, cc;
  };
  const Step steps[] = {
      {"reply again", &EmailThreadViewController::replyFromEmail, kestrun::email_send_type::kReply,
       {to.begin(), to.end()}, {}},
      {"reply all", &EmailThreadViewController::replyAllFromEmail, kestrun::email_send_type::kReplyAll, to, cc},
  };
  size_t focused = focusCalls(*view);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    (thread_.get()->*step.command)(*email);
    EXPECT_EQ(thread_->currentlyFocusedComposeView(), nullptr) << "the conversation takes the keyboard first";
    loop_->advance(milliseconds(600));
    settle();
    loop_->drain();
    EXPECT_EQ(drafts(), Ids{id}) << "no second draft";
    EXPECT_EQ(savedDrafts(), std::set<std::string>{id});
    ASSERT_EQ(thread_->composeViewById().size(), 1u);
    EXPECT_EQ(thread_->currentlyFocusedComposeView(), view.get());
    EXPECT_EQ(focusCalls(*view), ++focused);
    EXPECT_EQ(view->draft()->type(), step.type);
    if (step.type == kestrun::email_send_type::kReplyAll) {
      EXPECT_EQ(view->toField()->emails(), step.to) << "replaced";
      EXPECT_EQ(view->ccField()->emails(), step.cc) << "added";
    } else {
      EXPECT_EQ(view->toField()->emails().back(), "someone.else@example.org") << "the same type: untouched";
    }
  }
}

// Several senders among the opened, visible e-mails: the sheet offers each, and the one chosen
// gets the inline reply, whose row comes through the live query and takes the keyboard.
TEST_F(ThreadRepliesTest, ReplyAmongThreeSendersOffersEachAndTheChosenOneGetsTheInlineReply) {
  const kestrun::Item item = threeSenders();
  ASSERT_NO_FATAL_FAILURE(show(item.itemID()));
  ASSERT_EQ(thread_->visibleEmailIDs().size(), 3u);
  const std::unordered_set<std::string> opened = thread_->openedEmailIDs();
  const std::vector<kestrun::Email> candidates = Api::emailsToReplyToFromItemID(
      item.itemID(), kestrun::email_send_type::kReply, thread_->visibleEmailIDs(), Ids(opened.begin(), opened.end()));
  std::vector<std::string> senders;
  for (const kestrun::Email& email : candidates) senders.push_back(email.from()->fullDisplayName());
  ASSERT_EQ(std::set<std::string>(senders.begin(), senders.end()),
            (std::set<std::string>{"Ola Berg", "Per Lund", "Kari Dahl"}));

  thread_->pill()->replyButton()->performClick();
  const std::shared_ptr<KTActionSheetPopover> sheet = openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->view()->titleLabel()->stringValue(), "Reply to...");
  const kui::TextAttributes title = sheet->view()->titleLabel()->attributedStringValue().attributesAt(0);
  EXPECT_EQ(title.font, kestrun::PellavineFont::h3());
  EXPECT_EQ(title.foregroundColor, kestrun::PellavineColor::kestrunMediumGrayColor());
  EXPECT_EQ(buttonTitles(*sheet), senders) << "the bridge's order";
  const std::shared_ptr<kui::Popover>& bubble = sheet->popoverWindow();
  ASSERT_TRUE(bubble);
  EXPECT_EQ(bubble->anchor().origin, sheetPoint(*thread_->pill()->replyButton()));
  EXPECT_EQ(bubble->requestedSide(), kui::PopoverSide::kAbove);
  EXPECT_EQ(bubble->distance(), 12);
  EXPECT_TRUE(bubble->showsArrow());
  EXPECT_EQ(thread_->replyType(), ComposeViewType::kReply);
  ASSERT_TRUE(thread_->emailsToReplyFrom());

  sheet->view()->buttons()[1]->performClick();
  EXPECT_FALSE(sheet->isOpen());
  // The platform gives the keyboard back to the window under the closed sheet.
  window_->makeKeyWindow();
  EXPECT_FALSE(thread_->emailsToReplyFrom()) << "the candidates are dropped";
  const std::optional<std::string> stub = thread_->draftIdToFocus();
  ASSERT_TRUE(stub);
  ASSERT_TRUE(drain_until([&] { return thread_->composeViewById().contains(*stub); }));
  const std::shared_ptr<InlineComposeView> view = thread_->composeViewById().at(*stub);
  page(*view).finishLoad();
  EXPECT_EQ(view->baseEmailID(), candidates[1].emailID()) << "the second candidate's reply";
  EXPECT_EQ(drafts(), Ids{draftID(*view)});
  EXPECT_EQ(thread_->tableView()->numberOfRows(), 5);
  EXPECT_EQ(thread_->tableView()->rectOfRow(4).height(),
            EmailThreadViewController::kDraftRowHeight + EmailThreadViewController::kRowSpacing);
  EXPECT_TRUE(thread_->pill()->isHidden()) << "while a draft is there";
  EXPECT_EQ(thread_->composeViewToFocus(), view);
  EXPECT_EQ(focusCalls(*view), 0u);
  loop_->advance(milliseconds(600));
  EXPECT_EQ(thread_->currentlyFocusedComposeView(), view.get());
  EXPECT_EQ(focusCalls(*view), 1u);
}

// A forward opens a compose window and never an inline draft; a reply from the menu places its
// sheet at the pill's reply button while the pill is hidden; a reply to an e-mail without a
// sender is refused.
TEST_F(ThreadRepliesTest, ForwardOpensAWindowTheMenuUsesThePillAndNoSenderIsRefused) {
  const kestrun::Item item = threeSenders();
  ASSERT_NO_FATAL_FAILURE(show(item.itemID()));
  const size_t rows = static_cast<size_t>(thread_->tableView()->numberOfRows());

  ASSERT_TRUE(thread_->perform("forwardButtonPressed", nullptr));
  auto controller = ComposeWindowsController::createdComposeWindowsController();
  ASSERT_TRUE(controller);
  ASSERT_EQ(controller->windows().size(), 1u);
  const ComposeView& forward = *controller->windows().front()->composeView();
  EXPECT_EQ(forward.draft()->type(), kestrun::email_send_type::kForward);
  EXPECT_TRUE(thread_->lastEmail()->emailID() == forward.baseEmailID()) << "the one candidate, straight on";
  EXPECT_FALSE(openSheet());
  settle();
  loop_->drain();
  EXPECT_TRUE(thread_->composeViewById().empty());
  EXPECT_EQ(drafts(), Ids{});
  EXPECT_EQ(static_cast<size_t>(thread_->tableView()->numberOfRows()), rows);

  // A draft of the conversation hides the pill.
  kestrun::Draft other = Api::getNewDraft(item.itemID(), thread_->lastEmail()->emailID());
  Api::saveDraft(other);
  ASSERT_TRUE(drain_until([&] { return drafts().size() == 1; }));
  ASSERT_TRUE(thread_->pill()->isHidden());
  window_->layoutIfNeeded();
  ASSERT_TRUE(thread_->perform("replyButtonPressed", nullptr));
  const std::shared_ptr<KTActionSheetPopover> sheet = openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->popoverWindow()->anchor().origin, sheetPoint(*thread_->pill()->replyButton()));
  sheet->close();

  // No sender: the alert, and nothing made.
  libkestrun::internal::Email row;
  row.set_EMAILID("no-sender");
  row.set_PARENTITEMID(item.itemID());
  const kestrun::Email anonymous(std::make_shared<KSEmail>(nullptr, row));
  const std::set<std::string> saved = savedDrafts();
  struct Case {
    void (EmailThreadViewController::*command)(const kestrun::Email&);
    const char* informative;
  };
  for (const Case& c : {Case{&EmailThreadViewController::replyFromEmail, "Cannot reply to an unknown email address"},
                        Case{&EmailThreadViewController::replyAllFromEmail, "Unknown Email Address"}}) {
    SCOPED_TRACE(c.informative);
    const size_t shown = answers_.presentations().size();
    answers_.queue(kui::ScriptedAnswer::pressButton(0));
    (thread_.get()->*c.command)(anonymous);
    ASSERT_EQ(answers_.presentations().size(), shown + 1);
    const kui::Presentation& alert = answers_.presentations().back();
    EXPECT_EQ(alert.messageText, "Unknown Email Address");
    EXPECT_EQ(alert.informativeText, c.informative);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  }
  settle();
  loop_->drain();
  EXPECT_EQ(savedDrafts(), saved);
  EXPECT_EQ(drafts().size(), 1u);
  EXPECT_FALSE(thread_->draftIdToFocus());

  // Shown again, the conversation hides the pill with its first result.
  thread_->displayItem(std::nullopt, EmailThreadViewController::kNavigatedByClick);
  ASSERT_FALSE(thread_->pill()->isHidden());
  ASSERT_NO_FATAL_FAILURE(show(item.itemID()));
  EXPECT_TRUE(thread_->pill()->isHidden());
}

// The send command goes to the inline reply holding the keyboard and to nothing else; dismissing a
// reply deletes its draft, and its row goes through the live query.
TEST_F(ThreadRepliesTest, TheSendCommandSendsTheFocusedReplyAndDismissingDeletesIt) {
  const std::optional<kestrun::Email> email = emailWithCc();
  ASSERT_TRUE(email);
  ASSERT_NO_FATAL_FAILURE(show(email->parentItem().value().itemID()));
  const int64_t rows = thread_->tableView()->numberOfRows();
  const kui::UserInterfaceItem send = command(ComposeView::kSendAction);
  kui::UserInterfaceItem validated = send;
  EXPECT_FALSE(thread_->validateUserInterfaceItem(validated)) << "no reply";

  std::shared_ptr<InlineComposeView> view = reply(email->emailID());
  ASSERT_TRUE(view);
  loop_->advance(milliseconds(600));
  ASSERT_EQ(thread_->currentlyFocusedComposeView(), view.get());
  const auto getEmailQuestions = [&] {
    std::vector<Json> found;
    for (const Json& envelope : deliveredEnvelopes(page(*view))) {
      if (envelope["handlerName"] == Json("getEmail")) found.push_back(envelope);
    }
    return found;
  };

  // The keyboard on the conversation: disabled, and nothing is sent.
  window_->makeFirstResponder(thread_.get());
  validated = send;
  EXPECT_FALSE(thread_->validateUserInterfaceItem(validated));
  EXPECT_TRUE(thread_->perform(ComposeView::kSendAction, nullptr));
  EXPECT_TRUE(getEmailQuestions().empty());

  // The keyboard in the reply: enabled, and the reply is sent.
  view->focus();
  validated = send;
  EXPECT_TRUE(thread_->validateUserInterfaceItem(validated));
  EXPECT_TRUE(thread_->perform(ComposeView::kSendAction, nullptr));
  const std::vector<Json> questions = getEmailQuestions();
  ASSERT_EQ(questions.size(), 1u);
  const std::string emailID = view->draft()->eventualEmailId().value();
  const std::string sentID = draftID(*view);
  ASSERT_TRUE(page(*view).postMessage(
      "kestrunBridge", "kestrun",
      Json::object{{"responseId", questions[0]["callbackId"]},
                   {"responseData", Json::object{{"message", "<div>On my way</div>"}, {"isFullBody", false}}}}));
  EXPECT_TRUE(wait_until([&] {
    for (const Json& params : received("EMAIL_SAVE")) {
      if (params["doc"]["_id"] == Json(emailID)) return true;
    }
    return false;
  }));
  EXPECT_FALSE(thread_->composeViewById().contains(sentID));
  EXPECT_TRUE(removedAtServer(sentID));
  EXPECT_TRUE(drain_until([&] { return !contains(drafts(), sentID); })) << "the draft row leaves";

  // Dismissed: the draft is deleted and its row leaves.
  view = reply(email->emailID());
  ASSERT_TRUE(view);
  const std::string dismissedID = draftID(*view);
  view->composeControls()->dismissButtonHandler(nullptr);
  ASSERT_EQ(answerRoundTrips(*view), 1u) << "an empty reply goes without asking";
  EXPECT_FALSE(thread_->composeViewById().contains(dismissedID));
  EXPECT_FALSE(view->draft());
  EXPECT_TRUE(removedAtServer(dismissedID));
  EXPECT_TRUE(drain_until([&] { return !contains(drafts(), dismissedID); })) << "the draft row leaves";
  EXPECT_EQ(thread_->tableView()->numberOfRows(), static_cast<int64_t>(thread_->handler()->count()) + 1);
  EXPECT_GE(thread_->tableView()->numberOfRows(), rows);
}

// A reply sent the moment it opens, before its focus comes, with nothing or one letter typed and
// with its page loaded or not yet: the message leaves, the draft and its row go, and the view, held
// by nothing of the test, goes with them while the pending focus and page calls run out.
TEST_F(ThreadRepliesTest, AReplySentAtOnceGoesWithItsRow) {
  const std::optional<kestrun::Email> email = emailWithCc();
  ASSERT_TRUE(email);
  ASSERT_NO_FATAL_FAILURE(show(email->parentItem().value().itemID()));
  struct Case {
    const char* what;
    const char* typed;  // the page's body after the keystrokes; none for nothing typed
    bool loaded;        // whether the page had loaded when Send was pressed
  };
  for (const Case& c : {Case{"nothing typed", nullptr, true}, Case{"one letter", "<div>T</div>", true},
                        Case{"before the page loaded", nullptr, false}}) {
    SCOPED_TRACE(c.what);
    thread_->replyFromEmail(Api::emailWithID(email->emailID()).value());
    const std::string id = thread_->draftIdToFocus().value_or("");
    std::weak_ptr<InlineComposeView> weak;
    ASSERT_TRUE(drain_until([&] {
      const auto found = thread_->composeViewById().find(id);
      if (found != thread_->composeViewById().end()) weak = found->second;
      return !weak.expired();
    }));
    std::string emailID;
    {
      const std::shared_ptr<InlineComposeView> view = weak.lock();
      emailID = view->draft()->eventualEmailId().value();
      if (c.loaded) page(*view).finishLoad();
      if (c.typed != nullptr) {
        ASSERT_TRUE(type(*view, c.typed));
      }
      view->focus();
      ASSERT_TRUE(thread_->perform(ComposeView::kSendAction, nullptr));
      if (!c.loaded) page(*view).finishLoad();
      std::vector<Json> questions;
      for (const Json& envelope : deliveredEnvelopes(page(*view))) {
        if (envelope["handlerName"] == Json("getEmail")) questions.push_back(envelope);
      }
      ASSERT_EQ(questions.size(), 1u);
      ASSERT_TRUE(page(*view).postMessage(
          "kestrunBridge", "kestrun",
          Json::object{{"responseId", questions[0]["callbackId"]},
                       {"responseData", Json::object{{"message", c.typed != nullptr ? c.typed : "<div><br></div>"},
                                                     {"isFullBody", false}}}}));
    }
    EXPECT_FALSE(thread_->composeViewById().contains(id));
    EXPECT_TRUE(drain_until([&] { return !contains(drafts(), id); })) << "the draft row leaves";
    loop_->advance(milliseconds(1000));
    EXPECT_TRUE(drain_until([&] { return weak.expired(); })) << "the view goes with its row";
    EXPECT_TRUE(wait_until([&] {
      for (const Json& params : received("EMAIL_SAVE")) {
        if (params["doc"]["_id"] == Json(emailID)) return true;
      }
      return false;
    }));
    EXPECT_TRUE(removedAtServer(id));
    EXPECT_EQ(thread_->tableView()->numberOfRows(), static_cast<int64_t>(thread_->handler()->count()) + 1);
  }
}

// A newer version of an inline draft replaces what its view shows, unless the user is typing in it
// (the keyboard in it, in the key window); the keyboard stays where it was.
TEST_F(ThreadRepliesTest, ANewerDraftIsDroppedWhileTypedInAndShownOtherwise) {
  const std::optional<kestrun::Email> email = emailWithCc();
  ASSERT_TRUE(email);
  ASSERT_NO_FATAL_FAILURE(show(email->parentItem().value().itemID()));
  const std::shared_ptr<InlineComposeView> view = reply(email->emailID());
  ASSERT_TRUE(view);
  loop_->advance(milliseconds(600));
  ASSERT_EQ(thread_->currentlyFocusedComposeView(), view.get());
  settle();

  struct Case {
    const char* what;
    bool focused, key;
    const char* address;
  };
  for (const Case& c : {Case{"typing", true, true, "first@example.org"},
                        Case{"not typing", false, true, "second@example.org"},
                        Case{"its window not key", true, false, "third@example.org"}}) {
    SCOPED_TRACE(c.what);
    const bool typing = c.focused && c.key;
    if (c.focused) {
      view->focus();
    } else {
      window_->makeFirstResponder(thread_.get());
    }
    if (c.key) {
      window_->makeKeyWindow();
    } else {
      kui::Application::shared().setKeyWindow(nullptr);
    }
    const std::vector<std::string> shownTo = view->toField()->emails();
    // Saved elsewhere (a compose window, another device) over the version stored last.
    kestrun::Draft newer = storedDraft().value();
    newer.setTo({kestrun::EmailName::initWithName(std::nullopt, c.address)});
    Api::saveDraft(newer);
    ASSERT_TRUE(drain_until([&] {
      const std::optional<kestrun::Draft> stored = storedDraft();
      return stored && stored->modifiedAt() == newer.modifiedAt();
    })) << "the newer version reached the conversation";
    loop_->drain();
    EXPECT_EQ(kestrun::KestrunView::hasFirstResponder(*view), c.focused) << "the keyboard stays";
    if (typing) {
      EXPECT_EQ(view->toField()->emails(), shownTo) << "what is on screen stays";
      EXPECT_NE(view->draft()->modifiedAt(), newer.modifiedAt());
    } else {
      EXPECT_EQ(view->toField()->emails(), std::vector<std::string>{c.address});
      EXPECT_EQ(view->draft()->modifiedAt(), newer.modifiedAt());
    }
    settle();
  }
}

// Focus requests: only the last within 0.3 s is served; another conversation shown meanwhile
// cancels the focus, whether it waits for its timer or for the scroll before it.
TEST_F(ThreadRepliesTest, OnlyTheLastFocusRequestIsServedAndASwitchCancelsIt) {
  const kestrun::Item item = threeSenders();
  ASSERT_NO_FATAL_FAILURE(show(item.itemID()));
  const Ids emails = thread_->visibleEmailIDs();
  ASSERT_EQ(emails.size(), 3u);
  const std::shared_ptr<InlineComposeView> first = reply(emails[0]);
  const std::shared_ptr<InlineComposeView> second = reply(emails[1]);
  ASSERT_TRUE(first && second);
  loop_->advance(milliseconds(600));
  ASSERT_EQ(thread_->currentlyFocusedComposeView(), second.get());
  window_->makeFirstResponder(thread_.get());
  const size_t firstFocused = focusCalls(*first);
  const size_t secondFocused = focusCalls(*second);

  thread_->focusComposeViewASAP(first);
  loop_->advance(milliseconds(100));
  thread_->focusComposeViewASAP(second);
  loop_->advance(milliseconds(550));  // the first would have been focused by now
  EXPECT_EQ(focusCalls(*first), firstFocused);
  EXPECT_EQ(thread_->currentlyFocusedComposeView(), nullptr);
  loop_->advance(milliseconds(50));
  EXPECT_EQ(thread_->currentlyFocusedComposeView(), second.get());
  EXPECT_EQ(focusCalls(*second), secondFocused + 1);
  EXPECT_EQ(focusCalls(*first), firstFocused);

  // A reply, then another conversation before the reply is focused.
  for (int waited : {100, 350}) {
    SCOPED_TRACE(waited);
    const kestrun::Item answered = deliver({{"Una Vik", "una@example.net"}});
    const kestrun::Item next = deliver({{"Ivar Sand", "ivar@example.net"}});
    ASSERT_NO_FATAL_FAILURE(show(answered.itemID()));
    const std::shared_ptr<InlineComposeView> view = reply(thread_->lastEmail()->emailID());
    ASSERT_TRUE(view);
    loop_->advance(milliseconds(waited));
    ASSERT_NO_FATAL_FAILURE(show(next.itemID()));
    const double scrollY = thread_->tableScrollView()->documentVisibleRect().minY();
    loop_->advance(milliseconds(1000));
    EXPECT_EQ(focusCalls(*view), 0u);
    EXPECT_EQ(thread_->currentlyFocusedComposeView(), nullptr);
    EXPECT_EQ(thread_->tableScrollView()->documentVisibleRect().minY(), scrollY) << "not scrolled to the old row";
  }
}

// In a pane too short for it, a new reply's row is scrolled into view 0.2 s after it arrives; the
// reply then keeps the keyboard (and the send command) while the user scrolls up to read and back.
TEST_F(ThreadRepliesTest, TheFocusedReplyKeepsTheKeyboardWhileScrolledOutOfSight) {
  window_->setContentSize({kPane.width, 450});
  const kestrun::Item item = threeSenders();
  ASSERT_NO_FATAL_FAILURE(show(item.itemID()));
  const std::shared_ptr<kui::TableView> table = thread_->tableView();
  const auto visible = [&] { return thread_->tableScrollView()->documentVisibleRect(); };
  const std::shared_ptr<InlineComposeView> view = reply(thread_->visibleEmailIDs().front());
  ASSERT_TRUE(view);
  const int64_t row = view->row();
  ASSERT_FALSE(visible().intersects(table->rectOfRow(row))) << "the new row arrives out of sight";
  loop_->advance(milliseconds(200));
  EXPECT_TRUE(visible().contains(table->rectOfRow(row)));
  loop_->advance(milliseconds(400));
  ASSERT_EQ(thread_->currentlyFocusedComposeView(), view.get());

  for (const int64_t shown : {int64_t{0}, row}) {
    SCOPED_TRACE(shown);
    table->scrollRowToVisible(shown);
    window_->layoutIfNeeded();
    if (shown == 0) {
      ASSERT_GT(table->rectOfRow(row).minY(), visible().maxY() + kui::TableView::kVisibleMargin) << "out of sight";
    }
    EXPECT_EQ(thread_->currentlyFocusedComposeView(), view.get());
    kui::UserInterfaceItem send = command(ComposeView::kSendAction);
    EXPECT_TRUE(thread_->validateUserInterfaceItem(send));
  }
}

// A reply let go before its focus (dismissed, or its draft deleted) is not focused, whether the
// focus waits for its timer or for the scroll before it.
TEST_F(ThreadRepliesTest, AReplyLetGoIsNotFocused) {
  const std::optional<kestrun::Email> email = emailWithCc();
  ASSERT_TRUE(email);
  ASSERT_NO_FATAL_FAILURE(show(email->parentItem().value().itemID()));
  struct Case {
    const char* what;
    bool dismissed;
    int waited;
  };
  for (const Case& c : {Case{"dismissed", true, 100}, Case{"deleted", false, 350}}) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<InlineComposeView> view = reply(email->emailID());
    ASSERT_TRUE(view);
    const std::string id = draftID(*view);
    loop_->advance(milliseconds(c.waited));
    if (c.dismissed) {
      view->composeControls()->dismissButtonHandler(nullptr);
      ASSERT_EQ(answerRoundTrips(*view), 1u);
    } else {
      kestrun::Draft stored = storedDraft().value();
      Api::deleteDraft(stored);
    }
    ASSERT_TRUE(drain_until([&] { return !contains(drafts(), id); }));
    EXPECT_FALSE(thread_->composeViewById().contains(id));
    EXPECT_EQ(thread_->composeViewToFocus(), nullptr);
    loop_->advance(milliseconds(1000));
    EXPECT_EQ(focusCalls(*view), 0u);
    EXPECT_EQ(thread_->currentlyFocusedComposeView(), nullptr);
  }
}

// A conversation of drafts only opens its draft in a compose window and hides the pill.
TEST_F(ThreadRepliesTest, AConversationOfDraftsOnlyOpensItsDraftInAWindow) {
  // The sample account's drafts are user items: their sync may end after the mailbox's first sync
  // has been announced.
  std::optional<kestrun::Item> item;
  std::optional<kestrun::Draft> draft;
  ASSERT_TRUE(wait_until([&] {
    item = Api::getMostRecentItemWithOnlyDrafts();
    draft = item ? Api::getDraftFromTemporaryItemID(item->itemID()) : std::nullopt;
    return draft.has_value();
  })) << "the sample mailbox holds drafts of new messages";
  thread_->displayItem(item, EmailThreadViewController::kNavigatedByClick);
  auto controller = ComposeWindowsController::createdComposeWindowsController();
  ASSERT_TRUE(controller);
  ASSERT_EQ(controller->windows().size(), 1u);
  EXPECT_EQ(controller->windows().front()->composeView()->draft()->draftId(), draft->draftId());
  EXPECT_TRUE(thread_->pill()->isHidden());
  EXPECT_FALSE(thread_->view()->isHidden());
}

// A draft saved moves after the conversation's other drafts; its compose view moves with its row,
// with the keyboard (also while the user has scrolled away from it) and what is typed after the save.
TEST_F(ThreadRepliesTest, ASavedDraftMovesWithItsComposeView) {
  struct Case {
    const char* what;
    double paneHeight;
    bool scrolledAway;
  };
  for (const Case& c : {Case{"in sight", kPane.height, false}, Case{"scrolled away", 450, true}}) {
    SCOPED_TRACE(c.what);
    window_->setContentSize({kPane.width, c.paneHeight});
    const kestrun::Item item = threeSenders();
    ASSERT_NO_FATAL_FAILURE(show(item.itemID()));
    const std::vector<kestrun::Email> emails = item.emails();
    ASSERT_EQ(emails.size(), 3u);
    ASSERT_TRUE(reply(emails[0].emailID()) && reply(emails[1].emailID()));
    // The stubs' second saves, out of the way: from here on each round saves one draft.
    loop_->advance(ComposeView::kStubResaveDelay);
    ASSERT_TRUE(drain_until([&] { return queryHoldsShownDrafts(); }));
    settle();
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const Ids before = drafts();
      ASSERT_EQ(before.size(), 2u);
      const Ids after{before[1], before[0]};
      const std::shared_ptr<InlineComposeView> view = thread_->composeViewById().at(before[0]);
      const std::shared_ptr<InlineComposeView> other = thread_->composeViewById().at(before[1]);
      const std::shared_ptr<kui::TableView> table = thread_->tableView();
      table->scrollRowToVisible(table->numberOfRows() - 2);  // the row of the draft in front
      window_->layoutIfNeeded();
      view->focus();
      ASSERT_TRUE(type(*view, "<div>Round " + std::to_string(round) + "</div>"));
      if (c.scrolledAway) table->scrollRowToVisible(0);
      window_->layoutIfNeeded();
      ASSERT_TRUE(kestrun::KestrunView::hasFirstResponder(*view));
      loop_->advance(ComposeView::kAutosaveDelay);
      ASSERT_TRUE(drain_until([&] { return queryHoldsShownDrafts(); }));
      ASSERT_EQ(drafts(), after) << "the draft saved goes last";
      window_->layoutIfNeeded();
      EXPECT_EQ(thread_->composeViewById().at(before[0]).get(), view.get());
      EXPECT_EQ(thread_->composeViewById().at(before[1]).get(), other.get());
      if (!c.scrolledAway) {
        EXPECT_EQ(shownDrafts(), after) << "the rows show the compose views in the new order";
      }
      loop_->advance(std::chrono::milliseconds(500));  // the old row has faded out
      window_->layoutIfNeeded();
      EXPECT_TRUE(kestrun::KestrunView::hasFirstResponder(*view)) << "the keyboard stays";
      settle();
    }
    const std::shared_ptr<InlineComposeView> last = thread_->composeViewById().at(drafts().back());
    const std::string id = draftID(*last);
    const std::string text = std::string("Typed after the move, ") + c.what;
    ASSERT_TRUE(type(*last, "<div>" + text + "</div>"));
    thread_->tearDown();
    EXPECT_TRUE(wait_until([&] { return versionsOf(id, text).size() == 1; }));
  }
}

// Leaving a conversation (for another, or at shut-down) saves the inline drafts that changed, at
// once, and only those.
TEST_F(ThreadRepliesTest, LeavingAConversationSavesTheChangedInlineDrafts) {
  const kestrun::Item other = deliver({{"Una Vik", "una@example.net"}});
  struct Case {
    const char* what;
    bool tornDown;
  };
  for (const Case& c : {Case{"another conversation", false}, Case{"torn down", true}}) {
    SCOPED_TRACE(c.what);
    const kestrun::Item item = threeSenders();
    ASSERT_NO_FATAL_FAILURE(show(item.itemID()));
    const Ids emails = thread_->visibleEmailIDs();
    ASSERT_EQ(emails.size(), 3u);
    const std::shared_ptr<InlineComposeView> changed = reply(emails[0]);
    const std::shared_ptr<InlineComposeView> unchanged = reply(emails[1]);
    ASSERT_TRUE(changed && unchanged);
    loop_->advance(milliseconds(1000));  // the stubs' second saves
    ASSERT_TRUE(wait_until([&] {
      return versionsOf(draftID(*changed)).size() == 2 && versionsOf(draftID(*unchanged)).size() == 2;
    }));
    const std::string text = std::string("Typed before leaving, ") + c.what;
    ASSERT_TRUE(type(*changed, "<div>" + text + "</div>"));
    ASSERT_FALSE(unchanged->isDirty());
    const int64_t unchangedModifiedAt = unchanged->draft()->modifiedAt();

    if (c.tornDown) {
      thread_->tearDown();
    } else {
      ASSERT_NO_FATAL_FAILURE(show(other.itemID()));
    }
    EXPECT_TRUE(wait_until([&] { return versionsOf(draftID(*changed), text).size() == 1; }))
        << "before its autosave was due";
    EXPECT_EQ(unchanged->draft()->modifiedAt(), unchangedModifiedAt) << "the unchanged one is not saved";
    EXPECT_TRUE(thread_->composeViewById().empty());
  }
}

}  // namespace
}  // namespace kestrun_test
