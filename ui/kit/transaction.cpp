#include "ui/kit/transaction.h"

#include <memory>
#include <utility>
#include <vector>

namespace kui {

struct Transaction::Group {
  int pending = 0;
  bool closed = false;
  std::function<void()> completion;

  void ended() {
    if (--pending == 0 && closed) complete();
  }
  void complete() {
    std::function<void()> once = std::move(completion);
    completion = nullptr;
    if (once) once();
  }
};

namespace {

std::vector<Transaction*>& stack() {
  static std::vector<Transaction*> open;  // main thread
  return open;
}

}  // namespace

Transaction::Transaction() : group_(std::make_shared<Group>()) { stack().push_back(this); }

Transaction::~Transaction() {
  // Scopes close in reverse order of opening.
  if (!stack().empty() && stack().back() == this) stack().pop_back();
  group_->closed = true;
  if (group_->pending == 0) group_->complete();
}

void Transaction::setCompletion(std::function<void()> completion) { group_->completion = std::move(completion); }

double Transaction::animationDuration() {
  for (auto it = stack().rbegin(); it != stack().rend(); ++it) {
    if ((*it)->duration_) return *(*it)->duration_;
  }
  return 0;
}

TimingFunction Transaction::timingFunction() {
  for (auto it = stack().rbegin(); it != stack().rend(); ++it) {
    if ((*it)->timing_) return *(*it)->timing_;
  }
  return TimingFunction::defaultTiming();
}

bool Transaction::disableActions() {
  for (auto it = stack().rbegin(); it != stack().rend(); ++it) {
    if ((*it)->disableActions_) return *(*it)->disableActions_;
  }
  return false;
}

std::function<void(bool)> Transaction::join(std::function<void(bool)> completion) {
  if (stack().empty()) return completion;
  std::vector<std::shared_ptr<Group>> groups;
  for (Transaction* transaction : stack()) {
    transaction->group_->pending++;
    groups.push_back(transaction->group_);
  }
  return [groups = std::move(groups), completion = std::move(completion)](bool finished) {
    if (completion) completion(finished);
    // Innermost first, as their scopes closed.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) (*it)->ended();
  };
}

}  // namespace kui
