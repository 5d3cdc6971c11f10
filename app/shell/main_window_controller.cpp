/*
 * Assembles the main window and coordinates the panes inside it. One shared controller is made on
 * demand; launch builds the window around the shared sidebar, list and conversation controllers
 * and makes this object their delegate or target. From then on events flow in as delegate calls
 * and named actions: a sidebar change refreshes the list, a list selection decides which of
 * conversation, summary and suggestion strip is shown, and toolbar clicks become gestures or
 * pickers. Because the panes outlive the controller, the destructor and a second launch first undo
 * the links that still point here.
 */
#include "app/shell/main_window_controller.h"

#include <algorithm>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/compose/compose_windows_controller.h"
#include "app/compose/shown_inbox_account.h"
#include "app/controls/discoverable_button.h"
#include "app/controls/ks_view.h"
#include "app/controls/kt_button.h"
#include "app/controls/menu_actions.h"
#include "app/controls/named_images.h"
#include "app/controls/screens.h"
#include "app/controls/undo_manager.h"
#include "app/controls/view_geometry.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/thread_toolbar_view.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_popover.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_toolbar.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/multiselect/multiselect_summary_view.h"
#include "app/inbox/pickers/auto_swipe_picker_popover.h"
#include "app/inbox/pickers/defer_picker_popover.h"
#include "app/inbox/pickers/list_picker_popover.h"
#include "app/inbox/search/item_search_field.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/inbox/sidebar/sync_status_view.h"
#include "app/inbox/zero_inbox_view.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/shell/inbox_event_notifier.h"
#include "app/shell/ks_startup_options.h"
#include "app/shell/main_window.h"
#include "app/shell/user_notification_manager.h"
#include "ui/kit/app_services.h"
#include "ui/kit/application.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/menu.h"
#include "ui/kit/notification_center.h"

namespace kestrun {
namespace {

// setupWindowAndViews picks between the two widths by the width of the first screen.
constexpr double kNarrowWindowWidth = 1200;
constexpr double kWideWindowWidth = 1280;
constexpr double kWindowHeight = 860;
// What the conversation's toolbar sends its target, the controller, when one of its buttons is clicked.
constexpr char kThreadToolBarPressed[] = "threadToolBarPressed";

// This static holds the shared controller's owning reference; reset gives it up.
std::shared_ptr<MainWindowController>& shared_controller() {
  static std::shared_ptr<MainWindowController> controller;
  return controller;
}

// The views of a visual format, by name.
KestrunView::Views named(std::initializer_list<std::pair<const char*, kui::View*>> views) {
  KestrunView::Views map;
  for (const auto& [name, view] : views) {
    // Off, so that the view's frame does not turn into constraints that compete with those of the
    // formats.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    map[name] = view;
  }
  return map;
}

}  // namespace

std::shared_ptr<MainWindowController> MainWindowController::mainWindowController() {
  // Making the controller builds no window; that waits for launch. The opener is told once, at
  // creation, so that other code can open compose windows through the same object.
  if (!shared_controller()) {
    shared_controller() = std::make_shared<MainWindowController>();
    ComposeWindowOpener::setCurrent(shared_controller());
  }
  return shared_controller();
}

std::shared_ptr<MainWindowController> MainWindowController::createdMainWindowController() {
  return shared_controller();
}

void MainWindowController::reset() {
  ComposeWindowOpener::setCurrent({});
  // A dropped controller's list, still held by its window, no longer picks a new message's sender.
  ShownInboxAccount::setCurrent({});
  // Dropped last: if nothing else holds the controller its destructor runs here, after the outside
  // references to it and its list have been cleared.
  shared_controller().reset();
}

// Only the actions are set up here. Building the window needs self(), and shared_from_this does
// not work until a shared pointer owns the object.
MainWindowController::MainWindowController() { registerActions(); }

MainWindowController::~MainWindowController() {
  // The shared panes and the pickers outlive a controller that tests drop: none may call it.
  kui::MainQueue::cancelAll(this);
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  // The comparison matters because the pane is shared: a newer controller may have made itself the
  // delegate already, and that link has to stay.
  if (inboxViewController_ && inboxViewController_->delegate() == this)
    inboxViewController_->setDelegate(nullptr);
  if (sidebarViewController_ && sidebarViewController_->delegate() == this) {
    sidebarViewController_->setDelegate(nullptr);
  }
  PickerPopover::forgetDelegate(this);
  detachFromWindowAndViews();
}

// Used by the destructor and by a repeated launch. Each link is cut only if it still points to
// this controller, and each member may be null because a controller that was never launched has
// none of them.
void MainWindowController::detachFromWindowAndViews() {
  if (mainWindow_) {
    if (mainWindow_->delegate() == this) mainWindow_->setDelegate(nullptr);
    mainWindow_->setController(nullptr);
  }
  if (composeButton_ && composeButton_->target() == this) composeButton_->setTarget(nullptr);
  if (stackView_ && stackView_->target() == this) stackView_->setTarget(nullptr);
  if (searchField_ && searchField_->searchFieldDelegate() == this)
    searchField_->setSearchFieldDelegate(nullptr);
  if (multiSelectView_ && multiSelectView_->delegate() == this) multiSelectView_->setDelegate(nullptr);
  if (autoSwipeToolbar_ && autoSwipeToolbar_->delegate() == this) autoSwipeToolbar_->setDelegate(nullptr);
}

// Valid only while a shared pointer owns the controller, so neither the constructor nor the
// destructor may call it; shared_from_this would throw there.
std::shared_ptr<MainWindowController> MainWindowController::self() {
  return std::static_pointer_cast<MainWindowController>(shared_from_this());
}

std::shared_ptr<InboxViewController> MainWindowController::inbox() const {
  // Before the window is built the member is empty, and the shared list stands in for it.
  return inboxViewController_ ? inboxViewController_ : InboxViewController::inboxViewController();
}

void MainWindowController::registerActions() {
  // Wraps a method that takes the sender and returns nothing. createNewComposeWindow returns the
  // window it made, so its type does not fit and it is registered by hand below.
  const auto action = [this](const char* name, void (MainWindowController::*method)(kui::Responder*)) {
    handleAction(name, [this, method](kui::Responder* sender) { (this->*method)(sender); });
  };
  handleAction(actions::kCreateNewComposeWindow,
               [this](kui::Responder* sender) { createNewComposeWindow(sender); });
  action(actions::kSendFeedback, &MainWindowController::sendFeedback);
  action(actions::kFocusSearch, &MainWindowController::focusSearch);
  action(actions::kShowPreferencesWindow, &MainWindowController::showPreferencesWindow);
  action("selectAll", &MainWindowController::selectAll);
  action("showAnimationPanel", &MainWindowController::showAnimationPanel);
  // The title bar's toolbar is given this same name as its action, which is how its clicks arrive.
  action(kThreadToolBarPressed, &MainWindowController::threadToolBarPressed);
  action(actions::kActivateCurrentItem, &MainWindowController::activateCurrentItem);
  action(actions::kCompleteCurrentItem, &MainWindowController::completeCurrentItem);
  action(actions::kDeleteCurrentItem, &MainWindowController::deleteCurrentItem);
  action(actions::kDeferCurrentItem, &MainWindowController::deferCurrentItem);
  action(actions::kAddCurrentItemToList, &MainWindowController::addCurrentItemToList);
  action(actions::kToggleSpamifyCurrentItem, &MainWindowController::toggleSpamifyCurrentItem);
  action(actions::kToggleReadCurrentItem, &MainWindowController::toggleReadCurrentItem);
  action(actions::kToggleStarCurrentItem, &MainWindowController::toggleStarCurrentItem);
}

// --- Building the window. ---

void MainWindowController::setupWindowAndViews() {
  containerView_ = std::make_shared<KSView>();
  containerView_->setBackgroundColor(kui::Color::white());
  zeroInboxView_ = std::make_shared<ZeroInboxView>();
  // The sidebar, list and conversation controllers are shared instances, so a second launch puts
  // the same panes into a new container. The views made with make_shared here are new each time.
  sidebarViewController_ = SidebarViewController::sidebarViewController();
  sidebarViewController_->setDelegate(this);
  inboxViewController_ = InboxViewController::inboxViewController();
  inboxViewController_->setDelegate(this);
  inboxViewController_->setZeroInboxView(zeroInboxView_);
  // A new message goes from the account whose inbox this list shows.
  ShownInboxAccount::setCurrent(inboxViewController_);
  // Neither function captures the controller; both ask the notification manager at the moment they
  // are called, so the list may keep them longer than this object lives.
  inboxViewController_->setLaunchNotification(
      {[] { return UserNotificationManager::instance()->launchItemID(); },
       [] { UserNotificationManager::instance()->consumeLaunchNotification(); }});
  emailThreadViewController_ = EmailThreadViewController::instance();
  // The conversation's banners open the rules they show through this controller.
  ThreadBannerView::setSharedDelegate(self());
  syncStatusView_ = std::make_shared<SyncStatusView>();
  syncStatusView_->registerForSyncNotifications();
  multiSelectView_ = std::make_shared<MultiselectSummaryView>();
  multiSelectView_->setDelegate(this);
  // Hidden until several rows are selected; inboxViewDidSelectMultiple shows it.
  multiSelectView_->setHidden(true);
  autoSwipeToolbar_ = std::make_shared<AutoSwipeSuggestionToolbar>();
  autoSwipeToolbar_->setDelegate(this);
  sidebarViewController_->setSyncStatusView(syncStatusView_);

  const std::shared_ptr<kui::View> sidebarView = sidebarViewController_->view();
  const std::shared_ptr<kui::View> inboxView = inboxViewController_->view();
  const std::shared_ptr<kui::View> emailView = emailThreadViewController_->view();
  KestrunView::addSubviews(*containerView_, {sidebarView, inboxView, emailView, multiSelectView_,
                                             zeroInboxView_, autoSwipeToolbar_});

  const std::vector<kui::Screen> screens = kui::AppServices::shared()->screens();
  // Without a screen the rectangle is empty, its width is 0 and the narrow window is chosen.
  const kui::Rect mainScreen = screens.empty() ? kui::Rect() : screens.front().frame;
  // The comparison is strict: a screen exactly kWideScreenWidth wide still gets the 1200-point
  // window, and one point more gives 1280.
  const double width = mainScreen.width() > kWideScreenWidth ? kWideWindowWidth : kNarrowWindowWidth;
  mainWindow_ =
      std::make_shared<MainWindow>(kui::Rect(0, 0, width, kWindowHeight),
                                   kui::kWindowStyleTitled | kui::kWindowStyleClosable |
                                       kui::kWindowStyleMiniaturizable | kui::kWindowStyleResizable);
  // The origin moves to the first screen's corner before centering, so that the window is on that
  // screen when center runs.
  mainWindow_->setFrameOrigin(mainScreen.origin);
  mainWindow_->center();
  // The window keeps only a weak reference, so the two do not keep each other alive.
  mainWindow_->setController(self());
  mainWindow_->setDelegate(this);
  mainWindow_->setShowsApplicationBadge(true);
  setWindow(mainWindow_);
  mainWindow_->setContentView(containerView_);

  kui::View& titleBar = *mainWindow_->titleBarView();
  composeButton_ = std::make_shared<KTDiscoverableButton>();
  if (ImageRef image = PellavineImage::imageNamed("compose")) composeButton_->setImage(*image);
  if (ImageRef image = PellavineImage::imageNamed("compose_active"))
    composeButton_->setAlternateImage(*image);
  // The same key as the File menu's New Message, and the same action, so either route opens the
  // same kind of window.
  composeButton_->setKeyEquivalent("n");
  composeButton_->setKeyEquivalentModifierMask(kui::kCommandKeyMask);
  composeButton_->setDiscoverable(true);
  composeButton_->setTarget(this);
  composeButton_->setAction(actions::kCreateNewComposeWindow);
  titleBar.addSubview(composeButton_);
  searchField_ = std::make_shared<ItemSearchField>();
  searchField_->setSearchFieldDelegate(this);
  titleBar.addSubview(searchField_);
  stackView_ = KTActionBarView::create<ThreadToolbarView>();
  // The target and action have to be set for clicks to reach threadToolBarPressed;
  // detachFromWindowAndViews clears the target again.
  stackView_->setTarget(this);
  stackView_->setAction(kThreadToolBarPressed);
  titleBar.addSubview(stackView_);

  // The names on the left are what the format strings below refer to, so renaming one means
  // changing the formats too.
  const KestrunView::Metrics metrics = {{"itemWidth", kItemWidth},
                                        {"sidebarWidth", kSidebarWidth},
                                        {"searchFieldLeftMargin", kSearchFieldLeftMargin},
                                        {"searchFieldWidth", kSearchFieldWidth},
                                        {"toolbarGap", kToolbarGap},
                                        {"paneMargin", kPaneMargin}};
  const KestrunView::Views bar = named({{"_composeButton", composeButton_.get()},
                                        {"_searchField", searchField_.get()},
                                        {"_stackView", stackView_.get()}});
  // The search field has a fixed width and margin, the toolbar follows it, and the flexible gap of
  // at least 0 takes up the rest. That keeps the compose button 16 points from the right edge at
  // any window width.
  KestrunView::addVisualConstraintMetricsViews(titleBar,
                                               "H:|-(searchFieldLeftMargin)-[_searchField(searchFieldWidth)]-"
                                               "(toolbarGap)-[_stackView]-(>=0)-[_composeButton]-(16)-|",
                                               metrics, bar);
  // The margins fit the 64-point title bar: 16 above, 16 below and 32 left for the control, which
  // is also the height written out for the search field. Changing the bar's height means changing
  // these formats.
  KestrunView::addVisualConstraintViews(titleBar, "V:|-(16)-[_composeButton]-(16)-|", bar);
  KestrunView::addVisualConstraintViews(titleBar, "V:|-(16)-[_searchField(32)]-(16)-|", bar);
  KestrunView::addVisualConstraintViews(titleBar, "V:|-(16)-[_stackView]-(16)-|", bar);

  kui::View& container = *containerView_;
  // The keys are the names used in the formats below. The bare pointers only serve while the
  // constraints are made; the container and the members hold the views.
  const KestrunView::Views panes = named({{"sidebarView", sidebarView.get()},
                                          {"inboxView", inboxView.get()},
                                          {"emailView", emailView.get()},
                                          {"zeroInboxView", zeroInboxView_.get()},
                                          {"multiSelectView", multiSelectView_.get()},
                                          {"autoSwipeToolbar", autoSwipeToolbar_.get()}});
  // The sidebar and the list have fixed widths, so a resize goes to the conversation alone. The
  // narrowest layout is three pane margins, both fixed widths and 500 points for the conversation.
  KestrunView::addVisualConstraintMetricsViews(
      container,
      "H:|-(paneMargin)-[sidebarView(sidebarWidth)]-(paneMargin)-[inboxView(itemWidth)]-(paneMargin)-"
      "[emailView(>=500)]-(0)-|",
      metrics, panes);
  // The summary takes the conversation's place beside the list, but stops one pane margin short of
  // the right edge where the conversation runs up to it.
  KestrunView::addVisualConstraintMetricsViews(
      container, "H:[inboxView]-(paneMargin)-[multiSelectView]-(paneMargin)-|", metrics, panes);
  // The suggestion strip appears in no horizontal format; its width here and its left edge below
  // come from the summary view, which keeps its place in the layout while hidden.
  KestrunView::matchAttribute(container, kui::LayoutAttribute::kWidth, multiSelectView_.get(),
                              autoSwipeToolbar_.get());
  KestrunView::matchAttribute(container, kui::LayoutAttribute::kLeft, multiSelectView_.get(),
                              autoSwipeToolbar_.get());
  // The strip and the conversation share one column with no gap: whatever height the strip takes
  // comes off the conversation below it. The other three panes fill the full height.
  for (const char* format : {"V:|[sidebarView]|", "V:|[inboxView]|", "V:|[autoSwipeToolbar][emailView]|",
                             "V:|[multiSelectView]|"}) {
    KestrunView::addVisualConstraintViews(container, format, panes);
  }
  // The empty-inbox view is centred across the whole container, not over the list; only its
  // vertical centre follows the list.
  KestrunView::matchAttribute(container, kui::LayoutAttribute::kCenterX, zeroInboxView_.get(), &container);
  KestrunView::matchAttribute(container, kui::LayoutAttribute::kCenterY, zeroInboxView_.get(),
                              inboxView.get());
  // With no second view the relation is against a plain number, so this is a floor for the
  // container's height.
  container.addConstraint(kui::Constraint::make(
      &container, kui::LayoutAttribute::kHeight, kui::LayoutRelation::kGreaterThanOrEqual, nullptr,
      kui::LayoutAttribute::kNotAnAttribute, 1, kMinimumContainerHeight));

  resetUserActionContextToDefault();
}

// --- Life. ---

void MainWindowController::launch() {
  isLaunched_ = true;
  if (mainWindow_) {
    // Its panes move to the new window: the old one would stay behind empty, its controls still
    // aimed at this controller.
    detachFromWindowAndViews();
    // A window that is neither shown nor miniaturized has nothing on screen to close.
    if (mainWindow_->isVisible() || mainWindow_->isMiniaturized()) mainWindow_->close();
  }
  setupWindowAndViews();
  inboxEventNotifier_ = InboxEventNotifier::create();
  // The window is shown before a waiting mailto link is opened, so the compose window comes up
  // after the main window it is placed over.
  show();
  // Taking the link empties its slot, so a second launch does not open the same message again.
  if (std::optional<std::string> url = KSStartupOptions::consumeMailtoURL())
    createNewComposeWindowFromURL(*url);

  // What hides the hotkey hints: an action sent from the main menu, a click of any button.
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  // Launch can run more than once; without this the handlers of the earlier launch would stay
  // registered beside the new ones.
  center.removeObserver(this);
  // The cast yields null when no main menu is installed, and then only button clicks hide the
  // hints. The menu has to be in place before launch for its commands to count.
  if (auto* menu = dynamic_cast<kui::Menu*>(kui::Application::shared().mainMenu())) {
    for (const std::shared_ptr<kui::MenuItem>& item : menu->items()) {
      // The notification is observed per submenu, so a bar item that has none offers nothing to
      // observe.
      if (!item->submenu()) continue;
      center.addObserver(this, kui::kMenuDidSendActionNotification, item->submenu().get(),
                         [this](const kui::Notification&) { hideHotkeyOverlay(); });
    }
  }
  // The null object means the notification is taken from every sender, not from one particular
  // button.
  center.addObserver(this, KTButtonClickNotification, nullptr,
                     [this](const kui::Notification&) { hideHotkeyOverlay(); });
}

void MainWindowController::show() {
  if (mainWindow_) mainWindow_->makeKeyAndOrderFront();
}

void MainWindowController::tearDown() {
  // Each part is checked because tearDown may come before launch, when none has been made.
  if (inboxViewController_) inboxViewController_->tearDown();
  if (syncStatusView_) syncStatusView_->tearDown();
  if (inboxEventNotifier_) inboxEventNotifier_->tearDown();
  if (emailThreadViewController_) emailThreadViewController_->tearDown();
  // This asks for an existing instance, as does the compose controller's line below, so that
  // shutting down does not create a controller just to tear it down.
  if (auto preferences = PreferencesWindowController::createdPreferencesWindowController())
    preferences->tearDown();
  if (auto compose = ComposeWindowsController::createdComposeWindowsController()) compose->tearDown();
  if (mainWindow_) mainWindow_->close();
  // The observers go last, after the window has closed, and the launch handlers do not run any
  // more.
  kui::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Operations. ---

void MainWindowController::showItem(const Item& item) {
  std::shared_ptr<InboxViewController> list = inbox();
  list->selectRowWithItemID(item.itemID(), false);
  // The row was selected by code, so the list is told to treat it as a selection change; that is
  // what brings the item into the conversation pane.
  list->selectionDidChange();
}

ItemState MainWindowController::itemStateForCurrentInboxContextType() const {
  return Api::itemStateForGestureContext(inbox()->itemContextType());
}

std::shared_ptr<ComposeWindowsController> MainWindowController::composeWindows() const {
  std::shared_ptr<ComposeWindowsController> controller = ComposeWindowsController::composeWindowsController();
  // Set on every call rather than once, because a repeated launch replaces the main window and the
  // compose controller would otherwise keep the old one.
  controller->setCoveredWindow(mainWindow_);
  return controller;
}

std::shared_ptr<ComposeWindow> MainWindowController::createNewComposeWindow(kui::Responder* /*sender*/) {
  // A blank message: no options, no source email, no addressee and no subject, with the dismiss
  // button shown.
  return createNewComposeWindowWithOptions(0, nullptr, std::nullopt, std::nullopt, true);
}

std::shared_ptr<ComposeWindow> MainWindowController::createNewComposeWindowWithOptions(
    int32_t options, const Email* fromEmail, const std::optional<std::string>& toEmailAddress,
    std::optional<std::string> initialSubject, bool showDismissButton) {
  return composeWindows()->createNewComposeWindowWithOptions(
      options, fromEmail, toEmailAddress, std::move(initialSubject), showDismissButton);
}

bool MainWindowController::createNewComposeWindowFromURL(const std::string& url) {
  composeWindows()->addComposeWindow(
      ComposeWindow::makeWithEmailTemplate(EmailTemplate::fromURLString(url)));
  return true;
}

// The compose window is made here and then handed over, like the one for a mailto link, with only
// the address filled in. sendFeedback uses this with the feedback address.
void MainWindowController::createNewComposeWindowFromEmailAddress(const std::string& address) {
  composeWindows()->addComposeWindow(
      ComposeWindow::makeWithOptions(0, nullptr, address, std::nullopt, true));
}

void MainWindowController::sendFeedback(kui::Responder* /*sender*/) {
  createNewComposeWindowFromEmailAddress(kFeedbackAddress);
}

void MainWindowController::focusSearch(kui::Responder* /*sender*/) {
  // This goes through the window's override of makeFirstResponder, so willMakeFirstResponder runs
  // for it as for any other focus change.
  if (mainWindow_ && searchField_) mainWindow_->makeFirstResponder(searchField_.get());
}

void MainWindowController::showPreferencesWindow(kui::Responder* /*sender*/) {
  PreferencesWindowController::sharedPreferencesWindowController()->launch();
}

void MainWindowController::selectAll(kui::Responder* sender) { inbox()->selectAll(sender); }

void MainWindowController::showAnimationPanel(kui::Responder* /*sender*/) {}

KTUndoManager& MainWindowController::windowWillReturnUndoManager(kui::Window& /*window*/) {
  // Made at first use and then kept, so every request gets the same manager. The reference is good
  // for as long as this controller lives.
  if (!undoManager_) undoManager_ = std::make_unique<KTUndoManager>();
  return *undoManager_;
}

void MainWindowController::windowDidResignKey(kui::Window& /*window*/) { hideHotkeyOverlay(); }

// --- Sidebar, search field and inbox list. ---

void MainWindowController::sidebarDidChangeContext(ItemContext contextType,
                                                   const std::optional<std::string>& param) {
  // An open picker belongs to the selection of the list that is about to be replaced, so it closes
  // before the refresh.
  PickerPopover::dismissAllPopovers();
  inbox()->refreshInboxWithType(contextType, param);
}

void MainWindowController::searchStringDidChange() {}

// The number of rows is taken now, but the handler runs after kSelectionHandlerDelay. The count
// therefore describes the moment of the change, while the selected item is read only when
// inboxViewDidSelectOne runs.
void MainWindowController::inboxViewDidChangeSelection() {
  const size_t count = inbox()->numberOfRowsSelected();
  // A waiting handler must not keep a dropped controller alive, hence the weak reference. The
  // `this` passed as the last argument names the owner of the task, which the destructor uses to
  // cancel it.
  std::weak_ptr<MainWindowController> weak = self();
  kui::MainQueue::performAfter(
      kui::seconds(kSelectionHandlerDelay),
      [weak, count] {
        std::shared_ptr<MainWindowController> controller = weak.lock();
        if (!controller) return;
        if (count == 1) {
          controller->inboxViewDidSelectOne();
        } else if (count == 0) {
          controller->inboxViewDidSelectNone();
        } else {
          controller->inboxViewDidSelectMultiple(count);
        }
      },
      this);
}

void MainWindowController::inboxViewDidCompleteSearch() {
  if (searchField_) searchField_->hideSpinner();
}

void MainWindowController::inboxViewDidExitSearchMode() {
  if (searchField_) searchField_->cancelSearch();
}

void MainWindowController::inboxViewWantsSuggestionPopoverAtPoint(kui::Point point, const std::string& itemID,
                                                                  std::function<void()> onComplete) {
  // An item removed meanwhile has no suggestion left to offer.
  if (std::optional<Item> item = Api::itemWithID(itemID))
    presentAutoSwipeSuggestionPopoverWithItem(*item, point, std::move(onComplete));
}

void MainWindowController::inboxViewDidScroll() {
  // Only the suggestion popover closes, as it is anchored to a point in the list that scrolling
  // moves away from its row. Other pickers stay open.
  PickerPopover::dismissAllPopoversOfClass<AutoSwipeSuggestionPopover>();
}

void MainWindowController::startDraggingToShowState() {
  if (syncStatusView_) syncStatusView_->userDraggedToShowState(std::nullopt);
}

void MainWindowController::stopDraggingToShowState() {
  if (syncStatusView_) syncStatusView_->userDoneDraggingToShowState();
}

// --- Selection. ---

void MainWindowController::inboxViewDidSelectNone() {
  if (autoSwipeToolbar_) autoSwipeToolbar_->animateOut();
  // Displaying no item clears the conversation pane; the toolbar is cleared the same way below.
  EmailThreadViewController::instance()->displayItem(std::nullopt, 0);
  if (multiSelectView_) multiSelectView_->setHidden(true);
  if (stackView_) stackView_->updateItem(std::nullopt);
}

// The summary replaces the conversation, so the strip, the conversation and the toolbar are
// emptied first.
void MainWindowController::inboxViewDidSelectMultiple(size_t count) {
  if (autoSwipeToolbar_) autoSwipeToolbar_->animateOut();
  EmailThreadViewController::instance()->displayItem(std::nullopt, 0);
  if (stackView_) stackView_->updateItem(std::nullopt);
  if (multiSelectView_) {
    // The count and context are filled in before the view is shown, so it does not appear with the
    // numbers of an earlier selection.
    multiSelectView_->setSelectionCount(count, inbox()->itemContextType());
    multiSelectView_->setHidden(false);
  }
}

// Outside search the selected item is presented directly, even when there is none. A search result
// is different: it may exist only on the server, so the stored copy is looked up and presented if
// it has emails, and is fetched otherwise.
void MainWindowController::inboxViewDidSelectOne() {
  // While this flag is set, single selections are passed over and the panes keep what they show.
  if (inFastNavigation_) return;
  std::shared_ptr<InboxViewController> list = inbox();
  std::optional<Item> item = list->selectedItem();
  if (list->itemContextType() == ItemContext::Search && item) {
    // A search list can report the same selection again; stopping here avoids redrawing the open
    // conversation or fetching it twice.
    if (EmailThreadViewController::instance()->displayedItemID() == item->itemID()) return;
    std::optional<Item> stored = Api::itemWithID(item->itemID());
    // Being stored is not enough: an item without emails would give an empty conversation, so it
    // is fetched as well.
    if (stored && !stored->emails().empty()) {
      presentSelectedItem(stored);
    } else {
      // The result is the server's alone: fetch it; the list shows it once it is stored.
      Api::performSearchFetchForAccountID(
          item->accountID(), item->searchID(), item->itemID(), item->syncData(),
          [](const std::string&) { kui::MainQueue::post([] {}); },
          [](const std::optional<jsonette::Json>&) { kui::MainQueue::post([] {}); });
    }
    return;
  }
  presentSelectedItem(item);
}

// Brings every pane in line with one item, or with none: an empty optional slides the strip out
// and clears the conversation and the toolbar.
void MainWindowController::presentSelectedItem(const std::optional<Item>& item) {
  if (autoSwipeToolbar_) {
    // The strip needs all three: an item, the feature turned on and a suggestion still open for
    // that item. If one fails the strip leaves, which also removes the one for the previous item.
    if (item && Api::autoSwipeEnabled() && item->autoSwipeState() == AutoSwipeState::Suggested) {
      // Filled before it slides in, so that it does not enter with the previous item's text.
      autoSwipeToolbar_->fillWithItem(*item);
      autoSwipeToolbar_->animateIn();
    } else {
      autoSwipeToolbar_->animateOut();
    }
  }
  // Opening an item counts as having seen it, so its notifications go away.
  if (item) UserNotificationManager::instance()->clearNotificationsWithItemID(item->itemID());
  // Reading the navigation value also resets it, so it must be read once for each presentation; a
  // second read would lose how the user got here.
  EmailThreadViewController::instance()->displayItem(item, inbox()->getAndResetNavigatedBy());
  if (stackView_) stackView_->updateItem(item);
  if (multiSelectView_) multiSelectView_->setHidden(true);
}

// --- Toolbars, suggestion strip and banner. ---

void MainWindowController::threadToolBarPressed(kui::Responder* sender) {
  // The clicked button and gesture are known only to the toolbar, so any other sender is ignored.
  auto* toolbar = dynamic_cast<KTActionBarView*>(sender);
  if (toolbar == nullptr) return;
  const GestureState gesture = toolbar->gestureClicked();
  // A long or right click offers a rule, a plain click acts at once. Holding Archive gives the
  // destination Archive and opens the rule picker for the selected item beside that button; a
  // plain click on it goes to performGestureStateOnSelection.
  if (toolbar->didLongClick() || toolbar->didRightClick()) {
    ItemState destination = ItemState::None;
    switch (gesture) {
      case GestureState::Defer:
        destination = ItemState::Later;
        break;
      case GestureState::Archive:
        destination = ItemState::Archive;
        break;
      case GestureState::Trash:
        destination = ItemState::Trash;
        break;
      case GestureState::List:
        destination = ItemState::List;
        break;
      default:
        // The remaining gestures have no destination a rule could use, so nothing is logged or
        // shown for them.
        return;
    }
    PVEventLogger::manuallyTriggeredAutoSwipePopupWithState(toInt(destination), "tap_and_hold");
    // A rule needs its item; a click on the toolbar without one has nothing to offer.
    if (std::optional<Item> item = inbox()->selectedItem()) {
      presentPopoverNearButton(std::make_shared<AutoSwipePickerPopover>(*item, destination),
                               toolbar->buttonClicked(), nullptr);
    }
    return;
  }
  performGestureStateOnSelection(gesture, toolbar->buttonClicked());
}

void MainWindowController::multiselectSummaryDidSelect(KTActionBarView* toolbar) {
  // The summary's buttons take the same path as a plain click in the title bar, without the rule
  // picker of a long click.
  if (toolbar != nullptr) performGestureStateOnSelection(toolbar->gestureClicked(), toolbar->buttonClicked());
}

void MainWindowController::autoSwipeSuggestionDidAccept() {
  // The strip does not say which item it shows; the current selection is taken instead, and
  // without one nothing happens.
  if (std::optional<Item> item = inbox()->selectedItem()) animateAndAcceptAutoSuggestionForItem(*item);
}

void MainWindowController::autoSwipeSuggestionDidIgnore() {
  if (std::optional<Item> item = inbox()->selectedItem())
    Api::ignoreAutoSwipeForItemWithID(item->itemID(), nullptr);
}

void MainWindowController::bannerClickedForAutoSwipeWithID(const std::string& /*autoSwipeID*/) {
  // The window is launched before the panel is chosen. The banner's rule ID is not used: the panel
  // opens as a whole.
  showPreferencesWindow(nullptr);
  PreferencesWindowController::sharedPreferencesWindowController()->switchToPanel(
      PreferencesWindowController::kAutoSwipeRulesPanel);
}

void MainWindowController::animateAndAcceptAutoSuggestionForItem(const Item& item) {
  // Only the ID is carried into the callback, as the reference to the item may not be valid by the
  // time the animation ends.
  const std::string itemID = item.itemID();
  std::weak_ptr<MainWindowController> weak = self();
  // The row is animated with the gesture that matches the suggested state, and the suggestion is
  // accepted in the completion. If the controller is gone by then, nothing is accepted.
  inbox()->animateItemWithID(
      itemID, Api::gestureStateForItemState(item.autoSwipeItemState()), [weak, itemID] {
        if (std::shared_ptr<MainWindowController> controller = weak.lock()) {
          Api::acceptAutoSwipeForItemWithID(itemID, controller->searchResultRefresh(itemID));
        }
      });
}

// --- Picker popovers. ---

void MainWindowController::presentPopoverAtPoint(const std::shared_ptr<PickerPopover>& popover,
                                                 kui::Point point, std::function<void()> onComplete) {
  // Set before presenting, so that a cancel or an answer from the popover finds this controller.
  popover->setDelegate(this);
  popover->presentAtPoint(point, mainWindow_, kui::PopoverSide::kBelowExtendingRight, 12, true, true, false,
                          std::move(onComplete));
}

// With a button the popover points at the button's centre. Without one it opens at the mouse,
// first kept inside the screen and then inside the window.
void MainWindowController::presentPopoverNearButton(const std::shared_ptr<PickerPopover>& popover,
                                                    kui::View* button, std::function<void()> onComplete) {
  popover->setDelegate(this);
  if (button != nullptr) {
    const kui::Rect bounds = button->bounds();
    // A null view asks for window coordinates, which is what the popover expects along with
    // mainWindow_.
    const kui::Point centre = button->convertPointToView({bounds.midX(), bounds.midY()}, nullptr);
    popover->presentAtPoint(centre, mainWindow_, kui::PopoverSide::kMostRoom, 15, true, true, false,
                            std::move(onComplete));
    return;
  }
  // The mouse position is in screen coordinates, so it is clamped against the screen before it is
  // converted to the window's.
  kui::Point point = kui::AppServices::shared()->mouseLocation();
  if (std::optional<kui::Screen> screen = KestrunScreen::currentScreenWithMouse()) {
    point = clampedPopoverPoint(popover->pickerView()->frame().size, point, screen->visibleFrame);
  }
  if (mainWindow_) {
    point = mainWindow_->convertPointFromScreen(point);
    const kui::Size window = mainWindow_->frame().size;
    // The mouse may be outside the window, giving negative or too large coordinates. In a window
    // 1200 wide, x = -40 becomes 0 and x = 1300 becomes 1200.
    point = {std::clamp(point.x, 0.0, window.width), std::clamp(point.y, 0.0, window.height)};
  }
  popover->presentAtPoint(point, mainWindow_, kui::PopoverSide::kBelow, 15, true, false, true,
                          std::move(onComplete));
}

// Keeps a picker centred on the point within the visible frame, half its size from each edge. For
// a 200 by 100 picker, a frame of 1440 by 900 at the origin and the mouse at (1430, 20), x is cut
// to 1340 and y raised to 50. The lower bound is applied last, so it wins when the picker is
// larger than the frame; std::clamp would not allow crossed bounds.
kui::Point MainWindowController::clampedPopoverPoint(kui::Size pickerSize, kui::Point mouse,
                                                     const kui::Rect& visibleFrame) {
  const double halfWidth = pickerSize.width / 2;
  const double halfHeight = pickerSize.height / 2;
  return {std::max(std::min(visibleFrame.minX() + visibleFrame.width() - halfWidth, mouse.x),
                   visibleFrame.minX() + halfWidth),
          std::max(std::min(visibleFrame.minY() + visibleFrame.height() - halfHeight, mouse.y),
                   visibleFrame.minY() + halfHeight)};
}

void MainWindowController::presentDeferPopoverNearButton(kui::View* button,
                                                         std::function<void()> onComplete) {
  presentPopoverNearButton(std::make_shared<DeferPickerPopover>(), button, std::move(onComplete));
}

void MainWindowController::presentListPopoverNearButton(kui::View* button, std::function<void()> onComplete) {
  presentPopoverNearButton(std::make_shared<ListPickerPopover>(), button, std::move(onComplete));
}

void MainWindowController::presentAutoSwipeSuggestionPopoverWithItem(const Item& item, kui::Point point,
                                                                     std::function<void()> onComplete) {
  auto popover = std::make_shared<AutoSwipeSuggestionPopover>();
  // Filled before it is presented, so that the popover has its contents when it appears.
  popover->fillWithItem(item);
  presentPopoverAtPoint(popover, point, std::move(onComplete));
}

// Ignoring needs only the ID. Accepting animates the row with the suggested state, so the item is
// fetched again, and one that has disappeared meanwhile is left alone.
void MainWindowController::popoverDidHandleAutoSwipeSuggetion(bool accepted, const std::string& itemID) {
  if (!accepted) {
    Api::ignoreAutoSwipeForItemWithID(itemID, nullptr);
  } else if (std::optional<Item> item = Api::itemWithID(itemID)) {
    animateAndAcceptAutoSuggestionForItem(*item);
  }
}

void MainWindowController::popoverDidCancel() {
  // A gesture may already have moved the row and lit its button before the picker opened;
  // cancelling puts the row, the toolbar and the summary's buttons back.
  inbox()->reverseAnimation();
  if (stackView_) stackView_->cancelHighlight();
  if (multiSelectView_) multiSelectView_->resetButtonState();
}

void MainWindowController::popoverDidComplete() {}

}  // namespace kestrun
