// The conversation pane's controller as the main window, the menu and the notifications reach it:
// the shared instance, the conversation on display, its last e-mail, the reply and send commands
// and the tear-down. A stand-in until the conversation view lands: its view shows the subject and
// the senders of the e-mails of the item on display (conversation_pane_view.h), and every call is
// recorded in calls(). The reply and send
// commands are also actions of the responder chain, so they can be sent by name.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

class ConversationPaneView;

class EmailThreadViewController : public kui::ViewController {
 public:
  // `navigatedBy` values.
  static constexpr int kNavigatedByKeyboard = 1;

  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<EmailThreadViewController> instance();
  static std::shared_ptr<EmailThreadViewController> createdInstance();
  // Drops the shared controller, as a new process would (tests).
  static void reset();

  // Registers the commands as actions; the shared accessor gives it its view.
  EmailThreadViewController();

  // Shows the conversation of `item` (none clears the pane); `navigatedBy` 1 by keyboard. The
  // item's e-mails are read through the bridge for their senders.
  void displayItem(const std::optional<Item>& item, int navigatedBy);
  const std::optional<std::string>& displayedItemID() const { return displayedItemID_; }
  // The conversation's last e-mail: of the e-mails of the item on display (drafts are not e-mails),
  // the one created last, equal times going to the greater e-mail id; none with nothing on display
  // or no e-mail. The item is fetched anew through the bridge on each call, so an e-mail that
  // arrived while it is shown counts; the core must be installed while an item is on display.
  std::optional<Email> lastEmail() const;

  void replyButtonPressed(kui::Responder* sender);
  void replyAllButtonPressed(kui::Responder* sender);
  void forwardButtonPressed(kui::Responder* sender);
  // Sends the focused inline reply.
  void sendForCurrentlyFocusedComposeView(kui::Responder* sender);

  // Forgets the shown item.
  void tearDown();

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::shared_ptr<ConversationPaneView> pane_;  // the shared controller's view
  std::optional<std::string> displayedItemID_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
