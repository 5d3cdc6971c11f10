#include "app/conversation/email_thread_view_controller.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/conversation/conversation_pane_view.h"

namespace kestrun {
namespace {

constexpr char kNothingShown[] = "Conversation";

std::shared_ptr<EmailThreadViewController>& shared() {
  static std::shared_ptr<EmailThreadViewController> controller;
  return controller;
}

// The conversation's e-mails oldest first (the store gives them in no set order). An item made
// outside any store has none to read.
std::vector<Email> emailsInOrder(const Item& item) {
  if (!item.core()->context()) return {};
  std::vector<Email> emails = item.emails();
  std::sort(emails.begin(), emails.end(), [](const Email& a, const Email& b) {
    return std::make_pair(a.core()->get_CREATEDAT(), a.emailID()) <
           std::make_pair(b.core()->get_CREATEDAT(), b.emailID());
  });
  return emails;
}

}  // namespace

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::instance() {
  if (!shared()) {
    shared() = std::make_shared<EmailThreadViewController>();
    shared()->setView(shared()->pane_);
  }
  return shared();
}

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::createdInstance() { return shared(); }

void EmailThreadViewController::reset() { shared().reset(); }

EmailThreadViewController::EmailThreadViewController() : pane_(std::make_shared<ConversationPaneView>()) {
  pane_->showConversation(kNothingShown, {});
  const std::pair<const char*, void (EmailThreadViewController::*)(kui::Responder*)> commands[] = {
      {"replyButtonPressed", &EmailThreadViewController::replyButtonPressed},
      {"replyAllButtonPressed", &EmailThreadViewController::replyAllButtonPressed},
      {"forwardButtonPressed", &EmailThreadViewController::forwardButtonPressed},
      {"sendForCurrentlyFocusedComposeView", &EmailThreadViewController::sendForCurrentlyFocusedComposeView},
  };
  for (const auto& [action, method] : commands) {
    handleAction(action, [this, method](kui::Responder* sender) { (this->*method)(sender); });
  }
}

void EmailThreadViewController::displayItem(const std::optional<Item>& item, int navigatedBy) {
  calls_.push_back("displayItem " + (item ? item->itemID() : std::string("nil")) + " " +
                   std::to_string(navigatedBy));
  displayedItemID_ = item ? std::optional<std::string>(item->itemID()) : std::nullopt;
  if (!item) return pane_->showConversation(kNothingShown, {});
  std::vector<std::string> senders;
  for (const Email& email : emailsInOrder(*item)) {
    if (std::optional<Contact> from = email.from()) senders.push_back(from->fullDisplayName());
  }
  pane_->showConversation(item->threadSubject(), senders);
}

std::optional<Email> EmailThreadViewController::lastEmail() const {
  if (!displayedItemID_) return std::nullopt;
  // The item the bridge hands out keeps its e-mails once read; a fresh one reads them again. The
  // store gives them in no set order, so the latest is found by its creation time (milliseconds,
  // the conversation's own order).
  const std::optional<Item> item = Api::itemWithID(*displayedItemID_);
  if (!item) return std::nullopt;
  std::vector<Email> emails = emailsInOrder(*item);
  if (emails.empty()) return std::nullopt;
  return std::move(emails.back());
}

void EmailThreadViewController::replyButtonPressed(kui::Responder*) {
  calls_.push_back("replyButtonPressed");
}

void EmailThreadViewController::replyAllButtonPressed(kui::Responder*) {
  calls_.push_back("replyAllButtonPressed");
}

void EmailThreadViewController::forwardButtonPressed(kui::Responder*) {
  calls_.push_back("forwardButtonPressed");
}

void EmailThreadViewController::sendForCurrentlyFocusedComposeView(kui::Responder*) {
  calls_.push_back("sendForCurrentlyFocusedComposeView");
}

void EmailThreadViewController::tearDown() {
  calls_.push_back("tearDown");
  displayedItemID_.reset();
}

}  // namespace kestrun
