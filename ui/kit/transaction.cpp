#include "ui/kit/transaction.h"

#include <memory>
#include <utility>
#include <vector>

#include "ui/kit/run_loop.h"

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

namespace {

// The open transactions an animation counts for, told once when it ends.
class Joined {
 public:
  explicit Joined(std::vector<std::shared_ptr<Transaction::Group>> groups) : groups_(std::move(groups)) {}
  Joined(const Joined&) = delete;
  Joined& operator=(const Joined&) = delete;

  // An animation whose completion never runs (its layer went while it ran) still ends for the
  // transactions: they hear of it from the main run loop, never inside the destructor that let
  // the completion go.
  ~Joined() {
    if (told_) return;
    if (std::shared_ptr<RunLoop> loop = RunLoop::main()) {
      loop->post([groups = std::move(groups_)] { tell(groups); });
    }
  }

  void ended() {
    if (told_) return;
    told_ = true;
    tell(groups_);
  }

 private:
  static void tell(const std::vector<std::shared_ptr<Transaction::Group>>& groups) {
    // Innermost first, as their scopes closed.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) (*it)->ended();
  }

  std::vector<std::shared_ptr<Transaction::Group>> groups_;
  bool told_ = false;
};

}  // namespace

std::function<void(bool)> Transaction::join(std::function<void(bool)> completion) {
  if (stack().empty()) return completion;
  std::vector<std::shared_ptr<Group>> groups;
  for (Transaction* transaction : stack()) {
    transaction->group_->pending++;
    groups.push_back(transaction->group_);
  }
  return [joined = std::make_shared<Joined>(std::move(groups)), completion = std::move(completion)](bool finished) {
    if (completion) completion(finished);
    joined->ended();
  };
}

void runAnimationGroup(const std::function<void(Transaction&)>& changes, std::function<void()> completion) {
  Transaction group;
  group.setAnimationDuration(kDefaultAnimationGroupDuration);
  group.setCompletion(std::move(completion));
  if (changes) changes(group);
}

}  // namespace kui
