/*
 * Tests the state that the conversation view keeps for the whole process: the shared thread
 * controller, the unread marks and the print views. The fixture supplies a main loop and bare
 * items built from a row alone, and clears the static state after each test. The tests then drive
 * the static entry points directly and read the result back through their getters or through the
 * recorded web views.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/kt_html_printer.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/view.h"

namespace kestrun_test {
namespace {

using Calls = std::vector<std::string>;

class ConversationTest : public ::testing::Test {
 protected:
  // This state is static and outlives the fixture, so a controller left behind would break the
  // test that begins by expecting none. The body runs before the members are destroyed, so loop_
  // still exists during the cleanup.
  ~ConversationTest() override {
    kestrun::EmailThreadViewController::reset();
    kestrun::EmailHeightCache::purgeCache();
    kestrun::KTHTMLPrinter::reset();
  }

  // An item made outside any store (so it has no e-mails to read).
  static kestrun::Item item(const std::string& itemID) {
    libkestrun::internal::Item row;
    row.set_ITEMID(itemID);
    row.set_STATE(libkestrun::ItemState::Inbox);
    return kestrun::Item(std::make_shared<KSItem>(nullptr, row));
  }

  kui::testing::ScopedMainLoop loop_;
};

TEST_F(ConversationTest, ThreadKeepsTheItemOnDisplay) {
  // Has to come before instance(), which makes the controller; createdInstance() only reports one
  // already made.
  EXPECT_FALSE(kestrun::EmailThreadViewController::createdInstance());
  auto thread = kestrun::EmailThreadViewController::instance();
  EXPECT_EQ(kestrun::EmailThreadViewController::createdInstance(), thread);
  EXPECT_EQ(thread->view()->viewController(), thread) << "its view's controller, in the responder chain";

  thread->displayItem(item("a"), kestrun::EmailThreadViewController::kNavigatedByKeyboard);
  EXPECT_EQ(thread->displayedItemID(), "a");
  EXPECT_EQ(thread->navigatedBy(), kestrun::EmailThreadViewController::kNavigatedByKeyboard);
  thread->displayItem(std::nullopt, 0);
  EXPECT_FALSE(thread->displayedItemID());
  EXPECT_EQ(thread->navigatedBy(), 0);
  EXPECT_FALSE(thread->lastEmail()) << "nothing on display";
  thread->displayItem(item("b"), 0);
  EXPECT_EQ(thread->displayedItemID(), "b");
  // Item "b" is still on display here, so the empty ID afterwards is the work of tearDown().
  thread->tearDown();
  EXPECT_FALSE(thread->displayedItemID());
}

// The reply and send commands are actions of the controller: the reply commands enabled while a
// conversation is shown, the send command only with a compose view holding the keyboard.
TEST_F(ConversationTest, ThreadCommandsAreActionsByName) {
  auto thread = kestrun::EmailThreadViewController::instance();
  const struct {
    const char* action;
    bool withConversation;
  } commands[] = {{"replyButtonPressed", true},
                  {"replyAllButtonPressed", true},
                  {"forwardButtonPressed", true},
                  {"sendForCurrentlyFocusedComposeView", false}};
  // The pass without an item expects all four commands disabled; the pass with "a" enables the
  // three reply and forward commands, while send stays disabled because no compose view has the
  // keyboard.
  for (const std::optional<kestrun::Item>& shown : {std::optional<kestrun::Item>(), std::optional(item("a"))}) {
    thread->displayItem(shown, 0);
    for (const auto& command : commands) {
      SCOPED_TRACE(command.action);
      // Performing does not depend on validation: the action counts as handled even in the pass
      // where it validates as disabled.
      EXPECT_TRUE(thread->perform(command.action, nullptr)) << "handled, even with no core to answer from";
      kui::UserInterfaceItem validated;
      validated.action = command.action;
      EXPECT_EQ(thread->validateUserInterfaceItem(validated), shown && command.withConversation);
    }
  }
}

TEST_F(ConversationTest, UnreadMarksAndPrintedDocuments) {
  kestrun::EmailHeightCache::markEmailIDAsUnread("e1");
  kestrun::EmailHeightCache::markEmailIDAsUnread("e2");
  // Both IDs are marked first, so that e2 shows that unmarking removes one ID and not the whole
  // set.
  kestrun::EmailHeightCache::unmarkEmailIDAsUnread("e1");
  EXPECT_FALSE(kestrun::EmailHeightCache::emailMarkedAsUnread("e1"));
  EXPECT_TRUE(kestrun::EmailHeightCache::emailMarkedAsUnread("e2"));

  // Only the views made here: others of the process may still be alive.
  const size_t made = kui::madeWebViews().size();
  kestrun::KTHTMLPrinter::printHTML("<p>one</p>", true);
  kestrun::KTHTMLPrinter::printHTML("<p>two</p>", true);
  const auto views = kui::madeWebViews();
  // Stops the test on a wrong count, since the loop below takes the views from index made onwards
  // as the two printed here: with made at 3, those are views 3 and 4.
  ASSERT_EQ(views.size(), made + 2);
  Calls loaded;
  for (size_t i = made; i < views.size(); ++i) loaded.push_back(views[i]->loads().at(0).html);
  EXPECT_EQ(loaded, (Calls{"<p>one</p>", "<p>two</p>"})) << "a print view each";
}

}  // namespace
}  // namespace kestrun_test
