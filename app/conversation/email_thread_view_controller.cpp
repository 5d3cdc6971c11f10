#include "app/conversation/email_thread_view_controller.h"

#include <utility>
#include <vector>

#include "app/bridge/lib_kestrun.h"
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
  displayedItemID_ = item ? std::optional<std::string>(item->itemID()) : std::nullopt;
  subject_->setStringValue(item ? item->threadSubject() : "Conversation");
}

std::optional<Email> EmailThreadViewController::lastEmail() const {
  if (!displayedItemID_) return std::nullopt;
  // The item the bridge hands out keeps its e-mails once read; a fresh one reads them again. The
  // store gives them in no set order, so the latest is found by its creation time (milliseconds,
  // the conversation's own order).
  const std::optional<Item> item = Api::itemWithID(*displayedItemID_);
  if (!item) return std::nullopt;
  std::optional<Email> last;
  for (Email& email : item->emails()) {
    if (!last || std::make_pair(email.core()->get_CREATEDAT(), email.emailID()) >
                     std::make_pair(last->core()->get_CREATEDAT(), last->emailID())) {
      last = std::move(email);
    }
  }
  return last;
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
