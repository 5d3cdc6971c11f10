// The conversation view controller over the real core and bridge, synced with the local sync
// server's sample account: conversations delivered through the server for each test, the virtual
// clock for the read-mark delays and the server's record of what the client sent for the marks.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/kt_button.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_row_preloader.h"
#include "app/conversation/email_subject_row_view.h"
#include "app/conversation/email_thread_row_view.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/email_web_view_cache.h"
#include "sample_account_fixture.h"
#include "support/wait.h"
#include "ui/kit/application.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::EmailHeightCache;
using kestrun::EmailThreadViewController;
using kestrun::EmailWebViewCache;
using std::chrono::milliseconds;
using Ids = std::vector<std::string>;

constexpr kui::Size kShortPane{688, 300};

class ThreadControllerTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    thread_ = EmailThreadViewController::instance();
    window_ = std::make_shared<kui::Window>(kShortPane);
    window_->setContentView(thread_->view());
    window_->makeKeyWindow();
  }
  void TearDown() override {
    EmailThreadViewController::reset();
    kui::Application::shared().setKeyWindow(nullptr);
    kui::Application::shared().setActive(true);
  }

  // A new inbox conversation of `count` e-mails: the first `read` of them delivered and read
  // before the others arrive, so that the conversation's order (by modification) is delivery's.
  kestrun::Item deliver(int count, int read = 0) {
    std::string itemID;
    for (int i = 0; i < count; ++i) {
      if (i == read && read > 0) {
        for (const std::string& id : emailIDs(itemID)) Api::readEmailWithID(id, nullptr);
        settle();
      }
      itemID = server_->deliver_mail({sample().account_id, "Ola Berg", "ola@example.net",
                                      "Subject " + std::to_string(++delivered_), "<p>Body " + std::to_string(i) + "</p>",
                                      itemID});
      EXPECT_TRUE(drain_until([&] {
        const std::optional<kestrun::Item> item = Api::itemWithID(itemID);
        return item && static_cast<int>(item->emails().size()) == i + 1;
      }));
    }
    if (read == count) {
      for (const std::string& id : emailIDs(itemID)) Api::readEmailWithID(id, nullptr);
    }
    settle();
    // As a conversation back from a deferral is: its opening is yet to be told to the server.
    change_store([&](DBContext& context) { context.fetchItem(itemID)->setDeferRead(false); });
    EXPECT_FALSE(Api::itemWithID(itemID)->deferRead());
    return Api::itemWithID(itemID).value();
  }

  // The conversation's e-mails, in no set order.
  static Ids emailIDs(const std::string& itemID) {
    Ids ids;
    for (const kestrun::Email& email : Api::itemWithID(itemID)->emails()) ids.push_back(email.emailID());
    return ids;
  }

  // The e-mails of the rows shown, top to bottom (the store's order: by modification, so e-mails
  // read at delivery come first).
  Ids rowIDs() const {
    Ids ids;
    for (int64_t row = 1; row < thread_->tableView()->numberOfRows(); ++row) {
      if (std::optional<std::string> id = thread_->emailIDForRowIndex(static_cast<uint64_t>(row))) ids.push_back(*id);
    }
    return ids;
  }

  // Shows the conversation as it is stored now and waits for its first result.
  void show(const kestrun::Item& item, int32_t navigatedBy) {
    thread_->displayItem(Api::itemWithID(item.itemID()), navigatedBy);
    ASSERT_TRUE(drain_until([&] { return !thread_->tableView()->isHidden(); }));
  }

  std::vector<kestrun::ThreadRowState> states(const Ids& ids) const {
    std::vector<kestrun::ThreadRowState> found;
    for (const std::string& id : ids) found.push_back(EmailHeightCache::stateForEmailID(id));
    return found;
  }

  static kui::RecordingWebView& engine(const kestrun::EmailBodyWebView& page) {
    return dynamic_cast<kui::RecordingWebView&>(page.webView());
  }

  // The page loads and reports its height, as the body script does; then the table takes it.
  void push(const kestrun::EmailBodyWebView& page, double height) {
    if (engine(page).isLoading()) engine(page).finishLoad();
    engine(page).postMessage("kestrun", "kestrun", jsonette::Json::object{{"height", height}});
    engine(page).postMessage("kestrun", "kestrun", jsonette::Json("kestrun://update_height"));
    loop_->advance(milliseconds(400));  // the height update, then the table's animation group
    window_->layoutIfNeeded();
  }
  // Ends the loads of the pages of the rows in view with `settle` until none in view is left
  // loading (rows shift as heights arrive).
  void settlePagesInView(const std::function<void(const kestrun::EmailBodyWebView&)>& settle) {
    std::unordered_set<const kestrun::EmailBodyWebView*> settled;  // each once, whatever it did
    for (bool loaded = true; loaded;) {
      loaded = false;
      const kui::TableView& table = *thread_->tableView();
      const kui::RowRange rows = table.rowsInRect(thread_->tableScrollView()->documentVisibleRect());
      for (int64_t row = rows.location; row < rows.location + rows.length; ++row) {
        auto cell = std::dynamic_pointer_cast<kestrun::EmailThreadRowView>(thread_->rowViewAtIndex(row));
        if (!cell || !kestrun::isOpen(cell->state())) continue;
        const std::shared_ptr<kestrun::EmailBodyWebView>& page = cell->expandedView()->bodyWebView();
        ASSERT_TRUE(page) << row;
        if (page->hasSettled() || !settled.insert(page.get()).second) continue;
        settle(*page);
        loop_->advance(milliseconds(0));
        window_->layoutIfNeeded();
        loaded = true;
      }
    }
  }

  double scrollY() const { return thread_->tableScrollView()->documentVisibleRect().minY(); }
  // Whether the row's top shows (an open e-mail may be taller than the pane).
  bool rowTopVisible(int64_t row) const {
    const kui::Rect visible = thread_->tableScrollView()->documentVisibleRect();
    const kui::Rect rect = thread_->tableView()->rectOfRow(row);
    return rect.minY() >= visible.minY() && rect.minY() < visible.maxY();
  }

  // The e-mails the server was told are read, once every change sent so far has been answered.
  Ids readAtServer() {
    settle();
    Ids ids;
    for (const Json& params : received("EMAIL_UPDATE")) {
      if (params["doc"]["read"] == Json(1)) ids.push_back(params["doc"]["_id"].string_value());
    }
    return ids;
  }
  // Whether the server was told the item's deferred read, once every change sent so far has been
  // answered.
  bool deferRead(const std::string& itemID) {
    settle();
    for (const Json& params : received("ITEM_UPDATE")) {
      if (params["doc"]["_id"] == Json(itemID) && params["doc"]["defer_read"] == Json(true)) return true;
    }
    return false;
  }
  static bool contains(const Ids& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  std::shared_ptr<EmailThreadViewController> thread_;
  std::shared_ptr<kui::Window> window_;
  int delivered_ = 0;
};

// Which e-mails open and where the first result scrolls to.
TEST_F(ThreadControllerTest, OpensTheUnreadEmailsOrElseTheLastAndScrollsToTheFirstOpened) {
  struct Case {
    const char* name;
    int count;
    int read;
    std::vector<kestrun::ThreadRowState> states;
    int64_t scrolledToRow;  // 0: not scrolled
  };
  const Case cases[] = {
      {"all read", 4, 4, {1, 1, 1, 2}, 4},
      {"the last two unread", 4, 2, {1, 1, 2, 2}, 3},
      {"all unread", 3, 0, {2, 2, 2}, 0},
      {"one e-mail", 1, 0, {2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrun::Item item = deliver(c.count, c.read);
    ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
    const Ids ids = rowIDs();
    EXPECT_EQ(thread_->tableView()->numberOfRows(), c.count + 1);
    EXPECT_EQ(states(ids), c.states);
    if (c.scrolledToRow == 0) {
      EXPECT_EQ(scrollY(), 0);
    } else {
      EXPECT_GT(scrollY(), 0);
      EXPECT_TRUE(rowTopVisible(c.scrolledToRow));
    }
    // Rows not yet laid out are as high as the estimate, kept in the cache.
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(thread_->tableView()->rectOfRow(static_cast<int64_t>(i) + 1).height(),
                EmailHeightCache::heightForEmailID(ids[i]) + EmailThreadViewController::kRowSpacing);
    }
  }
}

TEST_F(ThreadControllerTest, AConversationWithoutItemsShowsNoRowsAtAll) {
  thread_->displayItem(Api::itemWithID(deliver(2).itemID()), 0);
  ASSERT_TRUE(drain_until([&] { return !thread_->tableView()->isHidden(); }));
  libkestrun::internal::Item row;
  row.set_ITEMID("no-such-item");
  thread_->displayItem(kestrun::Item(std::make_shared<KSItem>(nullptr, row)), 0);
  EXPECT_EQ(thread_->tableView()->numberOfRows(), 0) << "none from the query before";
  ASSERT_TRUE(drain_until([&] { return !thread_->tableView()->isHidden(); }));
  EXPECT_EQ(thread_->tableView()->numberOfRows(), 0) << "not even the subject";
  EXPECT_TRUE(thread_->view()->isHidden()) << "neither e-mails nor drafts";
}

// Selecting the conversation on display again refreshes its subject row and nothing else.
TEST_F(ThreadControllerTest, TheSameConversationAgainReloadsOnlyTheSubjectRow) {
  const kestrun::Item item = deliver(4, 2);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByKeyboard));
  const Ids ids = rowIDs();
  EmailHeightCache::setState(kestrun::ThreadRowStateDetailed, ids[2]);
  thread_->tableView()->scrollRowToVisible(0);
  ASSERT_TRUE(thread_->rowViewAtIndex(0)) << "the subject row in view";
  const double y = scrollY();
  const uint64_t binds = thread_->tableView()->bindCount();

  thread_->displayItem(Api::itemWithID(item.itemID()), EmailThreadViewController::kNavigatedByClick);
  loop_->drain();
  EXPECT_EQ(thread_->tableView()->bindCount(), binds + 1) << "row 0 only";
  EXPECT_EQ(states(ids), (std::vector<kestrun::ThreadRowState>{1, 1, 3, 2}));
  EXPECT_EQ(scrollY(), y);
  EXPECT_FALSE(thread_->tableView()->isHidden());

  // The keyboard step's marks are still pending, and fire on time.
  loop_->advance(milliseconds(499));
  EXPECT_FALSE(contains(readAtServer(), ids[3]));
  loop_->advance(milliseconds(1));
  const Ids read = readAtServer();
  EXPECT_TRUE(contains(read, ids[2]) && contains(read, ids[3]));
  EXPECT_TRUE(deferRead(item.itemID()));
}

// The marks wait for how the user got here; moving on before they fire leaves the conversation
// unread.
TEST_F(ThreadControllerTest, ReadMarksWaitForHowTheConversationWasReached) {
  struct Case {
    int32_t navigatedBy;
    int delayMs;
  };
  const Case cases[] = {{EmailThreadViewController::kNavigatedByKeyboard, 500},
                        {EmailThreadViewController::kNavigatedByLiveUpdate, 5000},
                        {EmailThreadViewController::kNavigatedByClick, 0},
                        {EmailThreadViewController::kNavigatedByNone, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.navigatedBy);
    const kestrun::Item left = deliver(2);
    const kestrun::Item marked = deliver(2);
    const kestrun::Item next = deliver(1);
    if (c.delayMs > 0) {
      ASSERT_NO_FATAL_FAILURE(show(left, c.navigatedBy));
      loop_->advance(milliseconds(c.delayMs - 1));
      ASSERT_NO_FATAL_FAILURE(show(next, c.navigatedBy));
      const Ids read = readAtServer();
      for (const std::string& id : emailIDs(left.itemID())) EXPECT_FALSE(contains(read, id)) << id;
      EXPECT_FALSE(deferRead(left.itemID()));
    }
    ASSERT_NO_FATAL_FAILURE(show(marked, c.navigatedBy));
    loop_->advance(milliseconds(c.delayMs));
    const Ids read = readAtServer();
    for (const std::string& id : emailIDs(marked.itemID())) EXPECT_TRUE(contains(read, id)) << id;
    EXPECT_TRUE(deferRead(marked.itemID()));
    // Long after the first conversation's marks were due.
    for (const std::string& id : emailIDs(left.itemID())) EXPECT_FALSE(contains(read, id)) << id;
    EXPECT_FALSE(c.delayMs > 0 && deferRead(left.itemID()));
  }
}

// In the background nothing is marked; coming to the front marks the item and every open e-mail
// at once, but for those marked unread by hand.
TEST_F(ThreadControllerTest, InTheBackgroundNothingIsMarkedUntilTheProgramComesToTheFront) {
  const kestrun::Item item = deliver(3);
  kui::Application::shared().setActive(false);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  const Ids ids = rowIDs();
  loop_->advance(milliseconds(6000));
  EXPECT_EQ(readAtServer(), Ids{});
  EXPECT_FALSE(deferRead(item.itemID()));

  EmailHeightCache::setState(kestrun::ThreadRowStateCollapsed, ids[0]);
  EmailHeightCache::markEmailIDAsUnread(ids[1]);
  kui::Application::shared().setActive(true);
  const Ids read = readAtServer();
  EXPECT_FALSE(contains(read, ids[0])) << "collapsed";
  EXPECT_FALSE(contains(read, ids[1])) << "marked unread by hand";
  EXPECT_TRUE(contains(read, ids[2]));
  EXPECT_TRUE(deferRead(item.itemID()));
}

// An e-mail marked unread by hand stays unread through redisplays until another conversation has
// been shown.
TEST_F(ThreadControllerTest, AnEmailMarkedUnreadByHandIsNotMarkedAgainUntilAnotherConversation) {
  const kestrun::Item item = deliver(2);
  const kestrun::Item other = deliver(1);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByKeyboard));
  const Ids ids = rowIDs();
  EmailHeightCache::markEmailIDAsUnread(ids[1]);
  thread_->tableView()->reloadData();
  loop_->advance(milliseconds(500));
  Ids read = readAtServer();
  EXPECT_TRUE(contains(read, ids[0]));
  EXPECT_FALSE(contains(read, ids[1])) << "pending when marked, and scheduled again on redisplay";

  ASSERT_NO_FATAL_FAILURE(show(other, EmailThreadViewController::kNavigatedByClick));
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  loop_->advance(milliseconds(1));
  EXPECT_TRUE(contains(readAtServer(), ids[1])) << "the marks went with the other conversation";
}

// Live changes of the conversation on display.
TEST_F(ThreadControllerTest, LiveChangesOpenUnreadAndNewEmailsAndRecordRemovedOnes) {
  const kestrun::Item item = deliver(3, 3);
  kui::Application::shared().setActive(false);  // no marks undo the unread ones
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  Ids ids = rowIDs();
  ASSERT_EQ(states(ids), (std::vector<kestrun::ThreadRowState>{1, 1, 2}));
  EmailHeightCache::setState(kestrun::ThreadRowStateDetailed, ids[1]);

  Api::unreadEmailWithID(ids[0], nullptr);
  Api::unreadEmailWithID(ids[1], nullptr);
  ASSERT_TRUE(drain_until([&] { return EmailHeightCache::stateForEmailID(ids[0]) == 2; }));
  loop_->drain();
  EXPECT_EQ(states(ids), (std::vector<kestrun::ThreadRowState>{2, 3, 2})) << "the detailed one stays";

  server_->deliver_mail({sample().account_id, "Ola Berg", "ola@example.net", "Re", "<p>New</p>", item.itemID()});
  ASSERT_TRUE(drain_until([&] { return thread_->tableView()->numberOfRows() == 5; }));
  ids = rowIDs();
  EXPECT_EQ(EmailHeightCache::stateForEmailID(ids[3]), kestrun::ThreadRowStateExpanded) << "arrives open";
  EXPECT_EQ(thread_->lastEmail()->emailID(), ids[3]);
  EXPECT_FALSE(thread_->pill()->isHidden());

  // A draft of the conversation: a plain row, and no pill while it is there.
  kestrun::Draft draft = Api::getNewDraft(item.itemID(), ids[3]);
  Api::saveDraft(draft);
  ASSERT_TRUE(drain_until([&] { return thread_->tableView()->numberOfRows() == 6; }));
  EXPECT_EQ(thread_->tableView()->rectOfRow(5).height(),
            EmailThreadViewController::kDraftRowHeight + EmailThreadViewController::kRowSpacing);
  EXPECT_EQ(thread_->emailIDForRowIndex(5), std::nullopt);
  EXPECT_TRUE(thread_->pill()->isHidden());
  EXPECT_EQ(thread_->lastEmail()->emailID(), ids[3]) << "drafts are skipped";

  // An e-mail removed from the store records state 0, which counts as opened.
  change_store([&](DBContext& context) { context.deleteObject(context.fetchEmail(ids[2])); });
  ASSERT_TRUE(drain_until([&] { return thread_->tableView()->numberOfRows() == 5; }));
  EXPECT_EQ(EmailHeightCache::stateForEmailID(ids[2]), kestrun::ThreadRowStateNone);
  EXPECT_TRUE(thread_->openedEmailIDs().contains(ids[2]));
  EXPECT_EQ(thread_->emailIdxWithID(ids[3]), 2);
}

// The subject row comes with the first item of a conversation and goes with its last.
TEST_F(ThreadControllerTest, TheSubjectRowComesAndGoesWithTheItems) {
  const kestrun::Item item = deliver(1, 1);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  const Ids ids = rowIDs();
  change_store([&](DBContext& context) { context.deleteObject(context.fetchEmail(ids[0])); });
  ASSERT_TRUE(drain_until([&] { return thread_->tableView()->numberOfRows() != 2; }));
  EXPECT_EQ(thread_->tableView()->numberOfRows(), 0) << "not even the subject";

  server_->deliver_mail({sample().account_id, "Ola Berg", "ola@example.net", "Re", "<p>New</p>", item.itemID()});
  ASSERT_TRUE(drain_until([&] { return thread_->tableView()->numberOfRows() != 0; }));
  EXPECT_EQ(thread_->tableView()->numberOfRows(), 2);
  EXPECT_TRUE(std::dynamic_pointer_cast<kestrun::EmailSubjectRowView>(thread_->rowViewAtIndex(0)));
  EXPECT_TRUE(std::dynamic_pointer_cast<kestrun::EmailThreadRowView>(thread_->rowViewAtIndex(1)))
      << "the new e-mail shows";
}

// Rows that slide in a live change carry their cells: the table keeps each cell in its place in
// the row, and nothing animates the cell against that.
TEST_F(ThreadControllerTest, ASlidingRowCarriesItsCellUnmoved) {
  const kestrun::Item item = deliver(3, 3);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  const Ids ids = rowIDs();
  kui::TableView& table = *thread_->tableView();
  // The rows' measured heights noted, with their own animations, before the change.
  window_->layoutIfNeeded();
  loop_->advance(milliseconds(1000));
  change_store([&](DBContext& context) { context.deleteObject(context.fetchEmail(ids[0])); });
  ASSERT_TRUE(drain_until([&] { return table.numberOfRows() == 3; }));
  int sliding = 0;
  for (int64_t row = 1; row < table.numberOfRows(); ++row) {
    SCOPED_TRACE(row);
    std::shared_ptr<kui::TableRowView> rowView = table.rowViewAtRow(row, false);
    std::shared_ptr<kui::View> cell = table.viewAtRow(row, false);
    if (!rowView || !cell) continue;
    if (rowView->layer().animation("position") != nullptr) ++sliding;
    EXPECT_EQ(cell->frame(), kui::Rect(0, EmailThreadViewController::kRowSpacing / 2, table.tableColumn().width,
                                       table.rectOfRow(row).height() - EmailThreadViewController::kRowSpacing));
    EXPECT_EQ(cell->layer().animation("position"), nullptr);
    EXPECT_EQ(cell->layer().animation("bounds"), nullptr);
  }
  EXPECT_GT(sliding, 0) << "no row slid";
}

// Marks pending when the conversation is torn down, or when the program goes to the background,
// never reach the server.
TEST_F(ThreadControllerTest, PendingMarksDieWithTheConversationOrInTheBackground) {
  for (bool tornDown : {true, false}) {
    SCOPED_TRACE(tornDown ? "torn down" : "in the background");
    const kestrun::Item item = deliver(2);
    ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByKeyboard));
    loop_->advance(milliseconds(100));
    if (tornDown) {
      thread_->tearDown();
      EXPECT_EQ(thread_->tableView()->numberOfRows(), 0);
    } else {
      kui::Application::shared().setActive(false);
    }
    loop_->advance(milliseconds(5000));
    const Ids read = readAtServer();
    for (const std::string& id : emailIDs(item.itemID())) EXPECT_FALSE(contains(read, id)) << id;
    EXPECT_FALSE(deferRead(item.itemID()));
    kui::Application::shared().setActive(true);
  }
}

// Coming to the front tells the server of the conversation's opening once, not at every return.
TEST_F(ThreadControllerTest, TheOpeningIsSentOnceThroughActivations) {
  const kestrun::Item item = deliver(1);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  loop_->drain();
  ASSERT_TRUE(deferRead(item.itemID()));
  for (int i = 0; i < 2; ++i) {
    kui::Application::shared().setActive(false);
    kui::Application::shared().setActive(true);
  }
  settle();
  size_t sent = 0;
  for (const Json& params : received("ITEM_UPDATE")) {
    sent += params["doc"]["_id"] == Json(item.itemID()) && params["doc"]["defer_read"] == Json(true) ? 1 : 0;
  }
  EXPECT_EQ(sent, 1u);
}

// The row under the mouse hears it enter and leave; the visible e-mails are those of the rows in
// the visible part of the table.
TEST_F(ThreadControllerTest, HoverAndVisibleEmailsFollowTheRows) {
  const kestrun::Item item = deliver(3);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  const Ids ids = rowIDs();
  kui::TableView& table = *thread_->tableView();
  window_->layoutIfNeeded();
  const auto over = [&](int64_t row) {
    const kui::Rect rect = table.rectOfRow(row);
    const kui::Point inTable{rect.midX(), rect.minY() + 20};
    thread_->mouseMoved(kui::Event::mouse(kui::EventType::kMouseMoved, table.convertPointToView(inTable, nullptr)));
  };
  // The open e-mail shows its reply buttons while the mouse is over its row.
  const auto buttonsAlpha = [&](int64_t row) {
    auto cell = std::dynamic_pointer_cast<kestrun::EmailThreadRowView>(thread_->rowViewAtIndex(row));
    return cell ? cell->expandedView()->replyButton()->alpha() : -1.0;
  };
  ASSERT_EQ(buttonsAlpha(1), 0);
  over(1);
  EXPECT_EQ(thread_->hoveredRowIndex(), 1);
  EXPECT_EQ(buttonsAlpha(1), 1) << "entered";
  over(0);
  EXPECT_EQ(thread_->hoveredRowIndex(), 0);
  EXPECT_EQ(buttonsAlpha(1), 0) << "left for the subject";
  over(1);
  thread_->mouseExited(kui::Event::mouse(kui::EventType::kMouseExited, {0, 0}));
  EXPECT_EQ(thread_->hoveredRowIndex(), -1);
  EXPECT_EQ(buttonsAlpha(1), 0) << "left the table";
  EXPECT_EQ(thread_->rowViewAtIndex(-1), nullptr);
  EXPECT_EQ(thread_->rowViewAtIndex(4), nullptr) << "past the end";

  // Opened e-mails are higher than the pane: only some show, top to bottom.
  const Ids visible = thread_->visibleEmailIDs();
  ASSERT_FALSE(visible.empty());
  EXPECT_LT(visible.size(), ids.size());
  EXPECT_EQ(visible.front(), ids.front());
  EXPECT_EQ(thread_->openedEmailIDs(), (std::unordered_set<std::string>(ids.begin(), ids.end())));
}

// A row's new measured height reaches the table's row of its e-mail, and only that row.
TEST_F(ThreadControllerTest, AMeasuredHeightReachesTheRowOfItsEmail) {
  const kestrun::Item item = deliver(3);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  const Ids ids = rowIDs();
  kui::TableView& table = *thread_->tableView();
  const double first = table.rectOfRow(1).height();
  const double third = table.rectOfRow(3).height();
  EmailHeightCache::setHeight(321, ids[1]);
  thread_->heightUpdateForRowWithEmailID(ids[1]);
  loop_->advance(milliseconds(300));  // the animation group
  EXPECT_EQ(table.rectOfRow(2).height(), 321 + EmailThreadViewController::kRowSpacing);
  EXPECT_EQ(table.rectOfRow(1).height(), first);
  EXPECT_EQ(table.rectOfRow(3).height(), third);
}

// The open e-mails the table has not bound load off screen from the open on, beside the pages in
// view and without waiting for them. The table takes the heights their pages report before they
// come into view, the first scroll stays, the row that binds one takes its page as it is, at the
// same width, and the e-mail is marked read and fetches its attachments only once its row is shown.
TEST_F(ThreadControllerTest, OpenEmailsOutOfViewLoadFromTheOpenAndTheTableTakesTheirHeights) {
  const kestrun::Item item = deliver(8, 1);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  loop_->advance(milliseconds(0));
  window_->layoutIfNeeded();
  const Ids ids = rowIDs();
  auto pageAt = [&](int64_t row) { return EmailWebViewCache::cachedWebViewForEmail(ids[row - 1]); };
  const double top = scrollY();
  // The rows the table never bound (it binds those that its first heights put in view, and marks
  // their e-mails read) have pages loading already, while no page in view has settled.
  std::vector<int64_t> outOfView;
  for (int64_t row = 2; row <= 8; ++row) {
    if (!thread_->rowViewAtIndex(row) && !contains(readAtServer(), ids[row - 1])) outOfView.push_back(row);
  }
  ASSERT_FALSE(outOfView.empty());
  for (int64_t row = 2; row <= 8; ++row) {
    if (!thread_->rowViewAtIndex(row)) continue;
    ASSERT_TRUE(pageAt(row)) << row;
    EXPECT_FALSE(pageAt(row)->hasSettled()) << "in view: " << row;
  }
  for (int64_t row : outOfView) {
    ASSERT_TRUE(pageAt(row)) << "out of view: " << row;
    EXPECT_EQ(engine(*pageAt(row)).loads().size(), 1u) << row;
  }
  ASSERT_NO_FATAL_FAILURE(
      settlePagesInView([this](const kestrun::EmailBodyWebView& page) { push(page, 280); }));
  EXPECT_EQ(scrollY(), top);
  // A row still out of view once the first screen has its heights.
  const auto stillOut =
      std::find_if(outOfView.begin(), outOfView.end(), [&](int64_t row) { return !thread_->rowViewAtIndex(row); });
  ASSERT_NE(stillOut, outOfView.end());
  const int64_t out = *stillOut;

  const std::string emailID = ids[out - 1];
  std::shared_ptr<kestrun::EmailBodyWebView> page = pageAt(out);
  ASSERT_TRUE(page);
  EXPECT_EQ(engine(*page).loads().size(), 1u);
  kui::TableView& table = *thread_->tableView();
  const double before = table.rectOfRow(out).height();

  push(*page, 321);
  const double height = EmailHeightCache::heightForEmailID(emailID);
  EXPECT_EQ(page->frame().height(), 321 + 25);
  EXPECT_EQ(table.rectOfRow(out).height(), height + EmailThreadViewController::kRowSpacing);
  EXPECT_NE(table.rectOfRow(out).height(), before);
  EXPECT_EQ(scrollY(), top) << "the first scroll stays";
  EXPECT_FALSE(contains(readAtServer(), emailID)) << "not shown yet";
  auto fetches = [&] {
    const auto& evaluations = engine(*page).evaluations();
    return std::count_if(evaluations.begin(), evaluations.end(),
                         [](const kui::RecordingWebView::Evaluation& e) {
                           return e.script.starts_with("autoDownloadAttachments");
                         });
  };
  EXPECT_EQ(fetches(), 0) << "nothing fetched for a page nobody saw";
  const double width = page->frame().width();

  table.scrollRowToVisible(out);
  window_->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<kestrun::EmailThreadRowView>(thread_->rowViewAtIndex(out));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->expandedView()->bodyWebView(), page);
  EXPECT_TRUE(cell->expandedView()->holdsBodyWebView());
  EXPECT_EQ(engine(*page).loads().size(), 1u) << "not loaded again";
  EXPECT_EQ(page->frame().width(), width);
  EXPECT_EQ(table.rectOfRow(out).height(), height + EmailThreadViewController::kRowSpacing);
  EXPECT_GT(fetches(), 0) << "shown";
  loop_->advance(milliseconds(0));
  EXPECT_TRUE(contains(readAtServer(), emailID)) << "shown";
}

// A row of the table reused for another e-mail while its page loads hands the page over: it loads
// on out of view, and the e-mail's row, bound again, takes it as it is.
TEST_F(ThreadControllerTest, ARowReusedWhileItsPageLoadsHandsThePageOver) {
  const kestrun::Item item = deliver(12);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  loop_->advance(milliseconds(0));
  window_->layoutIfNeeded();
  kui::TableView& table = *thread_->tableView();
  const Ids ids = rowIDs();
  int64_t row = 1;
  while (row <= 12 && !thread_->rowViewAtIndex(row)) ++row;
  ASSERT_LE(row, 12);
  const std::string emailID = ids[row - 1];
  const std::shared_ptr<kestrun::EmailBodyWebView> page = EmailWebViewCache::cachedWebViewForEmail(emailID);
  ASSERT_TRUE(page);
  ASSERT_TRUE(engine(*page).isLoading());

  table.scrollRowToVisible(12);
  window_->layoutIfNeeded();
  ASSERT_FALSE(thread_->rowViewAtIndex(row));
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail(emailID), page);
  EXPECT_TRUE(engine(*page).isLoading()) << "not stopped";

  table.scrollRowToVisible(row);
  window_->layoutIfNeeded();
  auto again = std::dynamic_pointer_cast<kestrun::EmailThreadRowView>(thread_->rowViewAtIndex(row));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->expandedView()->bodyWebView(), page);
  EXPECT_EQ(engine(*page).loads().size(), 1u) << "not loaded again";
}

// Another conversation shown while pages of the one left load in rows of the table: the rows,
// reused, hand nothing over, and no page of the conversation left is made or loaded again.
TEST_F(ThreadControllerTest, ARowReusedAfterASwitchHandsNothingOver) {
  const kestrun::Item second = deliver(3);
  const kestrun::Item first = deliver(3);
  ASSERT_NO_FATAL_FAILURE(show(first, EmailThreadViewController::kNavigatedByClick));
  loop_->advance(milliseconds(0));
  window_->layoutIfNeeded();
  const Ids left = rowIDs();
  std::vector<std::shared_ptr<kestrun::EmailBodyWebView>> bound;
  for (int64_t row = 1; row <= 3; ++row) {
    auto cell = std::dynamic_pointer_cast<kestrun::EmailThreadRowView>(thread_->rowViewAtIndex(row));
    if (!cell || !cell->expandedView()->holdsBodyWebView()) continue;
    const std::shared_ptr<kestrun::EmailBodyWebView>& page = cell->expandedView()->bodyWebView();
    if (engine(*page).isLoading()) bound.push_back(page);
  }
  ASSERT_FALSE(bound.empty());

  ASSERT_NO_FATAL_FAILURE(show(second, EmailThreadViewController::kNavigatedByClick));
  loop_->advance(milliseconds(0));
  window_->layoutIfNeeded();
  for (const std::string& emailID : left) EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail(emailID), nullptr) << emailID;
  for (const auto& page : bound) {
    EXPECT_EQ(engine(*page).loads().size(), 1u);
    EXPECT_FALSE(engine(*page).isLoading());
  }
}

// Pages that fail to load free their places: the open e-mails beyond the ones loading at once
// still load.
TEST_F(ThreadControllerTest, FailedPagesLetTheOthersLoad) {
  const kestrun::Item item = deliver(static_cast<int>(kestrun::EmailRowPreloader::kMaxLoading) + 6);
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  loop_->advance(milliseconds(0));
  window_->layoutIfNeeded();
  const Ids ids = rowIDs();
  auto pageOf = [](const std::string& emailID) { return EmailWebViewCache::cachedWebViewForEmail(emailID); };
  const auto next = std::find_if(ids.begin(), ids.end(), [&](const std::string& emailID) { return !pageOf(emailID); });
  ASSERT_NE(next, ids.end());
  loop_->advance(milliseconds(100));
  ASSERT_FALSE(pageOf(*next)) << "every place taken";

  std::vector<std::shared_ptr<kestrun::EmailBodyWebView>> loading;
  for (const std::string& emailID : ids) {
    if (std::shared_ptr<kestrun::EmailBodyWebView> page = pageOf(emailID); page && !page->hasSettled())
      loading.push_back(page);
  }
  for (const auto& page : loading) engine(*page).failLoad(kui::Error{"test", 1, {}});
  loop_->advance(milliseconds(0));
  EXPECT_TRUE(pageOf(*next));
}

// A conversation shown before its pane has a width starts its preloads once the column has one.
TEST_F(ThreadControllerTest, PreloadsWaitForTheColumnsFirstWidth) {
  const kestrun::Item item = deliver(6);
  window_->setContentView(std::make_shared<kui::View>());
  EmailThreadViewController::reset();
  thread_ = EmailThreadViewController::instance();
  ASSERT_NO_FATAL_FAILURE(show(item, EmailThreadViewController::kNavigatedByClick));
  loop_->advance(milliseconds(100));
  ASSERT_EQ(thread_->tableView()->tableColumn().width, 0);
  const Ids ids = rowIDs();
  for (const std::string& emailID : ids)
    EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail(emailID), nullptr);

  window_->setContentView(thread_->view());
  window_->layoutIfNeeded();
  ASSERT_GT(thread_->tableView()->tableColumn().width, 0);
  ASSERT_NO_FATAL_FAILURE(
      settlePagesInView([this](const kestrun::EmailBodyWebView& page) { push(page, 280); }));
  int64_t below = 1;
  while (below <= 6 && thread_->rowViewAtIndex(below)) ++below;
  ASSERT_LE(below, 6);
  EXPECT_NE(EmailWebViewCache::cachedWebViewForEmail(ids[below - 1]), nullptr);
}

// Another conversation, or the controller's reset (a sign-out), stops the pages preloaded for the
// conversation left and lets them go, those that had loaded too.
TEST_F(ThreadControllerTest, LeavingTheConversationLetsThePreloadedPagesGo) {
  const kestrun::Item second = deliver(2);
  for (const bool signOut : {false, true}) {
    SCOPED_TRACE(signOut ? "reset" : "another conversation");
    thread_ = EmailThreadViewController::instance();
    window_->setContentView(thread_->view());
    const kestrun::Item first = deliver(7);
    ASSERT_NO_FATAL_FAILURE(show(first, EmailThreadViewController::kNavigatedByClick));
    loop_->advance(milliseconds(0));
    window_->layoutIfNeeded();
    const Ids ids = rowIDs();
    ASSERT_NO_FATAL_FAILURE(
        settlePagesInView([this](const kestrun::EmailBodyWebView& page) { push(page, 280); }));
    std::vector<std::weak_ptr<kestrun::EmailBodyWebView>> preloaded;
    for (int64_t row = 1; row <= 7; ++row) {
      // The table never bound the row (it would have marked the e-mail read): its page is the
      // preloader's.
      std::shared_ptr<kestrun::EmailBodyWebView> page = EmailWebViewCache::cachedWebViewForEmail(ids[row - 1]);
      if (!page || thread_->rowViewAtIndex(row) || contains(readAtServer(), ids[row - 1])) continue;
      // One loaded, the others still loading.
      if (preloaded.empty()) push(*page, 200);
      preloaded.push_back(page);
    }
    ASSERT_GT(preloaded.size(), 1u);
    ASSERT_TRUE(preloaded.front().lock()->hasLoaded());

    if (signOut) {
      EmailThreadViewController::reset();
    } else {
      ASSERT_NO_FATAL_FAILURE(show(second, EmailThreadViewController::kNavigatedByClick));
    }
    for (const std::weak_ptr<kestrun::EmailBodyWebView>& page : preloaded) EXPECT_TRUE(page.expired());
  }
}

}  // namespace
}  // namespace kestrun_test
