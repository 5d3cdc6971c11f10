// The preferences window: launching and re-launching, switching panes by request, click, arrow
// keys and refusal (the refused pane torn down), committing and tearing down the pane left or
// closed, the sidebar's separators and highlight, the height of the box that holds a pane, and
// the wheel over the sidebar and over a pane's sections.
#include "app/preferences/preferences_window_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/preferences/accounts_preferences.h"
#include "app/preferences/advanced_preferences.h"
#include "app/preferences/auto_swipe_preferences.h"
#include "app/preferences/lists_preferences.h"
#include "app/preferences/snoozes_preferences.h"
#include "preferences_ui_fixture.h"
#include "seeded_accounts_fixture.h"
#include "ui/kit/clip_view.h"

namespace kestrun_test {
namespace {

using kestrun::PreferencesSidebarCellView;
using kestrun::PreferencesWindowController;

kui::Point mid(const kui::Rect& rect) { return {rect.midX(), rect.midY()}; }

// A view with a fixed intrinsic height: one section of a pane.
class Section : public kui::View {
 public:
  explicit Section(double height) : height_(height) {}
  // The width is the 448 of a pane; only the height matters to the box that adds up the sections.
  kui::Size intrinsicContentSize() const override { return {448, height_}; }

 private:
  double height_;
};

// A field whose edit will not end.
class StubbornField : public kui::View {
 public:
  // Without this the window would not make the view its first responder, and the refusal below
  // would never be asked for.
  bool acceptsFirstResponder() const override { return true; }
  // Refusing here makes the window keep this view as first responder, which is how a field with an
  // invalid entry behaves.
  bool resignFirstResponder() override { return false; }
};

// Over a core without a server: the Snoozes and Advanced panes read their preferences from it.
class PreferencesWindowTest : public SeededAccountsTest {
 protected:
  PreferencesWindowTest() { installCoreWithAccounts({}); }
  // The controller is shared by the whole process, so one left behind would carry its window into
  // the next test. The lookup used here does not create a controller, so a test that already tore
  // its own down is left alone.
  ~PreferencesWindowTest() override {
    if (auto shared = PreferencesWindowController::createdPreferencesWindowController()) shared->tearDown();
  }

  // Asks for the shared controller anew each time. After a tearDown this makes a fresh one, so a
  // test that wants to look at the old controller has to keep its own pointer.
  std::shared_ptr<PreferencesWindowController> controller() {
    return PreferencesWindowController::sharedPreferencesWindowController();
  }
  // False also when no pane is on show, since casting a null pointer gives null.
  template <class Pane>
  bool showing() {
    return std::dynamic_pointer_cast<Pane>(controller()->currentViewController()) != nullptr;
  }
  size_t beeps() const {
    const std::vector<std::string>& journal = services_->journal();
    return static_cast<size_t>(std::count(journal.begin(), journal.end(), "beep"));
  }
  // Needs a launched window: before the launch and after closing there is no sidebar controller to
  // ask.
  int64_t highlighted() { return controller()->sidebarController()->currSelected(); }
  // Null when the view at that row is of another class. Needs a launched window, as highlighted
  // does.
  std::shared_ptr<PreferencesSidebarCellView> row(int64_t row) {
    return std::dynamic_pointer_cast<PreferencesSidebarCellView>(
        controller()->sidebarController()->tableView()->viewAtRow(row, true));
  }
  // Puts a recording pane on show in place of the one there.
  std::shared_ptr<RecordingPane> showRecordingPane() {
    // Goes straight to the box without naming a sidebar row. It cannot be used twice in a row on
    // one window: a pane of the class already on show is refused, and the expectation below would
    // fail.
    auto pane = kestrun::PreferencePaneViewController::make<RecordingPane>();
    EXPECT_TRUE(controller()->displayBoxViewController(pane));
    return pane;
  }
};

TEST_F(PreferencesWindowTest, FirstLaunchShowsAccountsAndASecondOnlyRecentres) {
  controller()->launch();
  const std::shared_ptr<kui::Window> window = controller()->window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible() && window->isKeyWindow());
  EXPECT_EQ(window->title(), "Preferences");
  EXPECT_EQ(window->contentView()->frame().size, (kui::Size{640, 720}));
  EXPECT_FALSE(static_cast<kestrun::PreferencesWindow&>(*window).zoomButton());
  EXPECT_FALSE(window->isReleasedWhenClosed());
  EXPECT_TRUE(showing<kestrun::AccountsPreferencesViewController>());
  EXPECT_EQ(highlighted(), 0);
  EXPECT_TRUE(row(0)->isSelected());

  const kui::Rect centred = window->frame();
  const auto pane = controller()->currentViewController();
  const auto sidebar = controller()->sidebarController();
  // Moves the window off its place, so that the equal frame after the second launch proves it was
  // centred again and not merely left alone. The window, pane and sidebar must be the same
  // objects, or a second launch would lose an edit in progress.
  window->setFrameOrigin({10, 40});
  controller()->launch();
  EXPECT_EQ(controller()->window(), window);
  EXPECT_EQ(window->frame(), centred);
  EXPECT_EQ(controller()->currentViewController(), pane);
  EXPECT_EQ(controller()->sidebarController(), sidebar);

  // The views stand where the layout puts them: sidebar at 16, the scroll view 32 after it.
  window->layoutIfNeeded();
  // The sidebar ends at 16 + 128 = 144, and 32 more gives the scroll view's 176. Both reach down
  // to 720, the height of the content: 16 + 704 and 8 + 712.
  EXPECT_EQ(sidebar->view()->frame(), kui::Rect(16, 16, 128, 704));
  EXPECT_EQ(controller()->scrollView()->frame(), kui::Rect(176, 8, 462, 712));
}

TEST_F(PreferencesWindowTest, ShowsAPanelAndTearDownDropsTheSharedController) {
  auto preferences = controller();
  preferences->launch();
  preferences->switchToPanel(PreferencesWindowController::kAutoSwipeRulesPanel);
  EXPECT_TRUE(showing<kestrun::AutoSwipePreferencesViewController>());
  preferences->tearDown();
  EXPECT_FALSE(PreferencesWindowController::createdPreferencesWindowController());
  // The old controller is still held here, so its address cannot be reused and the inequality
  // really means a new object.
  EXPECT_NE(controller(), preferences);
}

TEST_F(PreferencesWindowTest, SwitchToPanelSelectsTheClampedUnsignedRow) {
  // Asked before the launch, the switch must neither build a window nor be remembered for later.
  controller()->switchToPanel(3);  // no window yet: nothing
  EXPECT_FALSE(controller()->window());
  EXPECT_FALSE(controller()->currentViewController());

  controller()->launch();
  const auto accounts = controller()->currentViewController();
  controller()->switchToPanel(0);  // the selected row: nothing
  EXPECT_EQ(controller()->currentViewController(), accounts);

  // The number is taken as unsigned and then limited to the last row, 4. So 9 gives 4, and -1,
  // which becomes 4294967295, gives 4 and not 0. The order matters: the rows run 3, 4, 0, 4, 1
  // from a start at 0, so each request leaves the row before it and none passes just because the
  // row was selected already.
  const struct {
    int32_t asked;
    int64_t row;
  } cases[] = {{3, 3}, {9, 4}, {0, 0}, {-1, 4}, {1, 1}};
  for (const auto& c : cases) {
    controller()->switchToPanel(c.asked);
    EXPECT_EQ(highlighted(), c.row) << c.asked;
    // The highlight and the table's own selection are kept apart, so both are compared.
    EXPECT_EQ(controller()->sidebarController()->tableView()->selectedRow(), c.row) << c.asked;
  }
  // The last case left row 1 selected.
  EXPECT_TRUE(showing<kestrun::AutoSwipePreferencesViewController>());
  controller()->switchToPanel(4);
  EXPECT_TRUE(showing<kestrun::AdvancedPreferencesViewController>());
}

TEST_F(PreferencesWindowTest, TheLeftPaneCommitsThenTearsDownOnce) {
  controller()->launch();
  auto left = showRecordingPane();
  // A second pane of the class on show is refused, and stops listening at once.
  auto twin = kestrun::PreferencePaneViewController::make<RecordingPane>();
  // The refusal rests on the class, not the object. The twin hears tearDown but no commitChanges,
  // as it never held an edit, and the pane on show hears nothing at all.
  EXPECT_FALSE(controller()->displayBoxViewController(twin));
  EXPECT_EQ(twin->heard(), std::vector<std::string>{"tearDown"});
  EXPECT_TRUE(left->heard().empty());
  // Row 1, because launching selected row 0 and a request for the selected row does nothing.
  controller()->switchToPanel(1);
  // The whole list is compared, so a second call or the reverse order fails. Committing must come
  // first, while the pane is still set up to store its edits.
  EXPECT_EQ(left->heard(), (std::vector<std::string>{"commitChanges", "tearDown"}));
  EXPECT_TRUE(showing<kestrun::AutoSwipePreferencesViewController>());
  EXPECT_EQ(controller()->mainBox()->contentView(), controller()->currentViewController()->view());
  EXPECT_FALSE(left->view()->superview());
}

TEST_F(PreferencesWindowTest, ClosingCommitsThePaneOnShowOnce) {
  // The order of the two passes counts. The close button leaves the shared controller in place, so
  // the second pass launches that same controller again; tearDown then drops it, which is why the
  // checks go through the pointer kept in shown.
  for (bool byTearDown : {false, true}) {
    SCOPED_TRACE(byTearDown ? "tearDown" : "close button");
    auto shown = controller();
    shown->launch();
    auto pane = showRecordingPane();
    if (byTearDown) {
      shown->tearDown();
      EXPECT_FALSE(PreferencesWindowController::createdPreferencesWindowController());
    } else {
      shown->window()->performClose();
      EXPECT_EQ(PreferencesWindowController::createdPreferencesWindowController(), shown);
    }
    // Readable after the close because the test holds the pane too.
    EXPECT_EQ(pane->heard(), (std::vector<std::string>{"commitChanges", "tearDown"}));
    EXPECT_FALSE(shown->window());
    EXPECT_FALSE(shown->currentViewController());
    EXPECT_FALSE(shown->sidebarController());
    // The controller outlives its window, so a late request must find nothing to do and not reach
    // for the sidebar that is gone.
    shown->switchToPanel(2);  // closed: nothing
    EXPECT_FALSE(shown->currentViewController());
  }
  // A new launch builds the window again on Accounts.
  controller()->launch();
  EXPECT_TRUE(showing<kestrun::AccountsPreferencesViewController>());
}

TEST_F(PreferencesWindowTest, SidebarSeparatorsFollowTheSelection) {
  controller()->launch();
  controller()->switchToPanel(2);
  // A row draws its line unless it is selected, stands right above the selected row, or is the
  // last. With row 2 selected that leaves rows 0 and 3; row 1 would otherwise draw a line against
  // the plate's top edge.
  const struct {
    int64_t row;
    bool line;
  } withRow2[] = {{0, true}, {1, false}, {3, true}, {4, false}};
  for (const auto& r : withRow2)
    EXPECT_EQ(row(r.row)->shouldDrawBottomSeparator(), r.line) << "row " << r.row;
  // The selected row is the rounded plate, no separators; another row its line and no plate.
  const std::vector<std::string> plate = drawnBy(*row(2));
  // The second shape lies half a point inside the first on each side, which makes 128 by 32 into
  // 127 by 31.
  ASSERT_EQ(plate.size(), 2u);
  EXPECT_NE(plate[0].find("roundedRect((0, 0, 128, 32) radii 4 4 4 4)"), std::string::npos) << plate[0];
  EXPECT_NE(plate[1].find("roundedRect((0.5, 0.5, 127, 31) radii 4 4 4 4)"), std::string::npos) << plate[1];
  const std::vector<std::string> line = drawnBy(*row(0));
  ASSERT_EQ(line.size(), 1u);
  EXPECT_NE(line[0].find("(0, 31, 128, 1)"), std::string::npos) << line[0];
  EXPECT_EQ(row(2)->field()->textColor(), kestrun::PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(row(0)->field()->textColor(), kestrun::PellavineColor::kestrunDarkGrayColor());

  // Moving the selection has to update the neighbours as well: row 1 gets its line back, and row
  // 2, no longer selected, still has none because it now stands above the selected row.
  controller()->switchToPanel(3);
  EXPECT_TRUE(row(1)->shouldDrawBottomSeparator());
  EXPECT_FALSE(row(2)->shouldDrawBottomSeparator());
  EXPECT_FALSE(row(2)->isSelected());
  EXPECT_TRUE(row(3)->isSelected());
}

TEST_F(PreferencesWindowTest, TheBoxIsAsHighAsThePaneSectionsWithTheirGaps) {
  controller()->launch();
  auto pane = showRecordingPane();
  // An empty pane has height 0, so the gaps come only with sections.
  EXPECT_EQ(controller()->mainBox()->intrinsicContentSize(), (kui::Size{448, 0}));
  for (double height : {100.0, 50.0, 30.0}) pane->view()->addSubview(std::make_shared<Section>(height));
  // The sections add up to 100 + 50 + 30 = 180, and the gaps make up the other 72. The height is
  // worked out when asked for, so it is right before the invalidation below.
  EXPECT_EQ(controller()->mainBox()->intrinsicContentSize(), (kui::Size{448, 252}));
  // The sections were added to the pane, not to the box, so the box has to be told its size is out
  // of date before the layout takes it up.
  controller()->mainBox()->invalidateIntrinsicContentSize();
  controller()->window()->layoutIfNeeded();
  EXPECT_EQ(controller()->mainBox()->frame(), kui::Rect(0, 0, 448, 252));
  EXPECT_EQ(pane->view()->frame(), kui::Rect(0, 0, 448, 252));
}

TEST_F(PreferencesWindowTest, AFieldThatKeepsEditingKeepsThePaneAndItsHighlight) {
  controller()->launch();
  const auto pane = controller()->currentViewController();  // Accounts
  auto field = std::make_shared<StubbornField>();
  pane->view()->addSubview(field);
  // Must succeed, or the switch below would meet no resistance and the test would prove nothing.
  ASSERT_TRUE(controller()->window()->makeFirstResponder(field.get()));

  // A click on "Snoozes" in the sidebar.
  const auto table = controller()->sidebarController()->tableView();
  // The rows need their final places before a click can be aimed at one.
  controller()->window()->layoutIfNeeded();
  clickAt(*controller()->window(), inWindow(*table, mid(table->rectOfRow(3))));
  EXPECT_EQ(beeps(), 1u);
  EXPECT_EQ(controller()->currentViewController(), pane);
  EXPECT_EQ(field->superview(), pane->view().get());
  EXPECT_EQ(controller()->window()->firstResponder(), field.get());
  // The click may already have moved the table's selection by the time the pane is refused. The
  // highlight, the table's selected row and each row view's own flag are separate states, and all
  // three have to show row 0 again.
  EXPECT_EQ(highlighted(), 0);
  EXPECT_EQ(table->selectedRow(), 0);
  EXPECT_TRUE(row(0)->isSelected());
  EXPECT_FALSE(row(3)->isSelected());

  // The refused pane was listening already: it is torn down, not just dropped.
  auto refused = kestrun::PreferencePaneViewController::make<RecordingPane>();
  // Accounts is on show, so the class is not what refuses this pane: the field is, and that is why
  // a second beep follows.
  EXPECT_FALSE(controller()->displayBoxViewController(refused));
  EXPECT_EQ(refused->heard(), std::vector<std::string>{"tearDown"});
  EXPECT_EQ(beeps(), 2u);
  EXPECT_EQ(controller()->currentViewController(), pane);
}

TEST_F(PreferencesWindowTest, ArrowsSwitchPanesAndTheWheelOverTheSidebarDoesNothing) {
  controller()->launch();
  kui::Window& window = *controller()->window();
  window.layoutIfNeeded();
  const auto table = controller()->sidebarController()->tableView();
  // Row 0 is selected already, so this click switches nothing; it gives the keys to the sidebar
  // before the first arrow.
  clickAt(window, inWindow(*table, mid(table->rectOfRow(0))));
  // Each switch, by key or by click, leaves the keys with the sidebar for the next arrow.
  const int64_t kDown = -1, kUp = -2;
  const struct {
    int64_t act;  // a key, or the row clicked
    int64_t row;
    bool (PreferencesWindowTest::*shows)();
  } steps[] = {
      {kDown, 1, &PreferencesWindowTest::showing<kestrun::AutoSwipePreferencesViewController>},
      {kDown, 2, &PreferencesWindowTest::showing<kestrun::ListsPreferencesViewController>},
      {kDown, 3, &PreferencesWindowTest::showing<kestrun::SnoozesPreferencesViewController>},
      {4, 4, &PreferencesWindowTest::showing<kestrun::AdvancedPreferencesViewController>},
      {3, 3, &PreferencesWindowTest::showing<kestrun::SnoozesPreferencesViewController>},
      {kUp, 2, &PreferencesWindowTest::showing<kestrun::ListsPreferencesViewController>},
      {kUp, 1, &PreferencesWindowTest::showing<kestrun::AutoSwipePreferencesViewController>},
  };
  // The steps build on each other from row 0. After the clicks on 4 and 3, the up arrow must lead
  // to 2, which shows that a click also moves the place the arrows count from.
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    if (step.act >= 0)
      clickAt(window, inWindow(*table, mid(table->rectOfRow(step.act))));
    else
      window.sendEvent(kui::Event::arrowKey(
          kui::EventType::kKeyDown, step.act == kDown ? kui::kDownArrowCharacter : kui::kUpArrowCharacter));
    EXPECT_EQ(highlighted(), step.row) << "step " << i;
    EXPECT_TRUE((this->*step.shows)()) << "step " << i;
  }

  // A pane taller than the window: the wheel over it scrolls, over the sidebar it does not.
  auto pane = showRecordingPane();
  pane->view()->addSubview(std::make_shared<Section>(2000));
  // Without this the box would keep its earlier height, and there would be nothing to scroll.
  controller()->mainBox()->invalidateIntrinsicContentSize();
  window.layoutIfNeeded();
  const kui::Point overSidebar = inWindow(*table, mid(table->rectOfRow(2)));
  // The sidebar comes first, while the pane is still at the top, so that a position of 0 means
  // this event moved nothing.
  window.sendEvent(kui::Event::scroll(overSidebar, 0, -40, kui::EventPhase::kChanged));
  EXPECT_EQ(controller()->scrollView()->documentVisibleRect().minY(), 0);
  const kui::Point overPane = inWindow(*controller()->scrollView(), {200, 200});
  window.sendEvent(kui::Event::scroll(overPane, 0, -40, kui::EventPhase::kChanged));
  EXPECT_GT(controller()->scrollView()->documentVisibleRect().minY(), 0);
}

TEST_F(PreferencesWindowTest, TheWheelOverEachAdvancedSectionScrollsTheWindow) {
  controller()->launch();
  controller()->switchToPanel(4);
  auto advanced = std::dynamic_pointer_cast<kestrun::AdvancedPreferencesViewController>(
      controller()->currentViewController());
  ASSERT_TRUE(advanced);
  kui::Window& window = *controller()->window();
  window.layoutIfNeeded();
  const struct {
    const char* name;
    std::shared_ptr<kestrun::PreferencesSectionView> section;
  } sections[] = {{"default mail application", advanced->defaultMailApplicationView()},
                  {"notifications", advanced->notificationsView()},
                  {"app badge count", advanced->appBadgeCountView()},
                  {"general", advanced->generalView()}};
  kui::ClipView& windowClip = *controller()->scrollView()->contentView();
  for (const auto& s : sections) {
    SCOPED_TRACE(s.name);
    // Each section starts from the top again; otherwise the scrolling done over the one before
    // would satisfy the check for this one.
    windowClip.scrollToPoint({0, 0});
    window.layoutIfNeeded();
    const auto& table = s.section->tableView();
    // Aimed at the first row of the section's own table, which sits in a clip view of its own.
    // That inner view must pass the wheel on to the window's scroll view, or scrolling would stick
    // wherever the pointer rests on a section.
    window.sendEvent(
        kui::Event::scroll(inWindow(*table, mid(table->rectOfRow(0))), 0, -40, kui::EventPhase::kChanged));
    EXPECT_GT(controller()->scrollView()->documentVisibleRect().minY(), 0);
    ASSERT_TRUE(table->superview());
    EXPECT_EQ(table->superview()->bounds().minY(), 0);  // the section's own clip stays
  }
}

}  // namespace
}  // namespace kestrun_test
