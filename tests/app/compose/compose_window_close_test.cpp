// Closing compose windows and popping inline replies out over the sample mailbox of the local sync
// server: an empty draft is deleted and one with content saved, with or without a loaded page, and
// a reopened draft closed unchanged is not saved again; a page that never answers holds a close or
// a pop-out only for a bounded time, and a second press acts at once; a wait overtaken by sending,
// by the view going or by the controller going, with or without the core.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_page_round_trip.h"
#include "app/compose/compose_windows_controller.h"
#include "app/compose/inline_compose_view.h"
#include "page_round_trip_fixture.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/window.h"
#include "ui/kit/notification_center.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ComposeWindow;
using kestrun::ComposeWindowsController;
using kestrun::Draft;
using kestrun::InlineComposeView;
using kestrun::kPageRoundTripTimeout;
using std::chrono::milliseconds;

// Fixture for closing compose windows. SetUp syncs the sample account and installs a main bundle;
// TearDown closes the windows left open and tears the shared controller down, so that the next
// test starts with a new controller and no windows.
class ComposeWindowCloseTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper returns from the helper alone, so the wrapper is what stops
    // SetUp when the sync fails.
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
  }

  void TearDown() override {
    if (auto controller = ComposeWindowsController::createdComposeWindowsController()) {
      // close() and not performClose(), which would wait for the answer of a loaded page.
      for (const auto& window : controller->windows()) window->close();
      controller->tearDown();
    }
  }

  // A new, empty message saved at the server.
  Draft savedEmptyDraft() {
    // The draft is written to the store before it is returned, so closing it empty has an existing
    // item to remove at the server.
    Draft draft = kestrun::LibKestrun::getNewDraft(std::nullopt, std::nullopt);
    draft.setType(kestrun::email_send_type::kNew);
    draft.setFrom(kestrun::EmailName::initWithName(std::nullopt, sample().address));
    kestrun::Api::saveDraft(draft);
    return draft;
  }

  std::shared_ptr<ComposeWindow> open(const Draft& draft) {
    return ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithDraft(draft, true);
  }

  // Polls the save requests until one has this draft's id and contains the text. The text is
  // looked for in the serialised parameters, so it may be in the subject or in the body, and it
  // must be written as it appears in JSON. The draft must have an id, since the optional is
  // dereferenced unchecked. The first, empty save of savedEmptyDraft() does not match, as it lacks
  // the text.
  bool serverSaved(const Draft& draft, const std::string& text) const {
    return wait_until([&] {
      for (const Json& params : received("USER_ITEM_SAVE")) {
        if (params["_id"] == Json(*draft.draftId()) && params.dump().find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  bool serverRemoved(const Draft& draft) const {
    // The request list is read again on each poll, because the removal may reach the server some
    // time after the window has closed.
    return wait_until([&] {
      for (const Json& params : received("USER_ITEM_REMOVE")) {
        if (params["_id"] == Json(*draft.draftId())) return true;
      }
      return false;
    });
  }
};

TEST_F(ComposeWindowCloseTest, ClosingDeletesAnEmptyDraftAndSavesOneWithContent) {
  struct Case {
    const char* name;
    bool pageLoaded;
    bool withContent;
  };
  const Case cases[] = {
      {"empty, page not loaded", false, false},
      {"empty, page loaded", true, false},
      {"content, page not loaded", false, true},
      {"content, page loaded", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draft draft = savedEmptyDraft();
    // Without a page nothing can be typed, so the content is a subject set before the window
    // opens. The view is then marked dirty by hand below, standing in for an edit.
    if (c.withContent && !c.pageLoaded) draft.setSubject("Lunch on Friday");
    const std::shared_ptr<ComposeWindow> window = open(draft);
    kestrun::ComposeView& view = *window->composeView();
    if (c.withContent && !c.pageLoaded) view.setDirty(true);
    if (c.pageLoaded) {
      page(view).finishLoad();
      if (c.withContent) {
        ASSERT_TRUE(type(view, "<div>Lunch on Friday</div>"));
      }
    }
    window->performClose();
    // With a loaded page performClose() asks it for its body and returns with the window still
    // open; the answer finishes the close. Without a page there is nothing to ask, so the window
    // must be gone as soon as performClose() returns.
    if (c.pageLoaded) {
      EXPECT_TRUE(window->isVisible()) << "until the page has answered";
      ASSERT_EQ(answerRoundTrips(view), 1u);
    }
    EXPECT_FALSE(window->isVisible());
    if (c.withContent) {
      // The same words serve both content cases: they are the subject when no page is loaded and
      // the body when one is, and serverSaved() finds them in either.
      EXPECT_TRUE(serverSaved(draft, "Lunch on Friday"));
    } else {
      EXPECT_TRUE(serverRemoved(draft));
    }
    // Runs what is still queued on the loop, so that it does not spill into the next case.
    loop_->drain();
  }
}

// Text typed while the page loads is saved with the draft when the window closes before the page
// is there, and when the page fails to load or loses its process, which give the keyboard back to
// the engine's view.
TEST_F(ComposeWindowCloseTest, TextTypedBeforeThePageLoadedIsSavedOnClose) {
  enum class Page { kLoading, kFailed, kProcessGone };
  for (Page state : {Page::kLoading, Page::kFailed, Page::kProcessGone}) {
    SCOPED_TRACE(static_cast<int>(state));
    Draft draft = savedEmptyDraft();
    const std::shared_ptr<ComposeWindow> window = open(draft);
    kestrun::ComposeView& view = *window->composeView();
    // The composer gets the keyboard while the page is still loading, so the keys below are held
    // by the view until there is a page to take them.
    view.focusComposer();
    window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 4, "Hi"));
    window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
    window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 1, "Sam & co"));
    // The failure comes after the typing, so the text is already held when the page is lost and
    // has to survive that.
    if (state == Page::kFailed) page(view).failLoad(kui::Error{"test", 1, {}});
    if (state == Page::kProcessGone) page(view).terminateWebProcess();
    if (state != Page::kLoading) {
      // Once the page has failed, the keyboard is back with the engine's view, and asking for the
      // composer again must leave it there instead of starting to hold keys a second time.
      EXPECT_EQ(window->firstResponder(), &view.composeWebView()->webView());
      view.focusComposer();
      EXPECT_EQ(window->firstResponder(), &view.composeWebView()->webView()) << "nothing is held any more";
    }
    window->performClose();
    EXPECT_FALSE(window->isVisible());
    // The held keys become HTML: Return turns into a br tag and the ampersand is escaped, so "Hi",
    // Return, "Sam & co" is saved as "Hi<br>Sam &amp; co".
    EXPECT_TRUE(serverSaved(draft, "Hi<br>Sam &amp; co"));
    loop_->drain();
  }
}

TEST_F(ComposeWindowCloseTest, APageThatNeverAnswersHoldsTheCloseOnlyForAWhile) {
  const std::shared_ptr<ComposeWindow> window = open(savedEmptyDraft());
  kestrun::ComposeView& view = *window->composeView();
  page(view).finishLoad();
  ASSERT_TRUE(type(view, "<div>Still here</div>"));
  window->performClose();
  // Stops one millisecond short of the limit, so that the next step of one millisecond pins the
  // timeout exactly.
  loop_->advance(kPageRoundTripTimeout - milliseconds(1));
  EXPECT_TRUE(window->isVisible());
  loop_->advance(milliseconds(1));
  EXPECT_FALSE(window->isVisible()) << "closed with the last body the page pushed";
  // The draft was passed to open() as a temporary, so its id is read from the view. The text was
  // pushed when it was typed, before the close began, which is why it can be saved without an
  // answer.
  EXPECT_TRUE(serverSaved(*view.draft(), "Still here"));
  EXPECT_EQ(answerRoundTrips(view), 1u) << "one call, a late answer does nothing";
  EXPECT_TRUE(ComposeWindowsController::composeWindowsController()->windows().empty());
}

TEST_F(ComposeWindowCloseTest, ASecondCloseWhileWaitingClosesAtOnce) {
  const Draft draft = savedEmptyDraft();
  const std::shared_ptr<ComposeWindow> window = open(draft);
  kestrun::ComposeView& view = *window->composeView();
  page(view).finishLoad();
  ASSERT_TRUE(type(view, "<div>Twice</div>"));
  window->performClose();
  EXPECT_TRUE(window->isVisible());
  window->performClose();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(serverSaved(draft, "Twice"));
  // Runs past the limit of the first wait, then delivers its late answer, so both ways of ending
  // that wait meet a window already closed. The count of one shows that the second press did not
  // ask the page again.
  loop_->advance(kPageRoundTripTimeout);
  EXPECT_EQ(answerRoundTrips(view), 1u);
}

TEST_F(ComposeWindowCloseTest, AWindowSentWhileItsCloseWaitsIgnoresTheLateAnswer) {
  const std::shared_ptr<ComposeWindow> window = open(savedEmptyDraft());
  kestrun::ComposeView& view = *window->composeView();
  int closes = 0;
  // Observes this window alone, so the count is of its own closes and not of those of other
  // windows.
  kui::NotificationCenter::defaultCenter().addObserver(this, kui::kWindowWillCloseNotification, window.get(),
                                                       [&closes](const kui::Notification&) { ++closes; });
  page(view).finishLoad();
  window->performClose();
  // The window closes here while the round trip is still open. The answer and then the timeout
  // follow, and neither may post a second closing notice.
  window->emailSent(view);
  EXPECT_FALSE(window->isVisible());
  ASSERT_EQ(answerRoundTrips(view), 1u);
  loop_->advance(kPageRoundTripTimeout);
  EXPECT_EQ(closes, 1) << "the late answer closes nothing again";
  EXPECT_TRUE(ComposeWindowsController::composeWindowsController()->windows().empty());
  kui::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ComposeWindowCloseTest, ACloseStillWaitingWhenTheControllerGoesKeepsTheEdits) {
  const Draft draft = savedEmptyDraft();
  std::shared_ptr<ComposeWindow> window = open(draft);
  page(*window->composeView()).finishLoad();
  ASSERT_TRUE(type(*window->composeView(), "<div>Before quitting</div>"));
  window->performClose();
  // The loop is not advanced and the page does not answer, so the tear-down itself must finish the
  // waiting close, saving the pushed body on the way.
  ComposeWindowsController::composeWindowsController()->tearDown();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(serverSaved(draft, "Before quitting"));
}

// At exit the controller may go after the core has shut down: the close ends without writing.
TEST_F(ComposeWindowCloseTest, ACloseStillWaitingWhenTheCoreHasGoneWritesNothing) {
  std::shared_ptr<ComposeWindow> window = open(savedEmptyDraft());
  page(*window->composeView()).finishLoad();
  ASSERT_TRUE(type(*window->composeView(), "<div>After the core</div>"));
  window->performClose();
  // The wait starts while the core is still up and ends after it has gone, so the tear-down
  // finishes a close whose draft can no longer be saved.
  kestrun::Api::shutDown();
  EXPECT_NO_THROW(ComposeWindowsController::composeWindowsController()->tearDown());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ComposeWindowCloseTest, AReopenedDraftClosedUnchangedIsNotSavedAgain) {
  Draft draft = savedEmptyDraft();
  draft.setTo({kestrun::EmailName::initWithName(std::string("Bob"), "bob@example.org")});
  draft.setSubject("Lunch on Friday");
  draft.setContent("<div>Shall we meet at noon?</div>");
  kestrun::Api::saveDraft(draft);
  // Waits for this save before counting. If it arrived later, it would be taken for a new save
  // caused by closing.
  ASSERT_TRUE(serverSaved(draft, "Shall we meet"));
  const size_t before = savesOf(*draft.draftId()).size();
  // A save after the others reaches the server behind them.
  auto expectNoNewSave = [&](const char* when) {
    const Draft marker = savedEmptyDraft();
    // That something was not saved cannot be waited for directly, so the marker stands for the end
    // of the queue: once its save has arrived, an earlier save of the draft would be there too,
    // and the count can be compared. A failure here returns from the lambda alone, so its callers
    // wrap it.
    ASSERT_TRUE(wait_until([&] { return !savesOf(*marker.draftId()).empty(); })) << when;
    EXPECT_EQ(savesOf(*draft.draftId()).size(), before) << when;
  };

  // Opened in a window as a drafts-only conversation opens it (the store's copy), closed unchanged;
  // a page that loads pushes the body it was given back.
  for (bool pageLoaded : {false, true}) {
    std::optional<Draft> stored = kestrun::Api::getDraftFromTemporaryItemID("draft_item_" + *draft.draftId());
    ASSERT_TRUE(stored);
    const std::shared_ptr<ComposeWindow> window = open(*stored);
    kestrun::ComposeView& view = *window->composeView();
    if (pageLoaded) {
      page(view).finishLoad();
      // The same body as the stored one, so the push must not count as an edit.
      ASSERT_TRUE(type(view, "<div>Shall we meet at noon?</div>"));
    }
    // Gives an autosave started by opening or by the push the time to fire before the close.
    loop_->advance(kestrun::ComposeView::kAutosaveDelay);
    window->performClose();
    if (pageLoaded) answerRoundTrips(view);
    ASSERT_FALSE(window->isVisible());
    ASSERT_NO_FATAL_FAILURE(expectNoNewSave(pageLoaded ? "window, page loaded" : "window"));
  }

  // Shown inline, popped out and closed unchanged: the inline view takes the window's draft back
  // and holds nothing to save when the conversation lets it go.
  std::shared_ptr<InlineComposeView> inlineView = InlineComposeView::make(kui::Rect(0, 0, 600, 400), draft, nullptr);
  // The inline view's page has not loaded, so the pop-out and the close below both happen at once,
  // with no answer to deliver.
  inlineView->popupWindow();
  ASSERT_TRUE(inlineView->isPoppedUp());
  inlineView->popupComposeWindow()->performClose();
  ASSERT_FALSE(inlineView->isPoppedUp());
  ASSERT_TRUE(inlineView->draft());
  EXPECT_FALSE(inlineView->isDirty());
  // Called directly, as letting the view go would. The delay after it covers an autosave that
  // might still be pending.
  inlineView->saveDraftIfNeeded();
  loop_->advance(kestrun::ComposeView::kAutosaveDelay);
  ASSERT_NO_FATAL_FAILURE(expectNoNewSave("popped out"));
}

// Starts from an inline reply whose page has loaded and has pushed a body. With a loaded page
// popupWindow() has to wait for an answer, and these tests differ in what ends that wait.
class InlinePopOutTest : public ComposeWindowCloseTest {
 protected:
  void SetUp() override {
    ComposeWindowCloseTest::SetUp();
    view_ = InlineComposeView::make(kui::Rect(0, 0, 600, 400), savedEmptyDraft(), nullptr);
    page(*view_).finishLoad();
    ASSERT_TRUE(type(*view_, "<div>Popped</div>"));
  }

  std::shared_ptr<InlineComposeView> view_;
};

TEST_F(InlinePopOutTest, APageThatNeverAnswersHoldsThePopOutOnlyForAWhile) {
  view_->popupWindow();
  loop_->advance(kPageRoundTripTimeout - milliseconds(1));
  EXPECT_FALSE(view_->isPoppedUp());
  loop_->advance(milliseconds(1));
  ASSERT_TRUE(view_->isPoppedUp());
  // The page did not answer, so the window's draft carries the body pushed when the text was
  // typed.
  EXPECT_EQ(view_->popupComposeWindow()->composeView()->draft()->content(), "<div>Popped</div>");
}

TEST_F(InlinePopOutTest, ASecondPressWhileWaitingPopsOutAtOnce) {
  view_->popupWindow();
  EXPECT_FALSE(view_->isPoppedUp());
  view_->popupWindow();
  ASSERT_TRUE(view_->isPoppedUp());
  EXPECT_EQ(view_->popupComposeWindow()->composeView()->draft()->content(), "<div>Popped</div>");
  // The first press still has its time limit running; when it passes it must not open a second
  // window.
  loop_->advance(kPageRoundTripTimeout);
  EXPECT_EQ(ComposeWindowsController::composeWindowsController()->windows().size(), 1u);
}

TEST_F(InlinePopOutTest, AViewGoneWhileWaitingOpensNoWindow) {
  view_->popupWindow();
  // Drops the fixture's reference while the round trip is open, so the timeout comes when the view
  // has gone and must find nothing to pop out.
  view_.reset();
  loop_->advance(kPageRoundTripTimeout);
  EXPECT_TRUE(ComposeWindowsController::composeWindowsController()->windows().empty());
}

}  // namespace
}  // namespace kestrun_test
