// The main window's one controller: it builds the window of three panes (sidebar, inbox list,
// conversation) with the search field, the conversation toolbar and the compose button in the title
// bar, is the delegate of those panes and of the pickers, opens compose windows, and turns every
// gesture, toolbar click, menu command and hotkey into the bridge's item operations and one
// analytics event each (main_window_gestures.cpp). Keys, the hotkey hint timer and menu validation
// are in main_window_keys.cpp.
//
// Life: made on first mainWindowController() and kept for the process. launch() builds a new
// window and new views each time it runs, replacing the previous ones; a previous window still on
// screen (launched again without tearDown, as a reauthorization does) is closed first, so that no
// empty main window stays behind. tearDown() tears the panes down and closes the window but keeps
// the objects until the next launch; isLaunched() stays true once launch ran.
//
// Actions: the item actions and the menu commands are registered as responder actions under their
// own names ("completeCurrentItem", "createNewComposeWindow", ...), so a menu item, a key command
// or a control's target reaches them by name with itself as the sender.
//
// Ownership: the controller owns its window and the views it made; the shared pane controllers
// are the panes' own. The panes, pickers and toolbars hold the controller as a plain delegate or
// target pointer; the controller lives for the process. It takes itself out of a window and its
// views when a new launch replaces them, and when tests drop it (reset()) its destructor takes it
// out of the shared panes, the open pickers, its window and views, and the main queue.
//
// Threads: main thread only; the delayed selection handler, the popover callbacks and the data
// calls of the inbox animations run on the main queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/conversions.h"
#include "app/conversation/compose_window_opener.h"
#include "app/conversation/thread_banner_view.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_view.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/search/item_search_field.h"
#include "app/inbox/multiselect/multiselect_summary_view.h"
#include "app/inbox/pickers/picker_popover.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "ui/kit/clock.h"
#include "ui/kit/event.h"
#include "ui/kit/geometry.h"
#include "ui/kit/responder.h"
#include "ui/kit/timer.h"
#include "ui/kit/window.h"

namespace kui {
class MenuItem;
class View;
}  // namespace kui

namespace kestrun {

class AutoSwipeSuggestionToolbar;
class ComposeWindow;
class ComposeWindowsController;
class EmailThreadViewController;
class InboxEventNotifier;
class KSView;
class KTActionBarView;
class KTDiscoverableButton;
class KTUndoManager;
class MainWindow;
class SyncStatusView;
class ThreadToolbarView;
class ZeroInboxView;

class MainWindowController : public kui::WindowController,
                             public kui::WindowDelegate,
                             public SidebarViewControllerDelegate,
                             public ItemSearchFieldDelegate,
                             public InboxViewControllerDelegate,
                             public PickerPopoverDelegate,
                             public MultiselectSummaryViewDelegate,
                             public AutoSwipeSuggestionViewDelegate,
                             public ThreadBannerViewDelegate,
                             public ComposeWindowOpener {
 public:
  // Layout of the window (setupWindowAndViews).
  static constexpr double kItemWidth = 352;
  static constexpr double kSidebarWidth = 192;
  static constexpr double kSearchFieldLeftMargin = 224;
  static constexpr double kSearchFieldWidth = 336;
  // The conversation toolbar's distance from the search field's right edge.
  static constexpr double kToolbarGap = 26;
  // The panes' gap from the window's left edge and from each other; the selection's summary keeps
  // it from the right edge too.
  static constexpr double kPaneMargin = 16;
  static constexpr double kWideScreenWidth = 1344;  // a main screen wider than this gets the wide window
  static constexpr double kMinimumContainerHeight = 496;
  // The selection handler runs this long after each change of the inbox selection.
  static constexpr double kSelectionHandlerDelay = 0.08;  // seconds
  static constexpr char kFeedbackAddress[] = "feedback@kestrun.app";

  // The shared controller, made on the first call; it is also the process's compose window opener.
  static std::shared_ptr<MainWindowController> mainWindowController();
  // The shared controller, or null when it was never made.
  static std::shared_ptr<MainWindowController> createdMainWindowController();
  // Drops the shared controller, as a new process would (tests; tear it down first), and with it
  // the process's compose window opener and the source of the shown inbox's account.
  static void reset();

  // Use mainWindowController(); public only for std::make_shared.
  MainWindowController();
  ~MainWindowController() override;

  // --- Life (start-up states, welcome window, preferences). ---
  // Builds the window and views, makes the inbox event notifier, shows the window, opens the
  // compose window of a kept mailto link and listens for what hides the hotkey hints.
  void launch();
  // Makes the window key and puts it in front.
  void show();
  // Tears the panes, the notifier, the preferences and the compose windows down, closes the window
  // and stops observing notifications.
  void tearDown();
  bool isLaunched() const { return isLaunched_; }

  // --- Operations for the notifier, the menu and the panes. ---
  // The inbox selects the item's row and reports the selection.
  void showItem(const Item& item);
  ItemState itemStateForCurrentInboxContextType() const;
  std::shared_ptr<ComposeWindow> createNewComposeWindow(kui::Responder* sender);
  // A compose window of `options` (a compose view type) answering `fromEmail` (null for a new
  // message), through the compose windows controller.
  std::shared_ptr<ComposeWindow> createNewComposeWindowWithOptions(int32_t options, const Email* fromEmail,
                                                                   const std::optional<std::string>& toEmailAddress,
                                                                   std::optional<std::string> initialSubject,
                                                                   bool showDismissButton) override;
  // A compose window pre-filled from the mailto link; true.
  bool createNewComposeWindowFromURL(const std::string& url) override;
  void createNewComposeWindowFromEmailAddress(const std::string& address) override;
  void sendFeedback(kui::Responder* sender);
  void focusSearch(kui::Responder* sender);
  void showPreferencesWindow(kui::Responder* sender);
  void selectAll(kui::Responder* sender);
  void showAnimationPanel(kui::Responder* sender);
  // The window's undo manager: one for the controller's life, made on the first request.
  KTUndoManager& windowWillReturnUndoManager(kui::Window& window);

  // --- Window delegate. ---
  void windowDidResignKey(kui::Window& window) override;

  // --- Sidebar and search field delegate. ---
  void sidebarDidChangeContext(ItemContext contextType, const std::optional<std::string>& param) override;
  void searchStringDidChange() override;

  // --- Inbox list delegate. ---
  void inboxViewDidChangeSelection() override;
  void inboxViewDidCompleteSearch() override;
  void inboxViewDidExitSearchMode() override;
  void inboxViewWantsSuggestionPopoverAtPoint(kui::Point point, const std::string& itemID,
                                              std::function<void()> onComplete) override;
  void inboxViewDidScroll() override;
  void startDraggingToShowState() override;
  void stopDraggingToShowState() override;

  // --- Selection handlers (run kSelectionHandlerDelay after each change). ---
  void inboxViewDidSelectOne();
  void inboxViewDidSelectNone();
  void inboxViewDidSelectMultiple(size_t count);
  // Shows the item (none clears the pane) with its suggestion strip and toolbar.
  void presentSelectedItem(const std::optional<Item>& item);

  // --- Toolbars, suggestion strip and banner. ---
  // The conversation toolbar's action: `sender` is the toolbar.
  void threadToolBarPressed(kui::Responder* sender);
  void multiselectSummaryDidSelect(KTActionBarView* toolbar) override;
  void autoSwipeSuggestionDidAccept() override;
  void autoSwipeSuggestionDidIgnore() override;
  void bannerClickedForAutoSwipeWithID(const std::string& autoSwipeID) override;
  // The inbox animates the item to the gesture state of its suggestion and accepts the rule then.
  void animateAndAcceptAutoSuggestionForItem(const Item& item);

  // --- Picker popovers: presentation (window coordinates) and their delegate. ---
  void presentPopoverAtPoint(const std::shared_ptr<PickerPopover>& popover, kui::Point point,
                             std::function<void()> onComplete);
  // Near the button's centre; without a button, at the mouse location kept inside the visible
  // frame of the screen under the mouse and inside the window.
  void presentPopoverNearButton(const std::shared_ptr<PickerPopover>& popover, kui::View* button,
                                std::function<void()> onComplete);
  void presentDeferPopoverNearButton(kui::View* button, std::function<void()> onComplete);
  void presentListPopoverNearButton(kui::View* button, std::function<void()> onComplete);
  void presentAutoSwipeSuggestionPopoverWithItem(const Item& item, kui::Point point,
                                                 std::function<void()> onComplete);
  // Where a popover without a button goes: (px, py) of the mouse location clamped so that a
  // picker of `pickerSize` stays inside `visibleFrame`, then converted to window coordinates and
  // clamped to the window's size.
  static kui::Point clampedPopoverPoint(kui::Size pickerSize, kui::Point mouse,
                                        const kui::Rect& visibleFrame);

  void popoverDidFinishPickingWithSnoozeType(int snoozeType) override;
  // `date`: seconds since 1970.
  void popoverDidFinishPickingWithDate(double date) override;
  void popoverDidFinishPickingWithListID(const std::string& listID) override;
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string& itemID, int autoSwipeField,
                                                  const std::string& value, const std::string& auxiliaryInfo,
                                                  ItemState destinationState, int optionalSnoozeType,
                                                  std::optional<double> optionalRemindAt,
                                                  const std::string& optionalListName) override;
  void popoverDidHandleAutoSwipeSuggetion(bool accepted, const std::string& itemID) override;
  void popoverDidCancel() override;
  void popoverDidComplete() override;

  // --- Gesture dispatch (main_window_gestures.cpp). ---
  // Gesture types (1 to 4) become gesture states by the core's table for the inbox's place.
  void performGestureTypeOnSelection(GestureType gestureType, kui::View* button) override;
  void performGestureType(GestureType gestureType, const std::string& itemID, kui::View* button) override;
  // Gesture states: 1 defer, 2 archive, 3 trash, 4 back to the inbox, 5 list, 6 erase; others
  // animate and do nothing.
  void performGestureStateOnSelection(GestureState gestureState, kui::View* button);
  void performGestureState(GestureState gestureState, const std::string& itemID, kui::View* button);
  void activateCurrentItem(kui::Responder* sender);
  void completeCurrentItem(kui::Responder* sender);
  void deleteCurrentItem(kui::Responder* sender);
  void deferCurrentItem(kui::Responder* sender);
  void addCurrentItemToList(kui::Responder* sender);
  void presentAnchoredPopoverAndAnimateCurrentSelectionToGestureState(GestureState gestureState);
  void toggleSpamifyCurrentItem(kui::Responder* sender);
  void toggleReadCurrentItem(kui::Responder* sender);
  void toggleStarCurrentItem(kui::Responder* sender);
  // The modal erase confirmation; "OK" runs `accept`, any other answer `reject` (each when given).
  void showFullDeleteAlertWithAccept(std::function<void()> accept, std::function<void()> reject);
  // The item state to log as the previous state; None when there is no item.
  ItemState currentItemState() const;
  ItemState itemState(const std::string& itemID) const;
  void resetUserActionContextToDefault();
  // The analytics deferral type of a `SnoozeType`; none for an unknown type.
  static std::optional<std::string> eventLoggerDeferralTypeFromSnoozeType(int snoozeType);
  const std::optional<std::string>& animatedItemID() const { return animatedItemID_; }
  const std::string& userActionContext() const { return userActionContext_; }
  void setUserActionContext(std::string context) { userActionContext_ = std::move(context); }

  // --- What the controller built (null before launch). ---
  const std::shared_ptr<MainWindow>& mainWindow() const { return mainWindow_; }
  const std::shared_ptr<KSView>& containerView() const { return containerView_; }
  const std::shared_ptr<KTDiscoverableButton>& composeButton() const { return composeButton_; }
  const std::shared_ptr<ItemSearchField>& searchField() const { return searchField_; }
  const std::shared_ptr<ThreadToolbarView>& stackView() const { return stackView_; }
  const std::shared_ptr<ZeroInboxView>& zeroInboxView() const { return zeroInboxView_; }
  const std::shared_ptr<MultiselectSummaryView>& multiSelectView() const { return multiSelectView_; }
  const std::shared_ptr<AutoSwipeSuggestionToolbar>& autoSwipeToolbar() const { return autoSwipeToolbar_; }
  const std::shared_ptr<SidebarViewController>& sidebarViewController() const {
    return sidebarViewController_;
  }
  const std::shared_ptr<InboxViewController>& inboxViewController() const { return inboxViewController_; }
  const std::shared_ptr<EmailThreadViewController>& emailThreadViewController() const {
    return emailThreadViewController_;
  }
  const std::shared_ptr<SyncStatusView>& syncStatusView() const { return syncStatusView_; }
  const std::shared_ptr<InboxEventNotifier>& inboxEventNotifier() const { return inboxEventNotifier_; }

  // ======== Keys, hotkey hints and menu validation (defined in main_window_keys.cpp) ========
  bool keyDown(const kui::Event& event) override;
  void keyUp(const kui::Event& event) override;
  void flagsChanged(const kui::Event& event) override;
  bool handleHotkey(const kui::Event& event);
  bool handleRegularKeyEvent(const kui::Event& event);
  bool handleArrowKeyEvent(const kui::Event& event);
  void navigate(bool forward, const kui::Event& event);
  void showHotkeyOverlay();
  void hideHotkeyOverlay();
  // Told by the main window before `responder` becomes its first responder (Command-I swap).
  void willMakeFirstResponder(kui::Responder* responder);
  bool validateUserInterfaceItem(kui::UserInterfaceItem& item) override;
  void updateMenuItem(kui::UserInterfaceItem& item, const std::string& title);

  // The main menu's items whose key equivalents the controller changes; not owned.
  std::shared_ptr<kui::MenuItem> menuItemItalic() const { return menuItemItalic_.lock(); }
  void setMenuItemItalic(const std::shared_ptr<kui::MenuItem>& item) { menuItemItalic_ = item; }
  std::shared_ptr<kui::MenuItem> menuItemMoveToInbox() const { return menuItemMoveToInbox_.lock(); }
  void setMenuItemMoveToInbox(const std::shared_ptr<kui::MenuItem>& item) { menuItemMoveToInbox_ = item; }
  std::shared_ptr<kui::MenuItem> menuItemSearch() const { return menuItemSearch_.lock(); }
  void setMenuItemSearch(const std::shared_ptr<kui::MenuItem>& item) { menuItemSearch_ = item; }
  std::shared_ptr<kui::MenuItem> menuItemFindAndReplace() const { return menuItemFindAndReplace_.lock(); }
  void setMenuItemFindAndReplace(const std::shared_ptr<kui::MenuItem>& item) {
    menuItemFindAndReplace_ = item;
  }

  bool inFastNavigation() const { return inFastNavigation_; }

 private:
  std::optional<kui::Timer> hotkeyOverlayTimer_;  // the hint timer while one is held
  kui::Duration hotkeyOverlayDisplayTime_{0};     // when it fires; 0 when none
  bool inFastNavigation_ = false;
  std::weak_ptr<kui::MenuItem> menuItemItalic_;
  std::weak_ptr<kui::MenuItem> menuItemMoveToInbox_;
  std::weak_ptr<kui::MenuItem> menuItemSearch_;
  std::weak_ptr<kui::MenuItem> menuItemFindAndReplace_;
  // ======== End of keys ========

 private:
  std::shared_ptr<MainWindowController> self();
  // What a gesture does before its rows animate: defer and list open their picker near `button`
  // and have no data call; archive, trash, back to the inbox and erase get a data call that runs
  // `action` on the controller while it lives; any other state has none.
  std::function<void()> dataCallForGesture(GestureState gestureState, kui::View* button,
                                           std::function<void(MainWindowController&)> action);
  // The inbox list's controller: the one the window shows, or the shared one before launch.
  std::shared_ptr<InboxViewController> inbox() const;
  // The compose windows' controller, told that this window is the one they stay in front of.
  std::shared_ptr<ComposeWindowsController> composeWindows() const;
  // The fifteen steps of building the window and its views.
  void setupWindowAndViews();
  // Registers the actions that menu items, key commands and targets send by name.
  void registerActions();
  // The action block of a selection gesture, run when the inbox animation reaches its data call.
  // `itemIDs` is the selection when the gesture was made: a click during the slide selects
  // another row, which the gesture must not reach.
  void performSelectionAction(const std::vector<std::string>& itemIDs, GestureState gestureState);
  // The data call of a one-row gesture.
  void performItemAction(const std::string& itemID, GestureState gestureState);
  // What an accepted erase of one item does: the erase, its event, the context back to "swipe".
  std::function<void()> eraseItemAccept(const std::string& itemID);
  // What a picker's choice applies to: the selection when it has several rows, else the animated
  // item, else the selected one; none when there is nothing.
  struct PickerTargets {
    std::vector<std::string> itemIDs;
    bool batch = false;
  };
  std::optional<PickerTargets> pickerTargets() const;
  // Applies a picker's choice to its targets (`batch` for several, `one` for one with its finished
  // block) and logs it with the new item state and the deferral type.
  void completePickerChoice(ItemState newState, const std::optional<std::string>& deferralType,
                            const std::function<void(const std::vector<std::string>&)>& batch,
                            const std::function<void(const std::string&, FinishedBlock)>& one);
  // Takes the controller out of the window and the views it made (their delegate and target
  // pointers), so that none of them can call it any more.
  void detachFromWindowAndViews();
  // The finished block of a single-item change: in search results it refreshes the fetched item.
  FinishedBlock searchResultRefresh(const std::string& itemID) const;

  bool isLaunched_ = false;
  std::shared_ptr<MainWindow> mainWindow_;
  std::shared_ptr<KSView> containerView_;
  std::shared_ptr<KTDiscoverableButton> composeButton_;
  std::shared_ptr<ItemSearchField> searchField_;
  std::shared_ptr<ThreadToolbarView> stackView_;
  std::shared_ptr<ZeroInboxView> zeroInboxView_;
  std::shared_ptr<MultiselectSummaryView> multiSelectView_;
  std::shared_ptr<AutoSwipeSuggestionToolbar> autoSwipeToolbar_;
  std::shared_ptr<SidebarViewController> sidebarViewController_;
  std::shared_ptr<InboxViewController> inboxViewController_;
  std::shared_ptr<EmailThreadViewController> emailThreadViewController_;
  std::shared_ptr<SyncStatusView> syncStatusView_;
  std::shared_ptr<InboxEventNotifier> inboxEventNotifier_;
  std::unique_ptr<KTUndoManager> undoManager_;
  std::optional<std::string> animatedItemID_;
  std::string userActionContext_ = "swipe";
};

}  // namespace kestrun
