#include "app/inbox/inbox_view_controller.h"

namespace kestrun {
namespace {

std::shared_ptr<InboxViewController>& shared() {
  static std::shared_ptr<InboxViewController> controller;
  return controller;
}

}  // namespace

std::shared_ptr<InboxViewController> InboxViewController::inboxViewController() {
  if (!shared()) shared() = std::make_shared<InboxViewController>();
  return shared();
}

std::shared_ptr<InboxViewController> InboxViewController::createdInboxViewController() { return shared(); }

void InboxViewController::reset() { shared().reset(); }

void InboxViewController::refreshInboxWithType(int32_t type, const std::string& param) {
  calls_.push_back("refreshInboxWithType " + std::to_string(type) + " " + param);
  itemContextType_ = type;
}

void InboxViewController::tearDown() { calls_.push_back("tearDown"); }

}  // namespace kestrun
