/*
 * Keeps the controller's link to its view in step with the view's link back, and finds the next
 * responder through that view.
 */
#include "ui/kit/view_controller.h"

#include <utility>

#include "ui/kit/view.h"

namespace kui {

ViewController::~ViewController() = default;

void ViewController::setView(std::shared_ptr<View> view) {
  // A view that names another controller by now keeps it.
  if (view_ && view_->viewController().get() == this) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setViewController(shared_from_this());
}

Responder* ViewController::nextResponder() const {
  if (Responder* explicitNext = Responder::nextResponder()) return explicitNext;
  std::shared_ptr<View> view = splicedAfter_.lock();
  if (view && view->viewController().get() == this) return view->nextResponderAfterController();
  return nullptr;
}

}  // namespace kui
