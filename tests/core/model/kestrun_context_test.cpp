// The unit of work shared by every context: new objects join the cache and the pending set once.
// The commit and the change set it records are tested on the database context, whose commit is
// the one the core runs.
#include "core/model/kestrun_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/model/ks_item.h"
#include "model_fixtures.h"

namespace {

class KestrunContextTest : public ::testing::Test {
 protected:
  std::shared_ptr<KSItem> newItem(const std::string& id) {
    auto item = std::static_pointer_cast<KSItem>(context_.createObject("KSITEM", id));
    item->setItemID(id);
    return item;
  }

  kestrun_test::CachingContext context_;
};

TEST_F(KestrunContextTest, NewObjectWithItsIdIsQueuedOnce) {
  auto item = newItem("I1");
  item->setSubject("a second column");
  EXPECT_EQ(context_.pendingCount(), 1u);
  EXPECT_TRUE(item->isInserted());
  EXPECT_EQ(context_.cached("KSITEM", "I1"), item);
  EXPECT_EQ(context_.createObject("KSCALENDAR", "C1"), nullptr);
  EXPECT_EQ(context_.pendingCount(), 1u);
}

}  // namespace
