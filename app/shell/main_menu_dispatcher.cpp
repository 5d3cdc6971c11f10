/*
 * Decides who carries out a menu command or a mapped key, and whether it is allowed now. routeOf
 * names the kind of receiver for an action, forwardTo turns that into a live object or null, and
 * respondsTo, perform and validateUserInterfaceItem are all built on these two. The receiver is
 * looked up afresh on every call, so a controller or key window that comes or goes needs no
 * registration here. The dispatcher's own four actions run through the handlers set in the
 * constructor and reach the application through the weakly held delegate.
 */
#include "app/shell/main_menu_dispatcher.h"

#include <map>

#include "app/compose/compose_windows_controller.h"
#include "app/controls/menu_actions.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/main_window_controller.h"
#include "ui/kit/app_services.h"
#include "ui/kit/application.h"
#include "ui/kit/window.h"

namespace kestrun {

// These four names have no entry in routeOf, so they fall to the dispatcher itself, and the base
// class answers for them through these handlers.
MainMenuDispatcher::MainMenuDispatcher() {
  handleAction(actions::kShowHelp, [this](kui::Responder* sender) { showHelp(sender); });
  handleAction(actions::kShowForum, [this](kui::Responder* sender) { showForum(sender); });
  handleAction(actions::kCheckForUpdate, [this](kui::Responder* sender) { checkForUpdate(sender); });
  handleAction(actions::kTerminate, [this](kui::Responder* sender) { quit(sender); });
}

std::optional<std::string> MainMenuDispatcher::actionForKeyEvent(const kui::Event& event) const {
  static const std::map<std::string, std::string> kKeys = {
      {"e", actions::kCompleteCurrentItem},   {"r", actions::kReplyButtonPressed},
      {"a", actions::kReplyAllButtonPressed}, {"f", actions::kForwardButtonPressed},
      {"/", actions::kFocusSearch},
  };
  // The characters are looked up before the key code, and the modifiers are not consulted for
  // them, so "r" maps to reply with or without Command. Return is the one key that needs a
  // modifier.
  auto found = kKeys.find(event.characters);
  if (found != kKeys.end()) return found->second;
  if (event.keyCode == kui::keycode::kReturn && (event.modifierFlags & kui::kCommandKeyMask) != 0) {
    return actions::kSendForCurrentlyFocusedComposeView;
  }
  return std::nullopt;
}

// An action missing from this table counts as the dispatcher's own. A new action meant for a
// controller therefore needs an entry here, or it ends at the base class, which has no handler for
// it.
MainMenuDispatcher::Route MainMenuDispatcher::routeOf(const std::string& action) {
  static const std::map<std::string, Route> kRoutes = {
      {actions::kShowPreferencesWindow, Route::kMainWindowController},
      {actions::kActivateCurrentItem, Route::kMainWindowController},
      {actions::kDeleteCurrentItem, Route::kMainWindowController},
      {actions::kCompleteCurrentItem, Route::kMainWindowController},
      {actions::kDeferCurrentItem, Route::kMainWindowController},
      {actions::kAddCurrentItemToList, Route::kMainWindowController},
      {actions::kToggleSpamifyCurrentItem, Route::kMainWindowController},
      {actions::kToggleReadCurrentItem, Route::kMainWindowController},
      {actions::kToggleStarCurrentItem, Route::kMainWindowController},
      {actions::kStarCurrentItem, Route::kMainWindowController},
      {actions::kCreateNewComposeWindow, Route::kMainWindowController},
      {actions::kFocusSearch, Route::kMainWindowController},
      {actions::kSendFeedback, Route::kMainWindowController},
      {actions::kSelectNextInbox, Route::kSidebar},
      {actions::kSelectPrevInbox, Route::kSidebar},
      {actions::kSelectKestrun, Route::kSidebar},
      {actions::kSelectLater, Route::kSidebar},
      {actions::kSelectList, Route::kSidebar},
      {actions::kSelectArchive, Route::kSidebar},
      {actions::kSelectSpam, Route::kSidebar},
      {actions::kSelectTrash, Route::kSidebar},
      {actions::kSelectSent, Route::kSidebar},
      {actions::kSelectDrafts, Route::kSidebar},
      {actions::kReplyButtonPressed, Route::kConversation},
      {actions::kReplyAllButtonPressed, Route::kConversation},
      {actions::kForwardButtonPressed, Route::kConversation},
      {actions::kPrintEmail, Route::kKeyWindow},
      {actions::kSendForCurrentlyFocusedComposeView, Route::kComposeView},
  };
  auto found = kRoutes.find(action);
  return found == kRoutes.end() ? Route::kSelf : found->second;
}

// The result is a bare pointer to an object owned elsewhere, so it is for use at once and not for
// keeping. The lookups ask for instances that already exist: validating a menu must not bring a
// controller into being.
kui::Responder* MainMenuDispatcher::forwardTo(const std::string& action) {
  switch (routeOf(action)) {
    case Route::kSelf:
      return this;
    case Route::kMainWindowController:
      return MainWindowController::createdMainWindowController().get();
    case Route::kSidebar:
      return SidebarViewController::createdSidebarViewController().get();
    case Route::kConversation:
      return EmailThreadViewController::createdInstance().get();
    case Route::kKeyWindow:
      return kui::Application::shared().keyWindow().get();
    case Route::kComposeView:
      // The cast gives null both for another kind of window and for no key window at all; either
      // way the conversation controller is the receiver.
      if (auto* compose = dynamic_cast<ComposeWindow*>(kui::Application::shared().keyWindow().get())) {
        return compose->composeView().get();
      }
      return EmailThreadViewController::createdInstance().get();
  }
  // Each case above returns, so this serves only a value outside the enum.
  return this;
}

bool MainMenuDispatcher::respondsTo(const std::string& action) const {
  return routeOf(action) != Route::kSelf || Responder::respondsTo(action);
}

bool MainMenuDispatcher::perform(const std::string& action, kui::Responder* sender) {
  kui::Responder* target = forwardTo(action);
  // The base class is called by name here: going through this object's own perform would route the
  // action back to itself without end.
  if (target == this) return Responder::perform(action, sender);
  return target != nullptr && target->perform(action, sender);
}

bool MainMenuDispatcher::validateUserInterfaceItem(kui::UserInterfaceItem& item) {
  kui::Responder* target = forwardTo(item.action);
  // The existence test has to stand first, since the two calls after it go through the pointer.
  // With Reply and no conversation controller the target is null and the item is invalid.
  bool valid = target == this ? Responder::respondsTo(item.action)
                              : target != nullptr && target->respondsTo(item.action) &&
                                    target->validateUserInterfaceItem(item);
  // Quitting is the one way out of the welcome window's states too.
  return valid && (item.action == actions::kTerminate || inInboxState());
}

bool MainMenuDispatcher::inInboxState() const {
  std::shared_ptr<AppDelegate> delegate = appDelegate_.lock();
  // A delegate that is gone, a missing state and any state other than the inbox one all give
  // false, which leaves only quitting valid.
  return delegate && dynamic_cast<KSAppStateInbox*>(delegate->appState().get()) != nullptr;
}

void MainMenuDispatcher::showHelp(kui::Responder*) {
  if (std::shared_ptr<AppDelegate> delegate = appDelegate_.lock()) {
    const std::string address = delegate->environment().helpAddress();
    // Without a configured help page the command does nothing.
    if (!address.empty()) kui::AppServices::shared()->openURL(address, true);
  }
}

void MainMenuDispatcher::showForum(kui::Responder*) {
  if (std::shared_ptr<AppDelegate> delegate = appDelegate_.lock()) {
    kui::AppServices::shared()->openURL(delegate->environment().makerWebSite + kForumPath, true);
  }
}

void MainMenuDispatcher::checkForUpdate(kui::Responder*) {
  if (std::shared_ptr<AppDelegate> delegate = appDelegate_.lock()) {
    delegate->environment().updater->checkForUpdates();
  }
}

void MainMenuDispatcher::quit(kui::Responder*) {
  // The lock holds the delegate for the length of the call, so it cannot be destroyed halfway
  // through terminate.
  if (std::shared_ptr<AppDelegate> delegate = appDelegate_.lock()) delegate->terminate();
}

}  // namespace kestrun
