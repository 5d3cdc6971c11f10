// The conversation view in a real window (GTK, WebKitGTK): a conversation of unread HTML e-mails
// opens every one of them, each row takes the height its page reports, in view or not, and a click
// on an open e-mail's header shows its details. The pictures are kept for a developer to look at.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/conversation/cell/email_header_view.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_row_view.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/email_web_view_cache.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::EmailHeightCache;
using kestrun::EmailThreadRowView;
using kestrun::EmailThreadViewController;

class ConversationViewWindowTest : public ::testing::Test {
 protected:
  ConversationViewWindowTest() : caches_("XDG_CACHE_HOME", dir_.file("caches")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.conversation-window-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;  // an in-memory one would be every core's of the process
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
  }

  void TearDown() override {
    EmailThreadViewController::reset();
    kestrun::Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  // Unread HTML e-mails of conversation "I", one per body, oldest first.
  static void storeConversation(const std::vector<std::string>& bodies) {
    Item item = conversation("I", ItemState::Inbox, 100);
    item.set_THREADREAD(false);
    std::vector<Email> emails;
    for (size_t i = 0; i < bodies.size(); ++i) {
      Email email = message("E" + std::to_string(i), "I", 100'000 + static_cast<int64_t>(i) * 1000);
      email.set_READ(false);
      email.set_CONVERSATION(bodies[i]);
      email.set_CONVERSATIONISHTML(true);
      emails.push_back(email);
    }
    store_rows({item}, emails);
  }

  static std::shared_ptr<EmailThreadRowView> rowOf(EmailThreadViewController& thread, int64_t row) {
    return std::dynamic_pointer_cast<EmailThreadRowView>(thread.tableView()->viewAtRow(row, true));
  }

  // Whether the row's page has reported its height, the row holds it, and the table's row is the
  // row's height.
  static bool settled(EmailThreadViewController& thread, int64_t row) {
    std::shared_ptr<EmailThreadRowView> view = rowOf(thread, row);
    if (!view || !view->expandedView()->bodyWebView()) return false;
    const double body = view->expandedView()->bodyWebView()->bodyHeight();
    const double height = EmailHeightCache::heightForEmailID(view->email()->emailID());
    return body != kestrun::EmailBodyWebView::kDefaultHeight && height > body &&
           thread.tableView()->rectOfRow(row).height() == height + EmailThreadViewController::kRowSpacing &&
           view->frame().height() == height;
  }

  // Asks the page `script` in the application's world, again and again, until `accept` takes the
  // answer or the wait ends; `last` keeps the last answer for a failure's message.
  static bool untilPageAnswers(kestrun::EmailBodyWebView& page, const std::string& script,
                               const std::function<bool(const jsonette::Json&)>& accept, std::string* last) {
    auto answer = std::make_shared<std::optional<jsonette::Json>>();
    bool asked = false;
    return kui::testing::waitFor([&] {
      if (!asked) {
        asked = true;
        page.webView().evaluate(script, kestrun::kScriptWorld,
                                [answer](const kui::WebResult& result) { *answer = result.value; });
      }
      if (!answer->has_value()) return false;
      const jsonette::Json now = **answer;
      answer->reset();
      asked = false;
      *last = now.dump();
      return accept(now);
    });
  }

  // Whether the page lays itself out at the height it reported and at its view's width, asked until
  // it does or the wait ends.
  static bool pageStandsAtItsHeight(kestrun::EmailBodyWebView& page, std::string* last) {
    return untilPageAnswers(
        page, "[kestrunLayoutHeight(), window.innerWidth]",
        [&page](const jsonette::Json& now) {
          return page.hasLoaded() && page.bodyHeight() != kestrun::EmailBodyWebView::kDefaultHeight &&
                 now.is_array() && now[0].number_value() == page.bodyHeight() &&
                 now[1].number_value() == page.frame().width();
        },
        last);
  }

  TempDir dir_;
  ScopedEnv caches_;
};

TEST_F(ConversationViewWindowTest, RowsTakeTheirPagesHeightsAndAHeaderClickShowsTheDetails) {
  storeConversation({"<p>A short note.</p>",
                     "<p>A longer letter.</p><div style=\"height:420px;background:#eef\">Block</div><p>End.</p>",
                     "<div style=\"height:180px\">Middle sized</div>"});
  auto thread = EmailThreadViewController::instance();
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 688, 900), kui::kWindowStyleTitled);
  window->setContentView(thread->view());
  ASSERT_TRUE(kui::testing::showAndWait(window));
  window->makeKeyWindow();
  thread->displayItem(kestrun::Api::itemWithID("I"), EmailThreadViewController::kNavigatedByClick);
  ASSERT_TRUE(kui::testing::waitFor([&] { return thread->tableView()->numberOfRows() == 4; }));

  // Every row's page reports its height; the row's height follows it, and the table's row with it.
  for (int64_t row = 1; row <= 3; ++row) {
    thread->tableView()->scrollRowToVisible(row);
    EXPECT_TRUE(kui::testing::waitFor([&] { return settled(*thread, row); })) << row;
  }
  const double shortBody = rowOf(*thread, 1)->expandedView()->bodyWebView()->bodyHeight();
  const double longBody = rowOf(*thread, 2)->expandedView()->bodyWebView()->bodyHeight();
  EXPECT_GT(longBody, shortBody + 400) << "each row its own page's height";

  // A single click on the first e-mail's header shows its details 0.2 s later.
  thread->tableView()->scrollRowToVisible(1);
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::shared_ptr<EmailThreadRowView> first = rowOf(*thread, 1);
  const kui::Rect header = first->expandedView()->headerView()->frame();
  const kui::Point inHeader = first->expandedView()->convertPointToView(
      {header.minX() + header.width() / 2, header.minY() + 12}, nullptr);
  const std::string firstID = first->email()->emailID();
  ASSERT_EQ(EmailHeightCache::stateForEmailID(firstID), kestrun::ThreadRowStateExpanded);
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.click(inHeader));
  EXPECT_TRUE(kui::testing::waitFor(
      [&] { return EmailHeightCache::stateForEmailID(firstID) == kestrun::ThreadRowStateDetailed; }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  if (std::optional<kui::testing::Picture> picture = kui::testing::capture(*window)) {
    kui::testing::savePicture(*picture, "conversation-view");
  }
  window->close();
}

// A conversation of 20 unread e-mails of a few paragraphs each, paged through fast:
// every row ends at its page's content's height, the page laid out at its row's width. The table
// binds a row, and its page starts loading, before the row has a width; a page that laid itself out
// then, a word to a line, reported thousands of pixels and left its row that tall.
TEST_F(ConversationViewWindowTest, EveryRowOfALongConversationEndsAtItsContentsHeight) {
  constexpr int64_t kEmails = 20;
  std::vector<std::string> bodies;
  for (int64_t i = 0; i < kEmails; ++i) {
    std::string body = "<div dir=\"ltr\"><p>Hi Maya,</p>";
    for (int64_t p = 0; p <= i % 5; ++p) {
      body += "<p>Thanks for the notes on the draft. I went through them this morning and moved the "
              "budget table up, as you said; the rest can wait until we speak.</p>";
    }
    bodies.push_back(body + "<p>Tobias</p></div>");
  }
  // The pages share a web process, but each keeps its own settings: the e-mail's scripts run in none.
  bodies[kEmails - 1] += "<script>document.title = 'ran';</script><img src=\"x:\" onerror=\"document.title = 'ran'\">";
  storeConversation(bodies);
  auto thread = EmailThreadViewController::instance();
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 688, 900), kui::kWindowStyleTitled);
  window->setContentView(thread->view());
  ASSERT_TRUE(kui::testing::showAndWait(window));
  window->makeKeyWindow();
  thread->displayItem(kestrun::Api::itemWithID("I"), EmailThreadViewController::kNavigatedByClick);
  ASSERT_TRUE(kui::testing::waitFor([&] { return thread->tableView()->numberOfRows() == kEmails + 1; }));

  // A reader paging down fast: each row in turn at the top of the view for one frame, so that the
  // table binds rows, and their pages start loading, that leave the view again before they are
  // drawn.
  for (int64_t row = 1; row <= kEmails; ++row) {
    thread->tableScrollView()->contentView()->scrollToPoint({0, thread->tableView()->rectOfRow(row).minY()});
    ASSERT_TRUE(kui::testing::waitForFrame(*window));
  }

  // Every page the rows hold stands at its height, in view or not. A page whose row let go of it
  // before it loaded has gone: the row loads it anew when shown again.
  std::string last;
  for (int64_t row = 1; row <= kEmails; ++row) {
    SCOPED_TRACE(row);
    std::shared_ptr<kestrun::EmailBodyWebView> page =
        kestrun::EmailWebViewCache::cachedWebViewForEmail(thread->emailIDForRowIndex(static_cast<uint64_t>(row)));
    if (page) {
      EXPECT_TRUE(pageStandsAtItsHeight(*page, &last)) << last;
    }
  }
  const auto describe = [&](int64_t row) {
    std::shared_ptr<EmailThreadRowView> view = rowOf(*thread, row);
    std::shared_ptr<kestrun::EmailBodyWebView> page = view ? view->expandedView()->bodyWebView() : nullptr;
    if (!page) return std::string("no page");
    return "loaded " + std::to_string(page->hasLoaded()) + ", reported " + std::to_string(page->bodyHeight()) +
           " in a frame " + std::to_string(page->frame().width()) + " by " + std::to_string(page->frame().height()) +
           ", row " + std::to_string(view->frame().height()) + ", table's row " +
           std::to_string(thread->tableView()->rectOfRow(row).height());
  };
  std::shared_ptr<kestrun::EmailBodyWebView> lastPage =
      kestrun::EmailWebViewCache::cachedWebViewForEmail(thread->emailIDForRowIndex(kEmails));
  ASSERT_TRUE(lastPage);
  // One web process for the conversation: related views share their first's network session.
  const auto sessionOf = [](kestrun::EmailBodyWebView& page) {
    return webkit_web_view_get_network_session(dynamic_cast<kui::gtk::GtkWebView&>(page.webView()).webView());
  };
  for (int64_t row = 1; row < kEmails; ++row) {
    SCOPED_TRACE(row);
    if (auto page = kestrun::EmailWebViewCache::cachedWebViewForEmail(
            thread->emailIDForRowIndex(static_cast<uint64_t>(row)))) {
      EXPECT_EQ(sessionOf(*page), sessionOf(*lastPage));
    }
  }
  ASSERT_TRUE(kui::testing::waitFor([&] { return lastPage->hasLoaded(); }));
  EXPECT_TRUE(untilPageAnswers(
      *lastPage, "document.title", [](const jsonette::Json& title) { return title.is_string(); }, &last));
  EXPECT_EQ(last, "\"\"");

  // Each row, brought back into view, holds its page's height: a few paragraphs at the row's width,
  // nowhere near a column a word wide.
  for (int64_t row = 1; row <= kEmails; ++row) {
    SCOPED_TRACE(row);
    thread->tableScrollView()->contentView()->scrollToPoint({0, thread->tableView()->rectOfRow(row).minY()});
    ASSERT_TRUE(kui::testing::waitFor([&] { return settled(*thread, row); })) << describe(row);
    EXPECT_LT(rowOf(*thread, row)->expandedView()->bodyWebView()->bodyHeight(), 1000);
  }
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  if (std::optional<kui::testing::Picture> picture = kui::testing::capture(*window)) {
    kui::testing::savePicture(*picture, "conversation-view-long");
  }
  window->close();
}

// Rows bound as the table binds them, before they have a width: one whose page loads before the
// row gets its width waits for a width to report, and one given its width at once but standing out
// of view (the table binds rows a little beyond the view, and a reader scrolls rows out before they
// are drawn) lays its page out at the row's width all the same. Each row ends at its content's
// height. At no width a page lies a word to a line, thousands of pixels high.
TEST_F(ConversationViewWindowTest, RowsBoundBeforeTheirWidthEndAtTheirContentsHeight) {
  std::string body = "<div dir=\"ltr\"><p>Hi Maya,</p>";
  for (int i = 0; i < 4; ++i) body += "<p>Thanks for the notes on the draft; the rest can wait until we speak.</p>";
  storeConversation({body + "<p>Tobias</p></div>", body + "<p>Tobias</p></div>"});
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 688, 700), kui::kWindowStyleTitled);
  ASSERT_TRUE(kui::testing::showAndWait(window));
  struct Case {
    const char* name;
    const char* emailID;
    bool loadsBeforeItsWidth;
    kui::Rect frame;
  };
  const Case cases[] = {
      {"loaded before its width, then shown", "E0", true, kui::Rect(0, 10, 672, 600)},
      {"given its width at once, out of view", "E1", false, kui::Rect(0, 2000, 672, 600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<kestrun::Email> email = kestrun::Api::emailWithID(c.emailID);
    ASSERT_TRUE(email);
    std::shared_ptr<EmailThreadRowView> row = EmailThreadRowView::create();
    window->contentView()->addSubview(row);
    row->displayEmail(*email, kestrun::ThreadRowStateExpanded, 2);
    std::shared_ptr<kestrun::EmailBodyWebView> page = row->expandedView()->bodyWebView();
    ASSERT_TRUE(page);
    std::string last;
    if (c.loadsBeforeItsWidth) {
      // Loaded at no width, its first report due and gone: nothing reported.
      ASSERT_TRUE(untilPageAnswers(
          *page, "[kestrunLoaded && !kestrunHeightPending, window.innerWidth, kestrunHeightReported]",
          [](const jsonette::Json& now) { return now.is_array() && now[0] == true; }, &last));
      EXPECT_EQ(last, "[true,0,-1]");
      EXPECT_EQ(page->bodyHeight(), kestrun::EmailBodyWebView::kDefaultHeight);
    }
    row->setFrame(c.frame);
    EXPECT_TRUE(pageStandsAtItsHeight(*page, &last)) << last;
    EXPECT_LT(page->bodyHeight(), 400);
    EXPECT_TRUE(kui::testing::waitFor([&] {
      return page->frame().height() == page->bodyHeight() + 25 &&
             EmailHeightCache::heightForEmailID(c.emailID) == row->expandedView()->frame().height();
    }));
    page->webView().stopLoading();
    page->setBodyDelegate({});
    row->removeFromSuperview();
  }
  window->close();
  kestrun::EmailWebViewCache::purgeWebViewCache();
}

}  // namespace
}  // namespace kestrun_test
