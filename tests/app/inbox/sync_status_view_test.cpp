// What the sync status stand-in draws in the sidebar: a placeholder as large as its label.
#include <gtest/gtest.h>

#include <memory>

#include "app/inbox/sync_status_view.h"
#include "inbox_fixture.h"

namespace kestrun_test {
namespace {

// The window places it without giving it a size.
TEST_F(InboxTest, SyncStatusPlaceholderIsItsLabelsSize) {
  auto view = std::make_shared<kestrun::SyncStatusView>();
  ASSERT_EQ(view->subviews().size(), 1u);
  const kui::Rect label = view->subviews()[0]->frame();
  EXPECT_GT(label.width(), 0);
  EXPECT_GT(label.height(), 0);
  EXPECT_EQ(view->frame().size, label.size);
  EXPECT_EQ(label.origin, (kui::Point{0, 0}));
}

}  // namespace
}  // namespace kestrun_test
