// What the inbox stand-ins draw in the main window: the list's rows as sender over subject, the
// selection highlighted, whole rows only; the placeholders of the empty inbox and the sync status.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/inbox/inbox_list_view.h"
#include "app/inbox/sync_status_view.h"
#include "app/inbox/zero_inbox_view.h"
#include "inbox_fixture.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun_test {
namespace {

using Lines = std::vector<std::string>;

// An item of Bob's with the subject.
kestrun::Item mail(const std::string& itemID, const std::string& subject) {
  libkestrun::internal::Item row;
  row.set_ITEMID(itemID);
  row.set_SUBJECT(subject);
  row.set_THREADSENDERS(
      R"({"bob@x.example":{"short_display_name":"Bob","full_display_name":"Bob Stone","is_current_user":false}})");
  return kestrun::Item(std::make_shared<KSItem>(nullptr, row));
}

// The recorded drawing of `view` without its text's fonts and colours.
Lines drawing(kui::View& view) {
  kui::RecordingDrawContext context;
  view.drawRect(context, view.bounds());
  Lines lines;
  for (const std::string& operation : context.operations()) {
    const size_t cut = operation.rfind(" #");
    lines.push_back(operation.rfind("text ", 0) == 0 ? operation.substr(0, operation.rfind(" Helvetica", cut))
                                                     : operation);
  }
  return lines;
}

TEST_F(InboxTest, ListDrawsTheRowsThatFitWithTheSelectionHighlighted) {
  auto view = std::dynamic_pointer_cast<kestrun::InboxListView>(inbox_->view());
  ASSERT_TRUE(view);
  inbox_->setRows({mail("a", "Lunch"), "b", mail("c", "Not shown")});
  inbox_->selectRowWithItemID("b", false);
  inbox_->selectionDidChange();
  // A pixel short of the third row, which is then not drawn.
  view->setFrame(kui::Rect(0, 0, 352, 0));
  view->layoutSubtreeIfNeeded();
  EXPECT_EQ(view->titleLabel()->frame(), (kui::Rect{12, 6, 328, 19}));
  EXPECT_EQ(view->rowRect(1), (kui::Rect{0, 77, 352, 52}));
  view->setFrame(kui::Rect(0, 0, 352, 180));
  view->layoutSubtreeIfNeeded();
  EXPECT_EQ(drawing(*view), (Lines{
                                "text \"Bob\" at (12, 33, 19.5, 16.25)",
                                "text \"Lunch\" at (12, 51, 32.5, 16.25)",
                                "fill rect(0, 76, 352, 1) #EBEBEBFF",
                                "fill rect(0, 77, 352, 52) #EDEDEDFF",
                                "text \"b\" at (12, 103, 6.5, 16.25)",
                                "fill rect(0, 128, 352, 1) #EBEBEBFF",
                            }))
      << "sender over subject; a row known by its id alone shows the id; the selected row on grey";

  // Moving the selection redraws it; no rows, nothing.
  inbox_->displayPrevItem(nullptr);
  EXPECT_EQ(drawing(*view)[0], "fill rect(0, 25, 352, 52) #EDEDEDFF");
  inbox_->setRows({});
  EXPECT_EQ(drawing(*view), Lines{});
}

// The window places them without giving them a size.
TEST_F(InboxTest, EmptyInboxAndSyncStatusPlaceholdersAreTheirLabelsSize) {
  auto zero = std::make_shared<kestrun::ZeroInboxView>();
  EXPECT_EQ(zero->intrinsicContentSize(), zero->frame().size) << "for the window's constraints";
  const std::vector<std::shared_ptr<kui::View>> views = {zero, std::make_shared<kestrun::SyncStatusView>()};
  for (const std::shared_ptr<kui::View>& view : views) {
    ASSERT_EQ(view->subviews().size(), 1u);
    const kui::Rect label = view->subviews()[0]->frame();
    EXPECT_GT(label.width(), 0);
    EXPECT_GT(label.height(), 0);
    EXPECT_EQ(view->frame().size, label.size);
    EXPECT_EQ(label.origin, (kui::Point{0, 0}));
  }
}

}  // namespace
}  // namespace kestrun_test
