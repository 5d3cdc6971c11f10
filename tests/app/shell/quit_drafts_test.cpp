// Quitting keeps every draft open for editing before the core shuts down, as the next process
// finds the store: the last body each page pushed, though no autosave was due.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/compose/compose_view.h"
#include "app/compose/compose_windows_controller.h"
#include "app/compose/inline_compose_view.h"
#include "shell_fixture.h"
#include "tests/app/compose/page_round_trip_fixture.h"
#include "tests/core/api/api_store_rows.h"

namespace quit_drafts_test {
namespace {

using kestrun::ComposeView;
using kestrun::ComposeWindow;
using kestrun::ComposeWindowsController;

class QuitDraftsTest : public shell_test::MainWindowTest {
 protected:
  // A new message in its own window, its page loaded.
  static std::shared_ptr<ComposeWindow> newMessage() {
    std::shared_ptr<ComposeWindow> window = ComposeWindowsController::composeWindowsController()
        ->createNewComposeWindowWithOptions(0, nullptr, std::nullopt, std::nullopt, true);
    kestrun_test::page(*window->composeView()).finishLoad();
    return window;
  }

  // The inline reply to the first e-mail of the top conversation, shown, its page loaded.
  std::shared_ptr<kestrun::InlineComposeView> inlineReply() {
    select({id(0)});
    loop_->advance(kui::seconds(kestrun::MainWindowController::kSelectionHandlerDelay));
    EXPECT_TRUE(drain_until([&] { return !conversation().tableView()->isHidden(); }));
    conversation().replyFromEmail(items_.at(0).emails().front());
    const std::optional<std::string> draftID = conversation().draftIdToFocus();
    EXPECT_TRUE(draftID) << "a stub draft to focus";
    if (!draftID) return nullptr;
    std::shared_ptr<kestrun::InlineComposeView> view;
    EXPECT_TRUE(drain_until([&] {
      const auto found = conversation().composeViewById().find(*draftID);
      if (found != conversation().composeViewById().end()) view = found->second;
      return view != nullptr;
    }));
    if (view) kestrun_test::page(*view).finishLoad();
    return view;
  }

  static std::string draftID(const ComposeView& view) { return view.draft().value().draftId().value_or(""); }
};

TEST_F(QuitDraftsTest, QuittingKeepsEveryOpenDraftBeforeTheCoreGoes) {
  // The id of each draft, and the body the store is to hold after the quit ("" for none at all).
  std::map<std::string, std::string> expected;

  const std::shared_ptr<ComposeWindow> typed = newMessage();
  ASSERT_TRUE(kestrun_test::type(*typed->composeView(), "<div>Typed in a window</div>"));
  expected[draftID(*typed->composeView())] = "<div>Typed in a window</div>";

  // Its close waits for the page's answer when the quit comes.
  const std::shared_ptr<ComposeWindow> closing = newMessage();
  ASSERT_TRUE(kestrun_test::type(*closing->composeView(), "<div>Closed, then quit</div>"));
  expected[draftID(*closing->composeView())] = "<div>Closed, then quit</div>";
  closing->performClose();
  ASSERT_TRUE(closing->isVisible()) << "waiting for the page";

  const std::shared_ptr<ComposeWindow> empty = newMessage();
  expected[draftID(*empty->composeView())] = "";

  std::shared_ptr<kestrun::InlineComposeView> reply = inlineReply();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(kestrun_test::type(*reply, "<div>Replied inline</div>"));
  expected[draftID(*reply)] = "<div>Replied inline</div>";

  EXPECT_TRUE(delegate_->applicationShouldTerminate());
  EXPECT_FALSE(kestrun_test::BridgeProbe::isInstalled()) << "the core is shut down";
  EXPECT_FALSE(closing->isVisible()) << "the waiting close finished";
  EXPECT_TRUE(typed->isVisible()) << "the other windows stay until the program ends";

  // The store as the quit left it, read by the next process.
  reply.reset();
  delegate_.reset();
  resetShell();
  ASSERT_EQ(kestrun::LibKestrun::setup(environment()), std::nullopt);
  for (const auto& [id, body] : expected) {
    SCOPED_TRACE(body.empty() ? "empty" : body);
    std::optional<libkestrun::Draft> stored;
    kestrun_test::change_store([&](DBContext& context) { stored = context.fetchDraft(id); });
    if (body.empty()) {
      EXPECT_FALSE(stored) << "an empty new message is not kept";
    } else {
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->get_content(), body);
    }
  }
}

}  // namespace
}  // namespace quit_drafts_test
