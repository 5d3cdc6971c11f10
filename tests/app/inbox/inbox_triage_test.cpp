// Swipes and clicks over the inbox list, with the real main window controller deciding what a
// gesture means through the core's gesture table, over the sample mailbox synced from the local sync
// server. Pointer events go through the main window as the backend hands them on; the virtual clock
// of the test's run loop carries the row animations, and the events' timestamps follow it.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/bridge/harnvik_user.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_content_layer.h"
#include "app/inbox/item_cell_view.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "support/event_log.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/shell/archiving_key.h"
#include "tests/app/shell/notification_fixture.h"
#include "tests/app/shell/shell_singletons.h"
#include "tools/sync_server/control_socket.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
#include "ui/kit/clip_view.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/index_set.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::GestureState;
using kestrun::GestureType;
using kestrun::InboxViewController;
using kestrun::ItemCellView;
using kestrun::ItemContext;
using kestrun::MainWindowController;

constexpr double kSlide = 0.27;                                   // a triage's slide out of the row
constexpr double kSpringSettles = 1.0;                            // well past the bounce-back's settling time
constexpr double kEventInterval = 0.02;                           // between two pointer events of a drag
constexpr double kContentRest = ItemCellView::kContentWidth / 2;  // the content layer's x at rest

// Records what the list tells the main window controller, and passes it on.
class RecordingRelay : public kestrun::InboxViewControllerDelegate {
 public:
  explicit RecordingRelay(kestrun::InboxViewControllerDelegate& to) : to_(to) {}

  void inboxViewDidChangeSelection() override { to_.inboxViewDidChangeSelection(); }
  void inboxViewDidCompleteSearch() override { to_.inboxViewDidCompleteSearch(); }
  void inboxViewDidExitSearchMode() override { to_.inboxViewDidExitSearchMode(); }
  void performGestureTypeOnSelection(GestureType type, kui::View* button) override {
    gestures.push_back("selection " + std::to_string(static_cast<int32_t>(type)));
    to_.performGestureTypeOnSelection(type, button);
  }
  void performGestureType(GestureType type, const std::string& itemID, kui::View* button) override {
    gestures.push_back(itemID + " " + std::to_string(static_cast<int32_t>(type)));
    to_.performGestureType(type, itemID, button);
  }
  // Held here, not passed on: the test plays the popover and runs the completion itself.
  void inboxViewWantsSuggestionPopoverAtPoint(kui::Point point, const std::string& itemID,
                                              std::function<void()> onComplete) override {
    suggestions.push_back({point, itemID});
    suggestionDone = std::move(onComplete);
  }
  void inboxViewDidScroll() override {
    ++scrollReports;
    to_.inboxViewDidScroll();
  }
  void startDraggingToShowState() override { to_.startDraggingToShowState(); }
  void stopDraggingToShowState() override { to_.stopDraggingToShowState(); }

  struct Suggestion {
    kui::Point at;
    std::string itemID;
  };

  std::vector<std::string> gestures;
  int scrollReports = 0;
  std::vector<Suggestion> suggestions;
  std::function<void()> suggestionDone;

 private:
  kestrun::InboxViewControllerDelegate& to_;
};

class InboxTriageTest : public SampleAccountTest {
 protected:
  static constexpr kui::Rect kScreen{0, 0, 1440, 900};
  static constexpr kui::Rect kVisible{0, 25, 1440, 875};
  // Rows the tests use, all in sight at the top of the list.
  static constexpr int64_t kRowsUsed = 4;

  void SetUp() override {
    // In the background the conversation view marks nothing read: a read mark's live change of the
    // list would otherwise reload a row in the middle of a press, whenever the core's commit lands.
    kui::Application::shared().setActive(false);
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    services_->setScreens({kui::Screen{kScreen, kVisible}});
    resetShellSingletons();
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    ASSERT_NO_FATAL_FAILURE(settle());
    main_ = MainWindowController::mainWindowController();
    main_->launch();
    list_ = main_->inboxViewController();
    relay_ = std::make_unique<RecordingRelay>(*main_);
    list_->setDelegate(relay_.get());
    ASSERT_NO_FATAL_FAILURE(waitForRows());
  }

  void TearDown() override {
    if (list_) list_->setDelegate(main_.get());
    if (main_) main_->tearDown();
    resetShellSingletons();
    kui::Application::shared().setActive(true);
  }

  // Lets the list make its query and waits for its first results, with views for kRowsUsed rows.
  void waitForRows() {
    pass(InboxViewController::kSetupQueryDelay);
    ASSERT_TRUE(drain_until([&] {
      window().layoutIfNeeded();
      return list_->lastRowNumber() >= kRowsUsed && list_->itemViewAtRow(kRowsUsed) != nullptr;
    }));
  }

  kui::Window& window() const { return *main_->mainWindow(); }
  InboxViewController& list() const { return *list_; }
  ItemCellView& row(int64_t r) const {
    std::shared_ptr<ItemCellView> view = list_->itemViewAtRow(r);
    EXPECT_NE(view, nullptr) << "row " << r << " has no view";
    return *view;
  }
  std::string id(int64_t r) const { return row(r).displayedItemID(); }
  std::vector<uint64_t> selectedRows() const { return list_->commitedSelectionSet().indexes(); }

  // Moves the virtual clock, which the next events' timestamps follow.
  void pass(double seconds) {
    loop_->advance(kui::seconds(seconds));
    now_ += seconds;
  }

  // The window point `x` points into row `r` (0 the header), half way down it.
  kui::Point inRow(int64_t r, double x = 100) const {
    const kui::Rect rect = list_->tableView()->convertRectToView(list_->tableView()->rectOfRow(r), nullptr);
    return {rect.minX() + x, rect.midY()};
  }

  void mouse(kui::EventType type, kui::Point at, uint64_t modifiers = 0) {
    window().sendEvent(kui::Event::mouse(type, at, now_, modifiers));
  }
  void press(int64_t r, uint64_t modifiers = 0) {
    pointer_ = inRow(r);
    mouse(kui::EventType::kLeftMouseDown, pointer_, modifiers);
  }
  // Drags by `dx` points per event, one event every kEventInterval, `events` times.
  void drag(double dx, int events) {
    for (int i = 0; i < events; ++i) {
      pass(kEventInterval);
      pointer_.x += dx;
      mouse(kui::EventType::kLeftMouseDragged, pointer_);
    }
  }
  // Drags right in steps of 8 points until `view` shows more than `distance` points, then stops.
  void dragRightPast(const ItemCellView& view, double distance) {
    for (int i = 0; i < 100 && view.scrollDistance() <= distance; ++i) drag(8, 1);
  }
  void release(uint64_t modifiers = 0) { mouse(kui::EventType::kLeftMouseUp, pointer_, modifiers); }
  void click(int64_t r, uint64_t modifiers = 0) {
    press(r, modifiers);
    pass(0.05);
    release(modifiers);
  }
  // A scroll event at the window point `at`.
  void scroll(kui::Point at, double dx, double dy, kui::EventPhase phase,
              kui::EventPhase momentum = kui::EventPhase::kNone) {
    kui::Event event = kui::Event::scroll(at, dx, dy, phase, now_, momentum);
    event.hasPreciseScrollingDeltas = true;
    window().sendEvent(event);
  }

  // Where the row's content shows now (kContentRest at rest).
  static double contentX(const ItemCellView& view) { return view.contentLayer().presentation().position.x; }
  // The list's vertical scroll offset.
  double scrolledTo() const { return list_->scrollView()->contentView()->bounds().minY(); }

  // The `type` events logged so far.
  std::vector<jsonette::Json> logged(const std::string& type) {
    std::vector<jsonette::Json> found;
    for (const jsonette::Json& event : events_.events()) {
      if (event["event_type"].string_value() == type) found.push_back(event["extra_data"]);
    }
    return found;
  }

  // Shows `place` and waits for its first results.
  void showPlace(ItemContext place) {
    if (place == ItemContext::Search) {
      // The longest word of the first row's subject finds at least that conversation.
      std::string word;
      std::istringstream words(list_->itemAtRow(1)->threadSubject());
      for (std::string w; words >> w;) {
        if (w.size() > word.size()) word = w;
      }
      list_->startSearchWithSearchString(word, 0);
    } else {
      list_->refreshInboxWithType(place, std::nullopt);
    }
    ASSERT_TRUE(drain_until([&] {
      window().layoutIfNeeded();
      return list_->itemContextType() == place && list_->itemViewAtRow(1) != nullptr;
    })) << "place "
        << kestrun::toInt(place) << " shows no rows";
  }

  ScopedEventLog events_{dir_.file("ledger")};
  std::shared_ptr<MainWindowController> main_;
  std::shared_ptr<InboxViewController> list_;
  std::unique_ptr<RecordingRelay> relay_;
  double now_ = 100;
  kui::Point pointer_;
};

TEST_F(InboxTriageTest, AnUnselectedRowDraggedRightIsArchivedWhenItsSlideEnds) {
  ASSERT_EQ(Api::gestureStateForGestureType(GestureType::ShortPositive, ItemContext::Inbox),
            GestureState::Archive);
  ASSERT_EQ(selectedRows(), std::vector<uint64_t>{1}) << "first results select the first row";
  const std::string archived = id(3);
  std::shared_ptr<ItemCellView> view = list().itemViewAtRow(3);

  press(3);
  dragRightPast(*view, 70);
  EXPECT_EQ(view->maskColor(), kestrun::PellavineColor::kestrunGreenColor());
  EXPECT_EQ(list().itemViewAtRow(1)->scrollDistance(), 0) << "the selected row stays";
  release();
  EXPECT_EQ(relay_->gestures, std::vector<std::string>{archived + " 3"});
  EXPECT_EQ(selectedRows(), std::vector<uint64_t>{1}) << "the selection stays as it was";
  EXPECT_EQ(view->currentGestureState(), GestureState::Archive);

  pass(kSlide - 0.01);
  EXPECT_TRUE(logged("user_archived_item").empty()) << "no data call while the row slides";
  EXPECT_EQ(stateOf(archived), 2);
  pass(0.02);
  EXPECT_EQ(contentX(*view), kContentRest + ItemCellView::kContentWidth) << "out of the row, to the right";
  ASSERT_EQ(logged("user_archived_item").size(), 1u);
  EXPECT_TRUE(becomes(archived, 3));

  // The core's commit reaches the list: the row leaves, fading.
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(archived) < 0; }));
  ASSERT_NE(view->superview(), nullptr) << "the leaving row stays while it fades";
  EXPECT_NE(view->superview()->layer().animation("tableLeave.opacity"), nullptr);
  pass(kSpringSettles);
  EXPECT_EQ(logged("user_archived_item").size(), 1u) << "the data call ran once";
}

TEST_F(InboxTriageTest, ADragFromASelectedRowOrTheHeaderMovesTheSelection) {
  for (int64_t start : {2, 0}) {
    SCOPED_TRACE("drag from row " + std::to_string(start));
    list().selectRowIndex(1, false);
    list().selectRowIndex(2, true);
    list().selectionDidChange();
    relay_->gestures.clear();

    press(start);
    drag(8, 5);
    const double shown = row(1).scrollDistance();
    EXPECT_GT(shown, 20);
    EXPECT_EQ(row(2).scrollDistance(), shown);
    EXPECT_EQ(row(3).scrollDistance(), 0) << "an unselected row stays";
    release();
    EXPECT_EQ(relay_->gestures, std::vector<std::string>{"selection 0"});
    EXPECT_EQ(row(1).scrollDistance(), 0) << "type 0 springs back";
    pass(kSpringSettles);
    EXPECT_EQ(contentX(row(2)), kContentRest);
    EXPECT_EQ(selectedRows(), (std::vector<uint64_t>{1, 2}));
  }
}

TEST_F(InboxTriageTest, WithoutGesturesADragMovesNothingAndAPressSelects) {
  for (ItemContext place : {ItemContext::Sent, ItemContext::Search, ItemContext::Drafts}) {
    SCOPED_TRACE("place " + std::to_string(kestrun::toInt(place)));
    ASSERT_NO_FATAL_FAILURE(showPlace(place));
    const int64_t pressed = list().lastRowNumber() >= 2 ? 2 : 1;
    relay_->gestures.clear();

    press(pressed);
    drag(10, 10);
    for (int64_t r = 1; r <= pressed; ++r) EXPECT_EQ(row(r).scrollDistance(), 0) << "row " << r;
    release();
    EXPECT_TRUE(relay_->gestures.empty());
    EXPECT_EQ(selectedRows(), std::vector<uint64_t>{static_cast<uint64_t>(pressed)}) << "a click";
    EXPECT_EQ(list().getAndResetNavigatedBy(), InboxViewController::kNavigatedByClick);
  }
}

TEST_F(InboxTriageTest, APressHeldHalfASecondSpringsBackInsteadOfSelecting) {
  const struct {
    double held;
    std::vector<uint64_t> selected;
    bool gesture;
    bool nudged;  // moved a few points first, well under a swipe, so that something springs back
  } cases[] = {{0.49, {3}, false, false}, {0.5, {1}, true, false}, {0.6, {1}, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("held " + std::to_string(c.held));
    list().selectRowIndex(1, false);
    list().selectionDidChange();
    relay_->gestures.clear();
    press(3);
    if (c.nudged) {
      drag(3, 2);
      EXPECT_GT(row(3).scrollDistance(), 0);
      pass(c.held - 2 * kEventInterval);
    } else {
      pass(c.held);
    }
    release();
    EXPECT_EQ(selectedRows(), c.selected);
    EXPECT_EQ(relay_->gestures,
              c.gesture ? std::vector<std::string>{id(3) + " 0"} : std::vector<std::string>{});
    EXPECT_EQ(row(3).currentGestureState(), GestureState::None);
    pass(kSpringSettles);
    EXPECT_EQ(contentX(row(3)), kContentRest);
  }
}

TEST_F(InboxTriageTest, VerticalScrollsReportOnceASecondAndHorizontalOnesNever) {
  // Over row 2 before the list moves.
  const kui::Point at = inRow(2);
  const std::string swiped = id(2);
  // 300 events of a vertical gesture, 10 ms apart.
  std::vector<int> reportedAt;
  for (int i = 0; i < 300; ++i) {
    const kui::EventPhase phase =
        i == 0 ? kui::EventPhase::kBegan : (i == 299 ? kui::EventPhase::kEnded : kui::EventPhase::kChanged);
    const int before = relay_->scrollReports;
    scroll(at, 0, i == 0 ? -2 : -1, phase);
    if (relay_->scrollReports != before) reportedAt.push_back(i);
    pass(0.01);
  }
  EXPECT_EQ(reportedAt, (std::vector<int>{0, 100, 200}));
  EXPECT_GT(scrolledTo(), 0) << "the list scrolled";

  pass(1);
  list().scrollView()->contentView()->scrollToPoint({0, 0});
  window().layoutIfNeeded();
  relay_->scrollReports = 0;
  // A horizontal swipe too short to triage, then its momentum, which carries vertical movement.
  scroll(at, -4, 1, kui::EventPhase::kBegan);
  for (int i = 0; i < 5; ++i) {
    pass(0.01);
    scroll(at, -4, 0, kui::EventPhase::kChanged);
  }
  EXPECT_NE(row(2).scrollDistance(), 0) << "the changed events move the swiped row";
  EXPECT_EQ(row(1).scrollDistance(), 0);
  pass(0.01);
  scroll(at, 0, 0, kui::EventPhase::kEnded);
  for (kui::EventPhase momentum : {kui::EventPhase::kBegan, kui::EventPhase::kChanged,
                                   kui::EventPhase::kChanged, kui::EventPhase::kEnded}) {
    pass(0.01);
    scroll(at, 0, -30, kui::EventPhase::kNone, momentum);
  }
  EXPECT_EQ(relay_->scrollReports, 0);
  EXPECT_EQ(scrolledTo(), 0) << "momentum after a swipe is dropped";
  EXPECT_EQ(relay_->gestures, std::vector<std::string>{swiped + " 0"}) << "the swipe ended as type 0";

  // A mouse wheel's step, which has no phase, still scrolls after the swipe.
  pass(0.01);
  scroll(at, 0, -30, kui::EventPhase::kNone);
  EXPECT_EQ(relay_->scrollReports, 1);
  EXPECT_GT(scrolledTo(), 0);
}

// A user of the local sync server, who links the device to a Harnvik account.
class LinkedUser : public kestrun::HarnvikUser {
 public:
  std::string userId() const override { return "harnvik-triage"; }
  std::string token() const override { return "token-triage"; }
  std::string tokenSecret() const override { return ""; }
};

TEST_F(InboxTriageTest, ThreeRowsArchivedByKeyRunTheDataCallOnceWhenTheFirstSlideEnds) {
  const std::vector<std::string> ids{id(1), id(2), id(3)};
  list().selectRowIndex(1, false);
  list().selectRowIndex(2, true);
  list().selectRowIndex(3, true);
  list().selectionDidChange();

  EXPECT_TRUE(main_->keyDown(archivingArrowKey()));
  for (int64_t r = 1; r <= 3; ++r) EXPECT_EQ(row(r).currentGestureState(), GestureState::Archive) << r;
  pass(kSlide - 0.01);
  EXPECT_TRUE(logged("user_archived_all").empty());
  pass(0.02);
  ASSERT_EQ(logged("user_archived_all").size(), 1u);
  EXPECT_EQ(logged("user_archived_all")[0]["count"].int_value(), 3);
  for (const std::string& archived : ids) EXPECT_TRUE(becomes(archived, 3)) << archived;
  pass(kSpringSettles);
  EXPECT_EQ(logged("user_archived_all").size(), 1u);
}

TEST_F(InboxTriageTest, ATriageWithoutRowViewsRunsItsDataCallAtOnce) {
  // A selection scrolled out of sight, archived by key.
  const int64_t last = list().lastRowNumber();
  ASSERT_GT(last, 12) << "the sample inbox is longer than the window";
  list().selectRowIndex(static_cast<uint64_t>(last), false);
  list().selectionDidChange();
  window().layoutIfNeeded();
  const std::string offScreen = list().itemAtRow(last)->itemID();
  list().scrollView()->contentView()->scrollToPoint({0, 0});
  window().layoutIfNeeded();
  ASSERT_EQ(list().itemViewAtRow(last), nullptr);

  EXPECT_TRUE(main_->keyDown(archivingArrowKey()));
  EXPECT_EQ(logged("user_archived_item").size(), 1u) << "at once, without a slide";
  EXPECT_TRUE(becomes(offScreen, 3));

  // One item that is not in the list.
  int runs = 0;
  list().animateItemWithID("no-such-item", GestureState::Archive, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST_F(InboxTriageTest, APressWhileAPickerWaitsSpringsTheSwipedRowBack) {
  ASSERT_EQ(Api::gestureStateForGestureType(GestureType::ShortNegative, ItemContext::Inbox),
            GestureState::Defer);
  std::shared_ptr<ItemCellView> swiped = list().itemViewAtRow(3);
  press(3);
  drag(-8, 12);
  ASSERT_LT(swiped->scrollDistance(), -70);
  ASSERT_GT(swiped->scrollDistance(), -150);
  release();
  ASSERT_EQ(relay_->gestures, std::vector<std::string>{id(3) + " 1"});
  pass(kSlide + 0.01);
  EXPECT_EQ(contentX(*swiped), kContentRest - ItemCellView::kContentWidth) << "out to the left, waiting";

  press(4);
  EXPECT_EQ(swiped->currentGestureState(), GestureState::None);
  release();
  pass(kSpringSettles);
  EXPECT_EQ(contentX(*swiped), kContentRest);
  EXPECT_EQ(stateOf(swiped->displayedItemID()), 2) << "nothing was deferred";
}

TEST_F(InboxTriageTest, ClickModifiersEditTheSelection) {
  const struct {
    int64_t row;
    uint64_t modifiers;
    std::vector<uint64_t> selected;
  } steps[] = {{1, 0, {1}},
               {3, kui::kShiftKeyMask, {1, 2, 3}},
               {2, kui::kCommandKeyMask, {1, 3}},
               {4, kui::kCommandKeyMask, {1, 3, 4}},
               {2, 0, {2}}};
  for (const auto& step : steps) {
    SCOPED_TRACE("click row " + std::to_string(step.row) + " modifiers " + std::to_string(step.modifiers));
    click(step.row, step.modifiers);
    EXPECT_EQ(selectedRows(), step.selected);
    EXPECT_EQ(list().getAndResetNavigatedBy(), InboxViewController::kNavigatedByClick);
  }
}

TEST_F(InboxTriageTest, APressInsideABatchStartsNoGestureNorRevivesTheLastOne) {
  // A finished swipe of row 3 that moved too little to triage.
  press(3);
  drag(8, 5);
  release();
  ASSERT_EQ(relay_->gestures, std::vector<std::string>{id(3) + " 0"});
  pass(kSpringSettles);
  relay_->gestures.clear();

  list().queryWillUpdate(*list().handler());
  press(2);
  list().queryDidUpdate(*list().handler());
  drag(8, 10);
  release();
  EXPECT_TRUE(relay_->gestures.empty());
  EXPECT_EQ(row(2).scrollDistance(), 0);
  EXPECT_EQ(row(3).scrollDistance(), 0);
}

TEST_F(InboxTriageTest, ATriageWhoseRowLosesItsSlideRunsItsDataCallOnceUnlessSprungBack) {
  // A slide stopped early drops its callback. A view rebound to another item still owes the data
  // call: it runs once, when the slide would have ended. A press within the slide springs the row
  // back: the triage is abandoned and its data call never runs, as the row shows.
  enum class Start { kKey, kSwipe };
  enum class Then { kScrollOutOfSight, kClick };
  const struct {
    const char* name;
    Start start;
    Then then;
    bool archives;
  } cases[] = {{"key, then the row scrolls out of sight", Start::kKey, Then::kScrollOutOfSight, true},
               // The click selects another row, which the selection's data call must not reach.
               {"key, then a click on another row", Start::kKey, Then::kClick, false},
               {"released swipe, then a click on another row", Start::kSwipe, Then::kClick, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list().scrollView()->contentView()->scrollToPoint({0, 0});
    window().layoutIfNeeded();
    list().selectRowIndex(1, false);
    list().selectionDidChange();
    const size_t before = logged("user_archived_item").size();
    const int64_t triaged = c.start == Start::kKey ? 1 : 3;
    const std::string archived = id(triaged);
    std::shared_ptr<ItemCellView> view = list().itemViewAtRow(triaged);

    if (c.start == Start::kKey) {
      EXPECT_TRUE(main_->keyDown(archivingArrowKey()));
    } else {
      press(triaged);
      dragRightPast(*view, 70);
      release();
    }
    ASSERT_EQ(view->currentGestureState(), GestureState::Archive);
    double elapsed = 0.1;
    pass(elapsed);
    if (c.then == Then::kScrollOutOfSight) {
      const kui::Rect last = list().tableView()->rectOfRow(list().lastRowNumber());
      list().scrollView()->contentView()->scrollToPoint({0, last.maxY() - kVisible.height() / 2});
      window().layoutIfNeeded();
      ASSERT_EQ(list().itemRowViewWithID(archived, true), nullptr) << "the row has no view";
    } else {
      click(4);
      elapsed += 0.05;
      EXPECT_EQ(view->currentGestureState(), GestureState::None) << "the press springs the row back";
    }
    EXPECT_EQ(logged("user_archived_item").size(), before);
    pass(kSlide - 0.01 - elapsed);
    EXPECT_EQ(logged("user_archived_item").size(), before) << "not before the slide would have ended";
    pass(0.02);
    if (!c.archives) {
      pass(kSpringSettles);
      EXPECT_EQ(logged("user_archived_item").size(), before) << "abandoned";
      EXPECT_GE(list().rowIndexForItemWithID(archived), 0) << "the item stays in the list";
      EXPECT_EQ(view->currentGestureState(), GestureState::None);
      continue;
    }
    ASSERT_EQ(logged("user_archived_item").size(), before + 1);
    EXPECT_TRUE(becomes(archived, 3));
    ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(archived) < 0; }));
    pass(kSpringSettles);
    EXPECT_EQ(logged("user_archived_item").size(), before + 1) << "once";
  }
}

TEST_F(InboxTriageTest, APressWithinTwoSlidesSpringsBothRowsBackAndRunsNeither) {
  // The selection leaves by key, then another row leaves on its own (a suggestion accepted, a
  // button of its own) while the first still slides: the press names only the last row, yet both
  // triages are abandoned, so both rows must come back.
  list().selectRowIndex(1, false);
  list().selectionDidChange();
  const std::string first = id(1);
  const std::string second = id(3);
  std::shared_ptr<ItemCellView> firstView = list().itemViewAtRow(1);
  std::shared_ptr<ItemCellView> secondView = list().itemViewAtRow(3);
  const size_t before = logged("user_archived_item").size();

  EXPECT_TRUE(main_->keyDown(archivingArrowKey()));
  ASSERT_EQ(firstView->currentGestureState(), GestureState::Archive);
  pass(0.05);
  int secondRuns = 0;
  list().animateItemWithID(second, GestureState::Archive, [&] { ++secondRuns; });
  ASSERT_EQ(secondView->currentGestureState(), GestureState::Archive);
  pass(0.05);
  click(4);

  EXPECT_EQ(firstView->currentGestureState(), GestureState::None) << "the selection's row springs back";
  EXPECT_EQ(secondView->currentGestureState(), GestureState::None) << "the last triaged row springs back";
  pass(kSlide + kSpringSettles);
  EXPECT_EQ(logged("user_archived_item").size(), before);
  EXPECT_EQ(secondRuns, 0);
  EXPECT_EQ(contentX(*firstView), kContentRest);
  EXPECT_EQ(contentX(*secondView), kContentRest);
  EXPECT_GE(list().rowIndexForItemWithID(first), 0);
  EXPECT_GE(list().rowIndexForItemWithID(second), 0);
}

TEST_F(InboxTriageTest, ThePillsClickAndHoverReachTheRowUnderThePointer) {
  // Suggestions show to a user linked to a Harnvik account who keeps them on.
  kestrun::LibKestrun::linkHarnvikWithUser(
      LinkedUser{}, [](const std::string&) {}, [](kestrun::KSUserActionErrorType) {});
  ASSERT_TRUE(drain_until([] { return Api::userIsHarnvikLinked(); }));
  Api::setAutoSwipeEnabled(true);
  ASSERT_TRUE(Api::autoSwipeEnabled());
  ASSERT_NO_FATAL_FAILURE(waitForRows());
  // Rows 2 and 3 carry a suggested rule for their conversation, as the core stores one.
  kui::IndexSet suggested;
  for (int64_t r : {2, 3}) {
    const std::shared_ptr<KSItem> item = list().itemAtRow(r)->core();
    item->setAutoSwipeField(static_cast<libkestrun::AutoSwipeField>(30));
    item->setAutoSwipeItemState(static_cast<libkestrun::ItemState>(GestureState::Trash));
    item->setAutoSwipeState(kestrun::AutoSwipeState::Suggested);
    suggested.add(static_cast<size_t>(r));
  }
  list().tableView()->reloadDataForRowIndexes(suggested);
  window().layoutIfNeeded();
  // The pill's place is known once the row has drawn it.
  for (int64_t r : {2, 3}) {
    kui::RecordingDrawContext drawing;
    row(r).drawLayer(row(r).contentLayer(), drawing);
    ASSERT_FALSE(row(r).autoSwipePillFrame().isEmpty()) << "row " << r << " shows a pill";
  }
  auto pillCentre = [&](int64_t r) {
    const kui::Rect pill = row(r).autoSwipePillFrame();
    return row(r).convertPointToView({pill.midX(), pill.midY()}, nullptr);
  };
  const kui::Rect listRect = list().scrollView()->convertRectToView(list().scrollView()->bounds(), nullptr);

  // Hover: the pill under the pointer lights up; the row the pointer leaves, or the list, goes dark.
  const struct {
    const char* name;
    kui::Point at;
    bool row2Lit;
    bool row3Lit;
  } moves[] = {{"onto row 2's pill", pillCentre(2), true, false},
               {"onto row 3's pill", pillCentre(3), false, true},
               {"off the pill, in row 3", inRow(3, 300), false, false},
               {"back onto row 3's pill", pillCentre(3), false, true},
               {"out of the list", {listRect.maxX() + 40, pillCentre(3).y}, false, false},
               {"onto row 2's pill again", pillCentre(2), true, false}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    pass(kEventInterval);
    mouse(kui::EventType::kMouseMoved, m.at);
    EXPECT_EQ(row(2).highlightAutoSwipe(), m.row2Lit);
    EXPECT_EQ(row(3).highlightAutoSwipe(), m.row3Lit);
  }

  // A click on row 3's pill asks for the suggestion at its centre, in window coordinates, and
  // selects nothing; the popover's completion clears the highlight.
  const kui::Point centre = pillCentre(3);
  const std::string suggestedID = id(3);
  pointer_ = centre;
  mouse(kui::EventType::kLeftMouseDown, pointer_);
  pass(0.05);
  release();
  ASSERT_EQ(relay_->suggestions.size(), 1u);
  EXPECT_EQ(relay_->suggestions[0].at, centre);
  EXPECT_EQ(relay_->suggestions[0].itemID, suggestedID);
  EXPECT_EQ(selectedRows(), std::vector<uint64_t>{1});
  EXPECT_TRUE(row(3).highlightAutoSwipe());
  pass(kEventInterval);
  mouse(kui::EventType::kMouseMoved, inRow(3, 300));
  EXPECT_TRUE(row(3).highlightAutoSwipe()) << "a clicked pill stays lit";
  ASSERT_TRUE(relay_->suggestionDone);
  relay_->suggestionDone();
  EXPECT_FALSE(row(3).highlightAutoSwipe());
  EXPECT_FALSE(row(3).autoSwipePillWasClicked());
}

TEST_F(InboxTriageTest, AWheelStepDuringASwipeScrollsAndLeavesTheSwipeRunning) {
  const kui::Point at = inRow(2);
  const std::string swiped = id(2);
  std::shared_ptr<ItemCellView> view = list().itemViewAtRow(2);
  scroll(at, -4, 1, kui::EventPhase::kBegan);
  for (int i = 0; i < 3; ++i) {
    pass(0.01);
    scroll(at, -4, 0, kui::EventPhase::kChanged);
  }
  const double before = view->scrollDistance();
  ASSERT_GT(before, 0);

  pass(0.01);
  scroll(at, 0, -30, kui::EventPhase::kNone);
  EXPECT_EQ(relay_->scrollReports, 1) << "the step scrolls and is reported";
  EXPECT_GT(scrolledTo(), 0);
  EXPECT_EQ(view->scrollDistance(), before) << "the swipe is untouched";

  pass(0.01);
  scroll(at, -4, 0, kui::EventPhase::kChanged);
  EXPECT_GT(view->scrollDistance(), before) << "the swipe goes on";
  pass(0.01);
  scroll(at, 0, 0, kui::EventPhase::kEnded);
  EXPECT_EQ(relay_->gestures, std::vector<std::string>{swiped + " 0"});
  EXPECT_EQ(relay_->scrollReports, 1);
  pass(kSpringSettles);
  EXPECT_EQ(contentX(*view), kContentRest) << "sprung back";
}

TEST_F(InboxTriageTest, APressInsideABatchLetsARunningSwipeEnd) {
  const kui::Point at = inRow(2);
  const std::string swiped = id(2);
  std::shared_ptr<ItemCellView> view = list().itemViewAtRow(2);
  scroll(at, -4, 1, kui::EventPhase::kBegan);
  for (int i = 0; i < 3; ++i) {
    pass(0.01);
    scroll(at, -4, 0, kui::EventPhase::kChanged);
  }
  ASSERT_GT(view->scrollDistance(), 0);

  list().queryWillUpdate(*list().handler());
  press(4);
  list().queryDidUpdate(*list().handler());
  pass(0.01);
  scroll(at, -4, 0, kui::EventPhase::kChanged);
  pass(0.01);
  scroll(at, 0, 0, kui::EventPhase::kEnded);
  EXPECT_EQ(relay_->gestures, std::vector<std::string>{swiped + " 0"}) << "the swipe ends";
  release();
  EXPECT_EQ(relay_->gestures, std::vector<std::string>{swiped + " 0"}) << "and only once";
  pass(kSpringSettles);
  EXPECT_EQ(contentX(*view), kContentRest) << "sprung back";
  EXPECT_EQ(selectedRows(), std::vector<uint64_t>{1}) << "the press selected nothing";
}

TEST_F(InboxTriageTest, ItemRowForPointAnswersItemRowsOnly) {
  // The server counts more inbox conversations than the device holds: a load-more row follows them.
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  const jsonette::Json exact = jsonette::Json::object{{"count", 40}, {"exact", true}};
  const jsonette::Json counts =
      jsonette::Json::object{{"active", jsonette::Json::object{{"count", 1234}, {"exact", false}}},
                             {"completed", exact},
                             {"deleted", exact},
                             {"sent", exact},
                             {"lists", jsonette::Json::array{}}};
  const jsonette::Json line = jsonette::Json::object{
      {"op", "notify"},
      {"user_id", Api::userID()},
      {"method", "ACCOUNT_STATUS"},
      {"params", jsonette::Json::object{{"acct_id", list().itemAtRow(1)->accountID()}, {"counts", counts}}}};
  ASSERT_EQ(notification_test::askControl(dir_.file("control.sock"), line.dump())["ok"],
            jsonette::Json(true));
  ASSERT_TRUE(drain_until([] { return !Api::activeIsExact(); }));
  list().refreshInboxWithType(ItemContext::Inbox, std::nullopt);
  kui::TableView& table = *list().tableView();
  ASSERT_TRUE(drain_until([&] {
    return list().lastRowNumber() > 1 && table.numberOfRows() == list().lastRowNumber() + 2;
  })) << "a load-more row";

  const int64_t last = list().lastRowNumber();
  const double width = list().view()->frame().width();
  auto centre = [&](int64_t r) {
    const kui::Rect rect = table.rectOfRow(r);
    return kui::Point{rect.midX(), rect.midY()};
  };
  const kui::Rect loadMore = table.rectOfRow(last + 1);
  const struct {
    const char* name;
    kui::Point at;
    int64_t row;
  } cases[] = {{"the header", centre(0), -1},
               {"the first item", centre(1), 1},
               {"the first item's left edge", {0, centre(1).y}, 1},
               {"the first item's right edge", {width - 1, centre(1).y}, 1},
               {"left of the view", {-1, centre(1).y}, -1},
               {"right of the view", {width + 1, centre(1).y}, -1},
               {"the last item", centre(last), last},
               {"the load-more row", centre(last + 1), -1},
               {"below every row", {loadMore.midX(), loadMore.maxY() + 10}, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list().itemRowForPoint(c.at), c.row);
  }
}

}  // namespace
}  // namespace kestrun_test
