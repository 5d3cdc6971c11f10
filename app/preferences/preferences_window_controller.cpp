/*
 * Opens the preferences window, lays out its sidebar and scrolling box, and swaps the pane in the
 * box as rows are chosen. A choice arrives at changeBoxViewController(), which makes the row's
 * pane and hands it to displayBoxViewController(); that either puts it in place of the pane on
 * show or tears it down. The window pointer tells whether the views exist: launch() builds them
 * when it is null, and windowWillClose() clears them all together. The current pane and its row
 * are kept apart, and the row counts only while there is a pane.
 */
#include "app/preferences/preferences_window_controller.h"

#include <map>
#include <string>
#include <typeinfo>

#include "app/controls/ks_view.h"
#include "app/preferences/accounts_preferences.h"
#include "app/preferences/advanced_preferences.h"
#include "app/preferences/auto_swipe_preferences.h"
#include "app/preferences/lists_preferences.h"
#include "app/preferences/snoozes_preferences.h"
#include "ui/kit/app_services.h"
#include "ui/kit/clip_view.h"

namespace kestrun {
namespace {

// This static holds the class's own strong reference; both accessors read it, and tearDown()
// empties it so that a later request makes a new controller.
std::shared_ptr<PreferencesWindowController>& shared() {
  static std::shared_ptr<PreferencesWindowController> controller;
  return controller;
}

std::shared_ptr<PreferencePaneViewController> makePane(int32_t row) {
  switch (row) {
    case PreferencesWindowController::kAccountsPanel:
      return PreferencePaneViewController::make<AccountsPreferencesViewController>();
    case PreferencesWindowController::kAutoSwipeRulesPanel:
      return PreferencePaneViewController::make<AutoSwipePreferencesViewController>();
    case PreferencesWindowController::kListsPanel:
      return PreferencePaneViewController::make<ListsPreferencesViewController>();
    case PreferencesWindowController::kSnoozesPanel:
      return PreferencePaneViewController::make<SnoozesPreferencesViewController>();
    case PreferencesWindowController::kAdvancedPanel:
      return PreferencePaneViewController::make<AdvancedPreferencesViewController>();
    default:
      // An unknown row yields no pane, which displayBoxViewController() turns down.
      return nullptr;
  }
}

}  // namespace

std::shared_ptr<PreferencesWindowController>
PreferencesWindowController::sharedPreferencesWindowController() {
  if (!shared()) shared() = std::make_shared<PreferencesWindowController>();
  return shared();
}

std::shared_ptr<PreferencesWindowController>
PreferencesWindowController::createdPreferencesWindowController() {
  return shared();
}

// The window and the sidebar were given this object as a plain pointer, and either can outlive it
// if someone else holds it, so both must forget it here.
PreferencesWindowController::~PreferencesWindowController() {
  if (window()) window()->setDelegate(nullptr);
  if (sidebarController_) sidebarController_->setDelegate(nullptr);
}

void PreferencesWindowController::launch() {
  if (!window()) {
    // The order matters: setupViews() puts its views into this window, and
    // displayBoxViewController() refuses a pane while there is no window or box to show it in.
    setWindow(std::make_shared<PreferencesWindow>());
    window()->setDelegate(this);
    setupViews();
    changeBoxViewController(kAccountsPanel);
  }
  window()->center();
  // The cast relies on launch() having installed a PreferencesWindow above.
  static_cast<PreferencesWindow&>(*window()).animateIn();
}

void PreferencesWindowController::setupViews() {
  auto content = std::make_shared<KSView>();
  content->setBackgroundColor(kui::Color::white());
  window()->setContentView(content);

  sidebarController_ = std::make_shared<PreferencesSidebarViewController>();
  sidebarController_->init();
  sidebarController_->setDelegate(this);
  content->addSubview(sidebarController_->view());

  mainBox_ = std::make_shared<PreferencesMainView>();
  scrollView_ = std::make_shared<KSScrollView>();
  scrollView_->setHasVerticalScroller(true);
  // This places the box inside the scroll view's clip view, which has to happen before the clip
  // view's constraints name it.
  scrollView_->setDocumentView(mainBox_);
  content->addSubview(scrollView_);

  kui::View* sidebar = sidebarController_->view().get();
  // Only the constraints below may place these three; frames turned into constraints would
  // conflict with them.
  for (kui::View* view :
       {sidebar, static_cast<kui::View*>(mainBox_.get()), static_cast<kui::View*>(scrollView_.get())})
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  const std::map<std::string, kui::View*> views{
      {"sidebarView", sidebar}, {"mainBox", mainBox_.get()}, {"scrollView", scrollView_.get()}};
  const std::map<std::string, double> metrics{{"sidebarInset", kSidebarInset},
                                              {"sidebarToPane", kSidebarToPaneGap},
                                              {"paneTop", kPaneTop},
                                              {"sidebarWidth", PreferencesSidebarViewController::kWidth},
                                              {"scrollViewWidth", 462},
                                              {"mainBoxWidth", PreferencesMainView::kWidth}};
  // The insets, the gap and the scroll view take 16 + 32 + 462 + 2 = 512 of the window's 640
  // points, so the sidebar's width has to fit the 128 left.
  content->addVisualConstraints(
      "H:|-(sidebarInset)-[sidebarView(sidebarWidth)]-(sidebarToPane)-[scrollView(scrollViewWidth)]-(2)-|", 0,
      metrics, views);
  content->addVisualConstraints("V:|-(sidebarInset)-[sidebarView]|", 0, metrics, views);
  content->addVisualConstraints("V:|-(paneTop)-[scrollView]|", 0, metrics, views);
  // The box's edges are its clip view's: the constraints that place it live there.
  kui::ClipView& clip = *scrollView_->contentView();
  // 448 + 14 makes up the scroll view's 462, so a change to one of these widths needs a change to
  // another.
  clip.addVisualConstraints("H:|[mainBox(mainBoxWidth)]-(14)-|", 0, metrics, views);
  // The bottom is left free on purpose of scrolling: the box takes its height from
  // intrinsicContentSize() and may be taller than the clip view.
  clip.addVisualConstraints("V:|[mainBox]", 0, {}, views);
}

// The choice goes through the sidebar so that the highlight and the pane stay in step. The sidebar
// exists only between launch() and the close, so launch() comes first.
void PreferencesWindowController::switchToPanel(int32_t row) {
  if (!sidebarController_) return;
  sidebarController_->selectRow(static_cast<uint32_t>(row));
}

void PreferencesWindowController::tearDown() {
  // Dropping the shared reference below may release the last owner; this one keeps the object
  // alive until the method ends.
  std::shared_ptr<kui::WindowController> keep = shared_from_this();
  // Closing runs windowWillClose(), which clears the controller's window pointer, so a local
  // reference holds the window through both calls.
  if (std::shared_ptr<kui::Window> shown = window()) {
    shown->orderOut();
    shown->close();
  }
  shared().reset();
}

void PreferencesWindowController::changeBoxViewController(int32_t row) {
  // The cast lets one test refuse both ends: -1 becomes 4294967295, which is not below 5.
  if (static_cast<uint32_t>(row) >= kPanelCount) return;
  // The row's pane is on show: a new one would only be dropped, after it had started listening.
  if (currentViewController_ && row == currentRow_) return;
  // The row is recorded only after a successful switch, so after a refusal it still names the pane
  // on show, which is the row the highlight returns to.
  if (displayBoxViewController(makePane(row))) currentRow_ = row;
}

bool PreferencesWindowController::displayBoxViewController(
    const std::shared_ptr<PreferencePaneViewController>& pane) {
  if (!pane || !window()) return false;
  // A pane that is not shown is torn down here: init() has it listening to the core already.
  if (currentViewController_ && typeid(*currentViewController_) == typeid(*pane)) {
    pane->tearDown();
    return false;
  }
  // Read before the next call, which makes this controller the first responder.
  kui::Responder* const before = window()->firstResponder();
  // This comes before any change to the current pane: a field with an unfinished edit can refuse,
  // and then nothing has to be undone.
  if (!window()->makeFirstResponder(this)) {
    pane->tearDown();
    kui::AppServices::shared()->beep();
    // The highlight goes back to the pane that stays; that selection finds its pane on show.
    if (sidebarController_) sidebarController_->selectRow(static_cast<uint64_t>(currentRow_));
    return false;
  }
  // The old pane commits and is torn down while its view is still in the box; only then does the
  // new view replace it.
  leaveCurrentPane();
  mainBox_->setContentView(pane->view());
  // The box's height depends on the new pane's sections; without this the layout could keep the
  // former pane's height.
  mainBox_->invalidateIntrinsicContentSize();
  currentViewController_ = pane;
  // A switch by arrow key or click leaves the keys with the sidebar, so the next arrow moves on.
  kui::View* const sidebarTable = sidebarController_ ? sidebarController_->tableView().get() : nullptr;
  // The earlier responder is only compared, never called, because it may have gone with the old
  // pane.
  if (sidebarTable && before == sidebarTable) window()->makeFirstResponder(sidebarTable);
  return true;
}

void PreferencesWindowController::leaveCurrentPane() {
  if (!currentViewController_) return;
  // Changes are committed before the teardown, and the reset makes a second call do nothing.
  currentViewController_->commitChanges();
  currentViewController_->tearDown();
  currentViewController_.reset();
}

void PreferencesWindowController::windowWillClose(kui::Window& closing) {
  leaveCurrentPane();
  if (sidebarController_) sidebarController_->setDelegate(nullptr);
  sidebarController_.reset();
  mainBox_.reset();
  scrollView_.reset();
  // The delegate is cleared while the window can still be reached; once the pointer is null, the
  // destructor has no window to clear it on.
  closing.setDelegate(nullptr);
  setWindow(nullptr);
}

}  // namespace kestrun
