// The target of the main menu's commands and of the keys no one else took: it maps a key to an
// action, routes each action to the controller that handles it, and allows the commands only while
// the application is in the inbox state.
//
// Key map (actionForKeyEvent): the event's characters, compared exactly ("E" is not "e"; Command
// does not matter): "e" completeCurrentItem, "r" replyButtonPressed, "a" replyAllButtonPressed,
// "f" forwardButtonPressed, "/" focusSearch; Return (key code 36) with Command
// sendForCurrentlyFocusedComposeView; anything else none.
//
// Routing (forwardTo):
//   showPreferencesWindow, activateCurrentItem, deleteCurrentItem, completeCurrentItem,
//   deferCurrentItem, addCurrentItemToList, toggleSpamifyCurrentItem, toggleReadCurrentItem,
//   toggleStarCurrentItem, starCurrentItem, createNewComposeWindow, focusSearch, sendFeedback
//                                 -> the main window controller, when one was made
//   selectNextInbox, selectPrevInbox, selectKestrun, selectLater, selectList, selectArchive,
//   selectSpam, selectTrash, selectSent, selectDrafts
//                                 -> the sidebar controller, when one was made
//   replyButtonPressed, replyAllButtonPressed, forwardButtonPressed
//                                 -> the conversation controller, when one was made
//   printEmail                    -> the key window
//   sendForCurrentlyFocusedComposeView
//                                 -> the key window's compose view when the key window is a compose
//                                    window, else the conversation controller
//   anything else                 -> the dispatcher (showHelp, showForum, checkForUpdate, terminate)
// The dispatcher responds to every routed action, also while its target does not exist, and
// performing one hands it to the target with the sender (nothing happens without a target).
// starCurrentItem is routed but the controller has no such action, so it is never valid.
//
// Validation: the dispatcher's own actions are valid when it implements them; a routed action when
// its target exists, responds to it and validates it. Either way only in the inbox state, but for
// terminate, which is valid in every state.
//
// Ownership: the application delegate is held weakly. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/kit/event.h"
#include "ui/kit/responder.h"

namespace kestrun {

class AppDelegate;

class MainMenuDispatcher : public kui::Responder {
 public:
  static constexpr char kForumPath[] = "/forum.php?id=6";

  MainMenuDispatcher();

  void setAppDelegate(std::weak_ptr<AppDelegate> delegate) { appDelegate_ = std::move(delegate); }

  // The action of a key (see above), or none.
  std::optional<std::string> actionForKeyEvent(const kui::Event& event) const;
  // The responder that takes the action: another object (null while it does not exist) or this.
  kui::Responder* forwardTo(const std::string& action);

  bool respondsTo(const std::string& action) const override;
  bool perform(const std::string& action, kui::Responder* sender) override;
  bool validateUserInterfaceItem(kui::UserInterfaceItem& item) override;

  // The product's help page and the maker's forum, in the desktop's browser.
  void showHelp(kui::Responder* sender);
  void showForum(kui::Responder* sender);
  // A check for a new version that the user asked for.
  void checkForUpdate(kui::Responder* sender);
  // Quits the application as the delegate's terminate hook does (application_main.h).
  void quit(kui::Responder* sender);

 private:
  enum class Route { kSelf, kMainWindowController, kSidebar, kConversation, kKeyWindow, kComposeView };
  static Route routeOf(const std::string& action);
  bool inInboxState() const;

  std::weak_ptr<AppDelegate> appDelegate_;
};

}  // namespace kestrun
