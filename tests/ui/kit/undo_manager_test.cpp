// The undo manager: steps undone newest first, each registering its redo, a new change clearing
// the redo stack, the steps of a gone target or of one that refuses passed over, and the newest
// hundred kept.
#include "ui/kit/undo_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A value the steps move back and forth, registering their opposite as an editor does; it refuses
// while `locked`.
struct Counter : std::enable_shared_from_this<Counter> {
  explicit Counter(kui::UndoManager& m) : manager(m) {}

  void set(int to) {
    const int was = value;
    std::weak_ptr<Counter> weak = weak_from_this();
    manager.registerUndo(weak, [weak, was] {
      std::shared_ptr<Counter> self = weak.lock();
      if (!self || self->locked) return false;
      self->set(was);
      return true;
    });
    value = to;
  }

  kui::UndoManager& manager;
  int value = 0;
  bool locked = false;
};

TEST(UndoManagerTest, UndoAndRedoWalkTheChangesAndANewChangeEndsRedo) {
  kui::UndoManager manager;
  auto counter = std::make_shared<Counter>(manager);
  EXPECT_FALSE(manager.canUndo());
  EXPECT_FALSE(manager.undo());
  counter->set(1);
  counter->set(2);
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(counter->value, 1);
  EXPECT_TRUE(manager.canRedo());
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(counter->value, 0);
  EXPECT_FALSE(manager.canUndo());
  ASSERT_TRUE(manager.redo());
  ASSERT_TRUE(manager.redo());
  EXPECT_EQ(counter->value, 2);
  EXPECT_FALSE(manager.canRedo());

  ASSERT_TRUE(manager.undo());
  counter->set(5);
  EXPECT_FALSE(manager.canRedo()) << "a new change";
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(counter->value, 1);
}

TEST(UndoManagerTest, StepsThatCannotRunArePassedOverAndOnesTargetCanBeForgotten) {
  kui::UndoManager manager;
  auto kept = std::make_shared<Counter>(manager);
  auto locked = std::make_shared<Counter>(manager);
  kept->set(1);
  locked->set(8);
  {
    auto gone = std::make_shared<Counter>(manager);
    gone->set(7);
  }
  locked->locked = true;
  EXPECT_TRUE(manager.canUndo());
  ASSERT_TRUE(manager.undo()) << "the gone and the refusing targets' steps are passed over";
  EXPECT_EQ(kept->value, 0);
  EXPECT_EQ(locked->value, 8);
  EXPECT_FALSE(manager.undo());

  auto other = std::make_shared<Counter>(manager);
  kept->set(2);
  other->set(3);
  const uint64_t changes = manager.changeCount();
  manager.removeAllActionsWithTarget(other.get());
  EXPECT_NE(manager.changeCount(), changes) << "a run joining the newest step must not join a removed one";
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(other->value, 3) << "forgotten";
  EXPECT_EQ(kept->value, 0);
}

TEST(UndoManagerTest, TheNewestHundredStepsAreKept) {
  kui::UndoManager manager;
  auto counter = std::make_shared<Counter>(manager);
  for (int i = 1; i <= 150; ++i) counter->set(i);
  int undone = 0;
  while (manager.undo()) ++undone;
  EXPECT_EQ(undone, static_cast<int>(kui::UndoManager::kLevelsOfUndo));
  EXPECT_EQ(counter->value, 50);
}

}  // namespace
