#include "app/conversation/email_thread_view_controller.h"

#include <utility>

#include "ui/kit/view.h"

namespace kestrun {
namespace {

std::shared_ptr<EmailThreadViewController>& shared() {
  static std::shared_ptr<EmailThreadViewController> controller;
  return controller;
}

}  // namespace

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::instance() {
  if (!shared()) {
    shared() = std::make_shared<EmailThreadViewController>();
    auto view = std::make_shared<kui::View>();
    view->addSubview(shared()->subject_);
    shared()->setView(std::move(view));
  }
  return shared();
}

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::createdInstance() { return shared(); }

void EmailThreadViewController::reset() { shared().reset(); }

EmailThreadViewController::EmailThreadViewController()
    : subject_(kui::Label::labelWithString("Conversation")) {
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
  displayedItem_ = item;
  displayedItemID_ = item ? std::optional<std::string>(item->itemID()) : std::nullopt;
  subject_->setStringValue(item ? item->threadSubject() : "Conversation");
}

std::optional<Email> EmailThreadViewController::lastEmail() const {
  if (!displayedItem_) return std::nullopt;
  std::vector<Email> emails = displayedItem_->emails();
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
  displayedItem_.reset();
  displayedItemID_.reset();
}

}  // namespace kestrun
