// The window's undo manager over the real core and the local sync server: the Undo command reaches
// the core's one pending step and the event sink.
#include "app/controls/undo_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "app/bridge/lib_kestrun.h"
#include "sample_account_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::KTUndoManager;

class UndoManagerTest : public SampleAccountTest {
 protected:
  ~UndoManagerTest() override {
    if (handler_) handler_->endQuery();
  }

  // Whether the inbox query holds the item.
  bool inboxHolds(const std::string& itemID) const {
    return handler_
        ->findObjectForBlockWithOptions(
            [&](const kestrun::QueryObject& object, const kui::IndexPath&, bool*) {
              const auto* row = std::get_if<kestrun::ItemRow>(&object);
              return row && row->itemID() == itemID;
            },
            0)
        .has_value();
  }

  std::shared_ptr<kestrun::KSQueryHandler> handler_ = std::make_shared<kestrun::KSQueryHandler>();
};

TEST_F(UndoManagerTest, DescribesItselfAndNeverRedoes) {
  KTUndoManager manager;
  EXPECT_EQ(manager.description(), "KTUndoManager");
  EXPECT_FALSE(manager.canRedo());
  // No core yet: the menu may validate its commands before set-up.
  EXPECT_FALSE(manager.canUndo());
  manager.undo();
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(UndoManagerTest, UndoBringsTheArchivedItemBackAndIsLoggedOnce) {
  sync_sample_account();
  KTUndoManager manager;
  settle();
  ASSERT_FALSE(manager.canUndo());
  manager.undo();
  EXPECT_TRUE(sink_->events().empty()) << "nothing pending: no event";

  Api::performQueryItemsWithContext(kestrun::ItemContext::Inbox, 0, "", "", handler_);
  const std::vector<kestrun::Item> items = inbox(true);
  ASSERT_FALSE(items.empty());
  const std::string itemID = items.front().itemID();
  ASSERT_TRUE(inboxHolds(itemID));

  FinishedRecorder archived;
  Api::archiveItemWithID(itemID, archived.block());
  ASSERT_TRUE(drain_calls(archived));
  ASSERT_TRUE(drain_until([&] { return !inboxHolds(itemID); }));
  settle();
  ASSERT_TRUE(manager.canUndo());

  manager.undo();
  EXPECT_TRUE(drain_until([&] { return inboxHolds(itemID); }));
  EXPECT_EQ(sink_->events(), std::vector<std::string>{"undo"});
}

}  // namespace
}  // namespace kestrun_test
