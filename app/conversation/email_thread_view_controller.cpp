#include "app/conversation/email_thread_view_controller.h"

namespace kestrun {
namespace {

std::shared_ptr<EmailThreadViewController>& shared() {
  static std::shared_ptr<EmailThreadViewController> controller;
  return controller;
}

}  // namespace

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::instance() {
  if (!shared()) shared() = std::make_shared<EmailThreadViewController>();
  return shared();
}

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::createdInstance() { return shared(); }

void EmailThreadViewController::reset() { shared().reset(); }

void EmailThreadViewController::displayItem(const std::optional<std::string>& itemID, int navigatedBy) {
  calls_.push_back("displayItem " + itemID.value_or("nil") + " " + std::to_string(navigatedBy));
  displayedItemID_ = itemID;
}

void EmailThreadViewController::tearDown() {
  calls_.push_back("tearDown");
  displayedItemID_.reset();
}

}  // namespace kestrun
