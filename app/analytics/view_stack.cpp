/*
 * The back of one process-wide vector is the current view; pop keeps the last entry and resetRoot
 * leaves exactly one, so reading either end needs no empty check.
 */
#include "app/analytics/view_stack.h"

#include <vector>

#include "app/analytics/event_vocabulary.h"

namespace kestrun {

namespace {

std::vector<std::string>& stack() {
  // Never deleted, so calls during static destruction still find the vector.
  static auto* const views = new std::vector<std::string>{vocabulary::kViewLoading};  // main thread only
  return *views;
}

}  // namespace

void PVViewStack::push(const std::string& view) { stack().push_back(view); }

void PVViewStack::pop() {
  if (stack().size() > 1) stack().pop_back();
}

void PVViewStack::resetRoot(const std::string& view) { stack().assign(1, view); }

std::string PVViewStack::current() { return stack().back(); }

std::string PVViewStack::last() {
  const std::vector<std::string>& views = stack();
  // With [a, b, c] this gives b.
  return views.size() < 2 ? views.front() : views[views.size() - 2];
}

std::string PVViewStack::root() { return stack().front(); }

}  // namespace kestrun
