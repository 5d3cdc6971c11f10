/*
 * Takes the last view off the stack and hands its ownership to the caller.
 */
#include "app/shell/welcome/kt_view_stack.h"

namespace kestrun {

std::shared_ptr<kui::View> KTViewStack::pop() {
  if (stack_.empty()) return nullptr;
  std::shared_ptr<kui::View> top = std::move(stack_.back());
  stack_.pop_back();
  return top;
}

}  // namespace kestrun
