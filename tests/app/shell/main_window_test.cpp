// The main window: its size by the main screen, the panes and the title bar laid out, a new window
// at each launch, the one undo manager, and printing with its validation.
#include "app/bridge/triage_values.h"
#include "app/controls/discoverable_button.h"
#include "app/controls/ks_view.h"
#include "app/controls/kt_button.h"
#include "app/controls/undo_manager.h"
#include "app/controls/view_geometry.h"
#include "app/conversation/thread_banner_view.h"
#include "app/conversation/thread_toolbar_view.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_toolbar.h"
#include "app/inbox/multiselect/multiselect_summary_view.h"
#include "app/inbox/search/item_search_field.h"
#include "app/inbox/sidebar/sync_status_view.h"
#include "app/preferences/auto_swipe_preferences.h"
#include "app/preferences/preferences_window_controller.h"
#include "core/services/sync_status_manager.h"
#include "shell_fixture.h"
#include "ui/kit/application.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/menu.h"

namespace shell_test {
namespace {

using kestrun::Api;

// Each case goes through a full tearDown and launch, because the window takes its size as it is
// launched. The two screens differ only in width and sit on either side of the step: at 1344
// points the window is still 1200 wide, one point more makes it 1280.
TEST_F(MainWindowTest, EachLaunchSizesANewWindowByTheMainScreenAndCentresIt) {
  constexpr char kLink[] = "mailto:anna@example.com?subject=Kept";
  struct Case {
    double screenWidth;
    double windowWidth;
  };
  for (const Case& c : {Case{1344, 1200}, Case{1345, 1280}}) {
    SCOPED_TRACE(c.screenWidth);
    const kui::Rect screen(0, 0, c.screenWidth, 1000);
    const kui::Rect visible(0, 25, c.screenWidth, 975);
    services_->setScreens({kui::Screen{screen, visible}});
    // Held across the relaunch, so the old window can still be asked whether it is visible and
    // compared with the new one.
    const auto before = controller().mainWindow();
    // Set before tearDown, while the old window is still up, so the link has to outlast that
    // window and be opened by the next launch.
    kestrun::KSStartupOptions::setMailtoURL(kLink);
    controller().tearDown();
    EXPECT_FALSE(before->isVisible());
    controller().launch();

    const auto window = controller().mainWindow();
    ASSERT_NE(window, before);
    EXPECT_TRUE(window->isVisible());
    // 860 points of content under the 64-point title bar.
    window->layoutIfNeeded();
    EXPECT_EQ(controller().containerView()->frame().size, (kui::Size{c.windowWidth, 860}));
    EXPECT_EQ(window->frame().size, (kui::Size{c.windowWidth, 860 + 64}));
    // Centred in the visible frame, not in the whole screen: with 25 points taken off one end, the
    // middle is 25 + 975 / 2 = 512.5 and not 500.
    EXPECT_EQ(window->frame().midX(), visible.midX());
    EXPECT_EQ(window->frame().midY(), visible.midY());
    EXPECT_EQ(window->titleBarHeight(), 64);
    EXPECT_EQ(window->collectionBehavior(), 128u);
    EXPECT_EQ(window->contentView().get(), controller().containerView().get());
    // The link kept while no window was there opens one compose window, in front of the main
    // window and with the keyboard.
    EXPECT_EQ(composedURLs(), std::vector<std::string>{kLink});
    const auto compose = kestrun::ComposeWindowsController::composeWindowsController()->windows();
    ASSERT_EQ(compose.size(), 1u);
    EXPECT_TRUE(compose[0]->isKeyWindow());
    EXPECT_EQ(compose[0]->transientParent(), window);
    // Each case expects exactly one compose window, so this one must go before the next case
    // launches.
    kestrun::ComposeWindowsController::composeWindowsController()->tearDown();
  }
  // The fixture has launched once before the test body, and each of the two cases adds a tearDown
  // and a launch: 1 + 2 * 2 = 5 events. A launch that reported itself twice would show up here.
  EXPECT_EQ(mainWindowEvents(),
            (std::vector<std::string>{"launch", "tearDown", "launch", "tearDown", "launch"}));
}

// The expected numbers fit together, so a changed metric moves several of them. The sidebar ends
// at 16 + 192 = 208 and the inbox starts 16 further on, at 224; the inbox ends at 576 and the
// conversation starts at 592. The conversation runs to the window's edge, 592 + 688 = 1280, while
// the summary stops 16 short of it, at 1264.
TEST_F(MainWindowTest, PanesAndTitleBarLieWhereTheMetricsPutThem) {
  services_->setScreens({kui::Screen{{0, 0, 1600, 1000}, {0, 25, 1600, 975}}});
  controller().tearDown();
  controller().launch();
  auto window = controller().mainWindow();
  window->layoutIfNeeded();
  // The positions and widths below hold for a 1280-point window only, so another width ends the
  // test here instead of failing every row.
  ASSERT_EQ(controller().containerView()->frame().width(), 1280);

  struct Case {
    const char* what;
    // Borrowed: the table keeps no view alive, so it is good only while the launched window's
    // panes exist.
    kui::View* view;
    double x;
    double width;
  };
  const Case cases[] = {
      {"sidebar", kestrun::SidebarViewController::createdSidebarViewController()->view().get(), 16, 192},
      {"inbox", list().view().get(), 224, 352},
      {"conversation", conversation().view().get(), 592, 688},
      {"summary", controller().multiSelectView().get(), 592, 672},
      {"search field", controller().searchField().get(), 224, 336},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.view->frame().minX(), c.x) << c.what;
    EXPECT_EQ(c.view->frame().width(), c.width) << c.what;
  }
  // Picks the sidebar and the inbox by their place in the table, so rows added or moved there must
  // leave these two first. Both fill the whole 860 points of content.
  for (kui::View* pane : {cases[0].view, cases[1].view}) EXPECT_EQ(pane->frame().height(), 860);
  // With 16 above it and a height of 32, the field sits in the middle of the 64-point title bar.
  // Its right end, 224 + 336 = 560, is 16 short of the inbox's.
  EXPECT_EQ(controller().searchField()->frame(), (kui::Rect{224, 16, 336, 32}));
  EXPECT_EQ(controller().stackView()->frame().minX(), 586);
  const kui::Rect compose = controller().composeButton()->frame();
  // The button's right edge, 1264, is also where the summary ends.
  EXPECT_EQ(compose.maxX(), 1280 - 16);
  EXPECT_EQ(compose.minY(), 16);
  EXPECT_EQ(compose.height(), 32);
  // The strip above the conversation spans the summary's columns.
  EXPECT_EQ(controller().autoSwipeToolbar()->frame().minX(), 592);
  EXPECT_EQ(controller().autoSwipeToolbar()->frame().width(), 672);
  EXPECT_TRUE(controller().multiSelectView()->isHidden());
  EXPECT_EQ(controller().composeButton()->keyEquivalent(), "n");
  EXPECT_EQ(controller().composeButton()->action(), "createNewComposeWindow");
  EXPECT_EQ(controller().userActionContext(), "swipe");
}

// A controller that goes (tests drop it) leaves no window, control or pane pointing at it.
TEST_F(MainWindowTest, ADroppedControllerIsNoLongerCalled) {
  controller().tearDown();
  const auto window = controller().mainWindow();
  const auto compose = controller().composeButton();
  const auto toolbar = controller().stackView();
  const auto search = controller().searchField();
  const auto summary = controller().multiSelectView();
  const auto suggestion = controller().autoSwipeToolbar();
  // The locals above keep the parts alive past this point, which is what lets their back pointers
  // be read. From here on the test must not go through controller() again.
  kestrun::MainWindowController::reset();
  EXPECT_EQ(window->delegate(), nullptr);
  EXPECT_EQ(window->controller(), nullptr);
  EXPECT_EQ(compose->target(), nullptr);
  EXPECT_EQ(toolbar->target(), nullptr);
  EXPECT_EQ(search->searchFieldDelegate(), nullptr);
  EXPECT_EQ(summary->delegate(), nullptr);
  EXPECT_EQ(suggestion->delegate(), nullptr);
  EXPECT_EQ(kestrun::InboxViewController::inboxViewController()->delegate(), nullptr);
}

// Managers are compared by address: asking twice must give the same object, and so must the
// window's own lookup. After a relaunch there is a new window, yet the manager is the same, so
// undo history is not tied to one window's life.
TEST_F(MainWindowTest, TheWindowHasOneUndoManager) {
  auto window = controller().mainWindow();
  kestrun::KTUndoManager& first = controller().windowWillReturnUndoManager(*window);
  EXPECT_EQ(&controller().windowWillReturnUndoManager(*window), &first);
  EXPECT_EQ(window->getActiveUndoManager(), &first);
  controller().tearDown();
  controller().launch();
  EXPECT_EQ(controller().mainWindow()->getActiveUndoManager(), &first)
      << "the controller's, not the window's";
}

// Starts with nothing selected and changes one condition at a time: no row, two rows, one row,
// then one row with the window hidden. Zoom is asked alongside because it depends on the window's
// visibility but not on the selection.
TEST_F(MainWindowTest, PrintingNeedsTheVisibleWindowAndExactlyOneRow) {
  auto window = controller().mainWindow();
  const auto valid = [&](const char* action) {
    kui::UserInterfaceItem item{action, 0, std::nullopt};
    return window->validateUserInterfaceItem(item);
  };
  EXPECT_FALSE(valid("printEmail")) << "no row";
  EXPECT_TRUE(valid("zoom"));
  select({id(0), id(1)});
  EXPECT_FALSE(valid("printEmail")) << "two rows";
  // Selecting replaces the earlier selection: were the row added to it, two rows would still be
  // selected and printing would stay invalid.
  select({id(1)});
  EXPECT_TRUE(valid("printEmail"));
  window->orderOut();
  EXPECT_FALSE(valid("printEmail"));
  EXPECT_FALSE(valid("zoom"));

  // Validation only answers whether a command should be offered; performing does not ask it. The
  // action therefore still runs with the window ordered out, and prints the row that is still
  // selected, id(1).
  EXPECT_TRUE(window->tryToPerform("printEmail", nullptr));
  ASSERT_FALSE(kui::madeWebViews().empty());
  EXPECT_EQ(kui::madeWebViews().back()->loads().at(0).html, Api::printConversation(id(1))) << "the print view's";
  EXPECT_TRUE(kui::madeWebViews().back()->wouldLoadSubresource("https://img.example/a.png"))
      << "a conversation in the inbox prints with its remote content";
  EXPECT_TRUE(window->tryToPerform("zoom", nullptr));
  EXPECT_TRUE(window->isFullScreen());
}

// An action sent from a submenu of the main menu, a click of any button and the window losing key
// status hide the hotkey hints, until tearDown.
TEST_F(MainWindowTest, MenuActionsButtonClicksAndLosingKeyHideTheHotkeyHints) {
  kui::Application& application = kui::Application::shared();
  kui::KeyEquivalentHandler* previous = application.mainMenu();
  std::shared_ptr<kui::Menu> menu = kui::Menu::create();
  std::shared_ptr<kui::Menu> submenu = kui::Menu::create("Message");
  menu->addItemWithTitle("Message", "", "")->setSubmenu(submenu);
  application.setMainMenu(menu.get());
  // The fixture's launch came before this menu was installed, so the controller is launched again
  // to find the submenu and observe it.
  controller().tearDown();
  controller().launch();
  // The application holds a plain pointer to a menu that ends with this test, so the earlier one
  // is put back at once, before any check. The controller goes on observing the submenu, as the
  // posts below show.
  application.setMainMenu(previous);

  int hides = 0;
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  // The address of the counter serves as the observer's identity, and the callback writes to that
  // local. It has to be removed under the same address before the test returns.
  center.addObserver(&hides, kestrun::KTHideHotkeyNotification, nullptr,
                     [&](const kui::Notification&) { ++hides; });
  // The hints are shown again before each new cause, so each has something to hide and must raise
  // the count by exactly one.
  controller().showHotkeyOverlay();
  center.post(kui::kMenuDidSendActionNotification, menu.get());
  EXPECT_EQ(hides, 0) << "the main menu itself is not observed";
  center.post(kui::kMenuDidSendActionNotification, submenu.get());
  EXPECT_EQ(hides, 1);
  controller().showHotkeyOverlay();
  center.post(kestrun::KTButtonClickNotification, controller().composeButton().get());
  EXPECT_EQ(hides, 2);
  controller().showHotkeyOverlay();
  controller().mainWindow()->resignKeyWindow();
  EXPECT_EQ(hides, 3);
  controller().showHotkeyOverlay();
  controller().tearDown();
  EXPECT_EQ(hides, 4) << "the closed window resigned key";
  // Shown once more after tearDown: the same two posts that counted before must now leave the
  // count at 4.
  controller().showHotkeyOverlay();
  center.post(kestrun::KTButtonClickNotification, controller().composeButton().get());
  center.post(kui::kMenuDidSendActionNotification, submenu.get());
  EXPECT_EQ(hides, 4) << "no longer observed";
  center.removeObserver(&hides);
}

// What the panes, the pickers and the banner tell the controller reaches the pane it concerns.
TEST_F(MainWindowTest, DelegateCallsReachTheirPanes) {
  auto& search = *controller().searchField();
  // The end of a search and the end of search mode differ: the first only stops the spinner and
  // keeps the words, the second clears them.
  search.showSpinner();
  search.setStringValue("words");
  controller().inboxViewDidCompleteSearch();
  EXPECT_FALSE(search.showsSpinner());
  EXPECT_EQ(search.stringValue(), "words");
  controller().inboxViewDidExitSearchMode();
  EXPECT_EQ(search.stringValue(), "");

  // The strip hears the core, and the list's pull-down shows it the last message again.
  auto& sync = *controller().syncStatusView();
  libkestrun::sync_status_manager_post_generic_message("Tidying up");
  // The message passes through the core and reaches the strip later, so the main queue is run
  // until it has arrived.
  ASSERT_TRUE(drain_until([&] { return sync.genericMessage() == "Tidying up"; }));
  sync.enterState(kestrun::status_bar_state::kSteadyAfterMessage, 0, 0, std::nullopt);
  controller().startDraggingToShowState();
  EXPECT_TRUE(sync.userCurrentlyDraggingToShowConnectionState());
  EXPECT_EQ(sync.statusLabel()->string(), "Tidying up");
  controller().stopDraggingToShowState();
  EXPECT_FALSE(sync.userCurrentlyDraggingToShowConnectionState());

  // Scrolling closes the suggestion only; a new place closes any picker.
  select({id(0)});
  controller().performGestureStateOnSelection(kestrun::GestureState::Defer, nullptr);
  ASSERT_EQ(kestrun::PickerPopover::openPopovers().size(), 1u);
  // A shared copy, so the picker can still be asked whether it is open after the controller has
  // closed it.
  const std::shared_ptr<kestrun::PickerPopover> defer = kestrun::PickerPopover::openPopovers()[0];
  controller().inboxViewDidScroll();
  EXPECT_TRUE(defer->isOpen()) << "not a suggestion";
  controller().inboxViewWantsSuggestionPopoverAtPoint({40, 50}, id(0), nullptr);
  EXPECT_FALSE(defer->isOpen()) << "closed by the next picker";
  // A closed picker stays in the list until the main queue next runs. The list now holds the
  // closed one at index 0 and the open suggestion at index 1.
  ASSERT_EQ(kestrun::PickerPopover::openPopovers().size(), 2u);
  const std::shared_ptr<kestrun::PickerPopover> suggestion = kestrun::PickerPopover::openPopovers()[1];
  ASSERT_TRUE(suggestion->isOpen() && suggestion->popoverWindow());
  const kui::Popover& atPoint = *suggestion->popoverWindow();
  EXPECT_EQ(atPoint.anchor().origin, (kui::Point{40, 50}));
  EXPECT_EQ(atPoint.requestedSide(), kui::PopoverSide::kBelowExtendingRight);
  EXPECT_EQ(atPoint.distance(), 12);
  EXPECT_TRUE(atPoint.showsArrow());
  controller().inboxViewDidScroll();
  EXPECT_FALSE(suggestion->isOpen());
  controller().performGestureStateOnSelection(kestrun::GestureState::Defer, nullptr);
  controller().sidebarDidChangeContext(kestrun::ItemContext::List, "list_Home");
  // The newest picker is the last; those closed earlier still stand before it, as the queue has
  // not run since.
  EXPECT_FALSE(kestrun::PickerPopover::openPopovers().back()->isOpen());
  runMainQueue();
  EXPECT_TRUE(kestrun::PickerPopover::openPopovers().empty()) << "released a turn later";
  EXPECT_EQ(list().itemContextType(), kestrun::ItemContext::List);
  EXPECT_EQ(list().displayedFolderID(), "list_Home");
  EXPECT_EQ(controller().itemStateForCurrentInboxContextType(),
            Api::itemStateForGestureContext(kestrun::ItemContext::List));
  controller().inboxViewWantsSuggestionPopoverAtPoint({40, 50}, "no-such-item", nullptr);
  EXPECT_TRUE(kestrun::PickerPopover::openPopovers().empty()) << "no suggestion for an item gone meanwhile";

  // A cancelled picker puts the rows back.
  list().refreshInboxWithType(kestrun::ItemContext::Inbox, std::nullopt);
  // The list was left on another folder above. In the inbox id(1) belongs at row 1, so an index
  // above 0 tells that the inbox's rows are back.
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(1)) > 0; }));
  select({id(1)});
  controller().performGestureStateOnSelection(kestrun::GestureState::Defer, nullptr);
  // Each entry is the gesture state's number, a space and the item's id. The row is moved as soon
  // as the picker opens, before a time is chosen, which is why a cancel has something to undo.
  ASSERT_EQ(triagedRows(), std::vector<std::string>{"1 " + id(1)});
  controller().popoverDidCancel();
  EXPECT_TRUE(triagedRows().empty());
  runMainQueue();

  // An accepted suggestion animates the row to its rule's destination. The rule, suggested for the
  // conversation by another device of the user, archives mail from its sender.
  std::unique_ptr<sync_server_test::SyncClient> device = otherDevice();
  const jsonette::Json rule = jsonette::Json::object{
      {"_id", "rule-suggested"},
      {"user_id", "1001"},
      {"state", static_cast<int>(kestrun::AutoSwipeState::Suggested)},
      {"pattern", jsonette::Json::object{{"key", 31}, {"value", "ola@nowhere.example"}, {"aux", ""}}},
      {"action", jsonette::Json::object{{"state", 3}}}};
  const jsonette::Json reply = device->request(
      "ITEM_UPDATE", jsonette::Json::object{{"doc", jsonette::Json::object{{"_id", id(1)},
                                                                           {"acct_id", items_[1].accountID()},
                                                                           {"auto_swipe", rule}}}});
  ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
  // The rule has come from the server into this core once the stored item reports the state its
  // action names: 3, read back as Archive.
  ASSERT_TRUE(drain_until([&] {
    std::optional<kestrun::Item> item = Api::itemWithID(id(1));
    return item && item->autoSwipeItemState() == kestrun::ItemState::Archive;
  }));
  // Accepted as from the row's pill, which the row shows once the list has had the live update: a
  // later one would redraw the sliding row and present the selection again.
  ASSERT_TRUE(drain_until([&] { return rowShowsSuggestion(id(1)); }))
      << "the inbox's row 1 shows no suggestion";
  // Item states and gesture states are separate numberings, so the rule's state is converted
  // before it is compared with the row's entry.
  const auto destination = static_cast<int32_t>(Api::gestureStateForItemState(kestrun::ItemState::Archive));
  ASSERT_NE(destination, 0);
  controller().popoverDidHandleAutoSwipeSuggetion(true, id(1));
  EXPECT_EQ(triagedRows(), std::vector<std::string>{std::to_string(destination) + " " + id(1)});

  // The conversation's banners reach the controller through the process-wide banner delegate.
  ASSERT_EQ(kestrun::ThreadBannerView::sharedDelegate().get(),
            static_cast<kestrun::ThreadBannerViewDelegate*>(&controller()));
  kestrun::ThreadBannerView::sharedDelegate()->bannerClickedForAutoSwipeWithID("rule");
  {
    // Only an already made preferences controller is asked for, so the banner click itself must
    // have created it. The block drops the test's hold on it before the commands below.
    auto preferences = kestrun::PreferencesWindowController::createdPreferencesWindowController();
    ASSERT_TRUE(preferences && preferences->window());
    EXPECT_TRUE(preferences->window()->isVisible());
    EXPECT_EQ(preferences->sidebarController()->currSelected(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<kestrun::AutoSwipePreferencesViewController>(
        preferences->currentViewController()));
  }

  // The commands of the window and the menu.
  controller().showItem(items_[2]);
  // The conversation follows the shown item after a short delay, so the loop's clock is moved on
  // before looking.
  loop_->advance(std::chrono::milliseconds(80));
  EXPECT_EQ(conversation().displayedItemID(), id(2));
  controller().selectAll(nullptr);
  EXPECT_EQ(list().numberOfRowsSelected(), items_.size());
  controller().focusSearch(nullptr);
  EXPECT_TRUE(kestrun::KestrunView::hasFirstResponder(*controller().searchField()));
  controller().composeButton()->performClick();
  controller().sendFeedback(nullptr);
  // The addresses come in the order the windows were asked for, the plain new message first.
  EXPECT_EQ(composedURLs(), (std::vector<std::string>{
                                "mailto:", std::string("mailto:") + kestrun::MainWindowController::kFeedbackAddress}))
      << "a new message, and one to the feedback address";
}

}  // namespace
}  // namespace shell_test
