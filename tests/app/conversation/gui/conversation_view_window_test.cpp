// The conversation view in a real window (GTK, WebKitGTK): a conversation of unread HTML e-mails
// opens every one of them, each row takes the height its page reports, and a click on an open
// e-mail's header shows its details. The picture is kept for a developer to look at.
#include <gtest/gtest.h>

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
#include "support/temp_dir.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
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
  const auto rowOf = [&](int64_t row) {
    return std::dynamic_pointer_cast<EmailThreadRowView>(thread->tableView()->viewAtRow(row, true));
  };
  const auto settled = [&](int64_t row) {
    std::shared_ptr<EmailThreadRowView> view = rowOf(row);
    if (!view || !view->expandedView()->bodyWebView()) return false;
    const double body = view->expandedView()->bodyWebView()->bodyHeight();
    const double height = EmailHeightCache::heightForEmailID(view->email()->emailID());
    return body != kestrun::EmailBodyWebView::kDefaultHeight && height > body &&
           thread->tableView()->rectOfRow(row).height() == height + EmailThreadViewController::kRowSpacing &&
           view->frame().height() == height;
  };
  for (int64_t row = 1; row <= 3; ++row) {
    thread->tableView()->scrollRowToVisible(row);
    EXPECT_TRUE(kui::testing::waitFor([&] { return settled(row); })) << row;
  }
  const double shortBody = rowOf(1)->expandedView()->bodyWebView()->bodyHeight();
  const double longBody = rowOf(2)->expandedView()->bodyWebView()->bodyHeight();
  EXPECT_GT(longBody, shortBody + 400) << "each row its own page's height";

  // A single click on the first e-mail's header shows its details 0.2 s later.
  thread->tableView()->scrollRowToVisible(1);
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::shared_ptr<EmailThreadRowView> first = rowOf(1);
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

}  // namespace
}  // namespace kestrun_test
