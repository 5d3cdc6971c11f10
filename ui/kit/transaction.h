// A scope in which layer property changes animate, or do not. Inside an open transaction with an
// animation duration above 0 and actions not disabled, each change of an animatable layer property
// (position, bounds, frame, opacity, rotation, scale) starts an animation from the value on screen
// to the new one, under the property's key path, with the transaction's duration and timing.
// Outside every transaction, and with actions disabled, changes apply at once.
//
// Settings not made in a nested transaction are those of the one around it. The completion runs
// once, when the scope has closed and every animation added inside it (nested scopes included) has
// ended, finished or not (an animation whose layer went counts as ended, from the main run loop);
// at once when it closes with none running.
//
// Threads: main thread only; transactions nest as scopes on its stack.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ui/kit/animation.h"

namespace kui {

class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void setAnimationDuration(double seconds) { duration_ = seconds; }
  void setTimingFunction(const TimingFunction& timing) { timing_ = timing; }
  void setDisableActions(bool disable) { disableActions_ = disable; }
  void setCompletion(std::function<void()> completion);

  // The innermost setting made, else the defaults: 0 seconds, the default timing, actions enabled.
  static double animationDuration();
  static TimingFunction timingFunction();
  static bool disableActions();
  // Whether a property change made now animates.
  static bool animatesChanges() { return animationDuration() > 0 && !disableActions(); }

  // Makes an animation added now count for every open transaction: returns the completion to give
  // it, which runs `completion` and then tells the transactions.
  static std::function<void(bool)> join(std::function<void(bool)> completion);

 public:
  // What the animations of one transaction share (transaction.cpp).
  struct Group;

 private:

  std::optional<double> duration_;
  std::optional<TimingFunction> timing_;
  std::optional<bool> disableActions_;
  std::shared_ptr<Group> group_;
};

// The duration of an animation group that sets none of its own.
inline constexpr double kDefaultAnimationGroupDuration = 0.25;

// An animation group: runs `changes` inside a transaction of kDefaultAnimationGroupDuration (the
// block may set another on the transaction it is handed); `completion` runs when every animation
// started inside has ended, at once when none started.
void runAnimationGroup(const std::function<void(Transaction&)>& changes, std::function<void()> completion);

}  // namespace kui
