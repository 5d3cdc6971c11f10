// Inline replies over the sample mailbox of the local sync server: popping one out saves it first
// and opens a compose window with its text, the row shows a note meanwhile, and closing the window
// hands the window's draft back to the row, its send button following the recipients.
#include "app/compose/inline_compose_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_cell_view.h"
#include "app/compose/compose_windows_controller.h"
#include "app/controls/palette.h"
#include "page_round_trip_fixture.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ComposeCellView;
using kestrun::ComposeWindow;
using kestrun::ComposeWindowsController;
using kestrun::Draft;
using kestrun::InlineComposeView;

// Follows one reply draft as it moves between its row and a compose window. Only one side holds it
// at a time: popping out empties the row's view, and closing the window fills it again, unless the
// draft was discarded. Where a page is loaded, the pop-out button and the close wait for the
// page's answer, so the tests play the page themselves and check the state before and after
// answering. What reached the server is read from the requests it received.
const kui::Rect kCellFrame(0, 0, 600, 400);

class InlineComposeTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    // A fatal failure in a called function returns from that function only; this wrapper makes
    // SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    const std::vector<kestrun::Item> items = inbox(true);
    ASSERT_FALSE(items.empty());
    // The draft replies to the last email of the first inbox item, and is bound to both by their
    // ids.
    const std::optional<kestrun::Email> base = lastEmail(items.front());
    ASSERT_TRUE(base);
    Draft draft = kestrun::LibKestrun::getNewDraft(items.front().itemID(), base->emailID());
    draft.setType(kestrun::email_send_type::kReply);
    draft.setFrom(kestrun::EmailName::initWithName(std::nullopt, sample().address));
    draft.setSubject("Re: the plan");
    // Saved before the view is made from it, so that the row starts from a draft the core already
    // has.
    kestrun::Api::saveDraft(draft);
    draftID_ = draft.draftId().value_or("");
    view_ = InlineComposeView::make(kCellFrame, draft, nullptr);
    cell_ = std::make_shared<ComposeCellView>(kCellFrame, view_);
  }

  void TearDown() override {
    // No controller exists if the test never opened a window, and then there is nothing to close.
    if (auto controller = ComposeWindowsController::createdComposeWindowsController()) {
      for (const auto& window : controller->windows()) window->close();
      controller->tearDown();
    }
  }

  // Whether the server has stored the draft with `text` in its body.
  bool serverSaved(const std::string& text) const {
    return wait_until([&] {
      for (const Json& params : received("USER_ITEM_SAVE")) {
        // Id and text must be in the same request, so an earlier save of the same draft with older
        // text does not count. The text is sought in the dumped JSON, so pass one that needs no
        // escaping there, without quotes for instance.
        if (params["_id"] == Json(draftID_) && params.dump().find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  static std::shared_ptr<ComposeWindow> onlyWindow() {
    auto controller = ComposeWindowsController::createdComposeWindowsController();
    // Null for no window and also for two or more, so a non-null result proves that there is
    // exactly one.
    if (!controller || controller->windows().size() != 1) return nullptr;
    return controller->windows().front();
  }

  std::string draftID_;
  std::shared_ptr<InlineComposeView> view_;
  std::shared_ptr<ComposeCellView> cell_;
};

TEST_F(InlineComposeTest, PoppingOutSavesTheLastKeystrokeAndOpensAWindowWithIt) {
  // With the page loaded, the click below has something to ask; its question goes out at once
  // instead of being held.
  page(*view_).finishLoad();
  ASSERT_TRUE(type(*view_, "<div>Sounds good</div>"));
  view_->detailDisclosureButton()->performClick();
  // The push of the last keystroke is still on its way when the disclosure is clicked.
  ASSERT_TRUE(type(*view_, "<div>Sounds good, see you</div>"));
  EXPECT_FALSE(view_->isPoppedUp()) << "not before the page has answered";
  EXPECT_FALSE(onlyWindow());
  // The answer carries an empty message, so the text the window gets below can only come from the
  // pushes, the later of which arrived after the click but before this answer.
  ASSERT_EQ(answerRoundTrips(*view_), 1u);

  ASSERT_TRUE(view_->isPoppedUp());
  const std::shared_ptr<ComposeWindow> window = onlyWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(view_->popupComposeWindow(), window);
  const std::optional<Draft>& popped = window->composeView()->draft();
  ASSERT_TRUE(popped);
  EXPECT_EQ(popped->draftId(), draftID_);
  EXPECT_EQ(popped->content(), "<div>Sounds good, see you</div>");
  EXPECT_TRUE(serverSaved("Sounds good, see you"));
  EXPECT_FALSE(view_->draft()) << "the window holds the draft now";

  // The row shows the note in place of the editor.
  EXPECT_TRUE(cell_->isPoppedUp());
  EXPECT_TRUE(view_->isHidden());
  ASSERT_TRUE(cell_->poppedUpText());
  EXPECT_EQ(cell_->poppedUpText()->superview(), cell_.get());
  EXPECT_EQ(cell_->poppedUpText()->stringValue(),
            "You're editing in a popup window. To edit your reply here, close the window");

  // One window per reply.
  view_->detailDisclosureButton()->performClick();
  // Counts each question since the page loaded, answered ones included: still 1 means that the
  // second click asked the page nothing new.
  EXPECT_EQ(answerRoundTrips(*view_), 1u);
  EXPECT_EQ(onlyWindow(), window);
}

TEST_F(InlineComposeTest, EditsInTheWindowComeBackOnClose) {
  // Called directly, not through the button, the pop-out needs no answer from the row's page,
  // which is not loaded yet.
  view_->popupWindow();
  const std::shared_ptr<ComposeWindow> window = view_->popupComposeWindow();
  ASSERT_TRUE(window);
  const kestrun::ComposeView& editor = *window->composeView();
  page(editor).finishLoad();
  ASSERT_TRUE(type(editor, "<div>Edited in the window</div>"));
  window->performClose();
  EXPECT_TRUE(window->isVisible()) << "until the page has answered";
  // This answer completes the close; the edit itself came with the push before it.
  ASSERT_EQ(answerRoundTrips(editor), 1u);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(serverSaved("Edited in the window"));

  EXPECT_FALSE(view_->isPoppedUp());
  ASSERT_TRUE(view_->draft());
  EXPECT_EQ(view_->draft()->draftId(), draftID_);
  EXPECT_EQ(view_->draft()->content(), "<div>Edited in the window</div>");
  // The row's page loads only now. The bridge holds calls until then, so the text handed back is
  // delivered at this point and can be read as the last call.
  page(*view_).finishLoad();
  EXPECT_EQ(lastCall(page(*view_), "unfreezeDraft")["html"], Json("<div>Edited in the window</div>"))
      << "the row's editor shows the window's text";
  EXPECT_FALSE(cell_->isPoppedUp());
  EXPECT_FALSE(view_->isHidden());
  // The note is kept by the cell but taken out of its view tree.
  EXPECT_EQ(cell_->poppedUpText()->superview(), nullptr);
}

TEST_F(InlineComposeTest, ACloseWithoutChangeStillHandsTheDraftBack) {
  view_->popupWindow();
  const std::shared_ptr<ComposeWindow> window = view_->popupComposeWindow();
  ASSERT_TRUE(window);
  // The window's page was never loaded, so there is no answer to wait for and the close has to
  // finish within this call.
  window->performClose();
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(view_->draft());
  EXPECT_EQ(view_->draft()->draftId(), draftID_);
  EXPECT_EQ(view_->draft()->subject(), "Re: the plan");
}

// The row takes the window's draft back without hearing from its fields, so the send button must
// follow the recipients it was handed: on when the window added one, off when it took them away.
TEST_F(InlineComposeTest, TheSendButtonFollowsTheRecipientsOfTheDraftTakenBack) {
  // Empties the field first, so that the button starts off and the first step has to turn it on.
  view_->toField()->setContent("");
  ASSERT_FALSE(view_->composeControls()->isEnabledForSend());
  struct Step {
    const char* to;
    bool sendable;
  };
  for (const Step& step : {Step{"bob@example.org", true}, Step{"", false}}) {
    view_->popupWindow();
    const std::shared_ptr<ComposeWindow> window = view_->popupComposeWindow();
    ASSERT_TRUE(window) << step.to;
    window->composeView()->toField()->setContent(step.to);
    window->performClose();
    ASSERT_FALSE(window->isVisible()) << step.to;
    ASSERT_FALSE(view_->isPoppedUp()) << step.to;
    ASSERT_TRUE(view_->draft()) << step.to;
    EXPECT_EQ(view_->hasRecipient(), step.sendable) << step.to;
    EXPECT_EQ(view_->composeControls()->isEnabledForSend(), step.sendable) << step.to;
  }
}

TEST_F(InlineComposeTest, ADiscardedWindowLeavesTheRowWithoutADraft) {
  view_->popupWindow();
  const std::shared_ptr<ComposeWindow> window = view_->popupComposeWindow();
  ASSERT_TRUE(window);
  // Dismissing discards the draft instead of handing it back, so the server is asked to remove it.
  window->dismissComposeView(*window->composeView());
  EXPECT_FALSE(view_->isPoppedUp());
  EXPECT_FALSE(view_->draft());
  view_->saveDraftIfNeeded();  // nothing to save
  EXPECT_TRUE(wait_until([&] {
    for (const Json& params : received("USER_ITEM_REMOVE")) {
      if (params["_id"] == Json(draftID_)) return true;
    }
    return false;
  }));
}

TEST_F(InlineComposeTest, ACellMadeForAPoppedOutViewShowsTheNoteAtOnce) {
  auto loose = InlineComposeView::make(kCellFrame, kestrun::Api::getNewDraft(std::nullopt, std::nullopt), nullptr);
  loose->popupWindow();
  ASSERT_TRUE(loose->isPoppedUp());
  // Made after the pop-out, the cell hears of no change and has to take the state from the view
  // when it is built.
  auto cell = std::make_shared<ComposeCellView>(kCellFrame, loose);
  EXPECT_TRUE(cell->isPoppedUp());
  EXPECT_TRUE(loose->isHidden());
  cell->layoutSubtreeIfNeeded();
  const kui::Rect note = cell->poppedUpText()->frame();
  EXPECT_EQ(note.minY(), 170);
  EXPECT_EQ(note.minX(), 10);
  // 600 - 20 = 580, which with minX at 10 leaves 10 free on either side.
  EXPECT_EQ(note.width(), kCellFrame.width() - 20);

  // The view's place in the cell, and the border round it.
  cell_->layoutSubtreeIfNeeded();
  // That is 584 by 369 at y 13, so the view ends at 13 + 369 = 382, 18 above the bottom of the
  // cell.
  EXPECT_EQ(view_->frame(), kui::Rect(0, 13, 600 - 16, 400 - 13 - 18));
  kui::RecordingDrawContext drawn;
  cell_->drawRect(drawn, cell_->bounds());
  ASSERT_EQ(drawn.operations().size(), 1u);
  EXPECT_EQ(drawn.operations()[0].rfind("stroke roundedRect((0.5, 0.5, 583, 381) radii 4", 0), 0u)
      << drawn.operations()[0];
  // Colour and width are sought apart from the prefix, which leaves the wording between them free.
  EXPECT_NE(drawn.operations()[0].find(kestrun::PellavineColor::kestrunLightGrayColor().hex() + " width 1"),
            std::string::npos)
      << drawn.operations()[0];

  // The inline header never expands in place.
  EXPECT_EQ(view_->topMargin(), 0);
  EXPECT_EQ(view_->expanderImage(), "popup");
  EXPECT_EQ(view_->discloseButtonRotationAfterClicked(), 0);
  EXPECT_TRUE(view_->needToCollapseToField());
}

}  // namespace
}  // namespace kestrun_test
