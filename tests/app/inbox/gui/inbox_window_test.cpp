// The inbox in the real main window, over the real core and bridge with the sample mailbox synced
// from the local sync server: the list draws the sample inbox as expected, and a row dragged to
// the right through the X server archives its conversation, which the server then receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_thread_row_view.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/inbox/item_table_view.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "sample_main_window.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using jsonette::Json;
using kui::testing::Picture;
using kui::testing::waitFor;

constexpr int kTolerance = 24;       // per channel, for antialiasing a renderer update may move
constexpr size_t kStrayPixels = 24;  // far fewer than one letter of a sender's name covers
constexpr int32_t kArchived = 3;     // the item state the server stores for an archived item

// The band of a row that shows the conversation's time: it says when the server seeded the
// mailbox, which changes from run to run, so the comparison leaves it out.
constexpr kui::Rect kTimeBand = kui::Rect(250, 4, 82, 24);

class InboxWindowTest : public SampleMainWindowTest {
 protected:
  InboxWindowTest() : SampleMainWindowTest("com.kestrun.inbox-gui-test") {}

  // Where a row of the list lies in the window.
  kui::Rect rowInWindow(int64_t row) const {
    const std::shared_ptr<ItemTableView>& table = inbox_->itemTableView();
    return table->convertRectToView(table->rectOfRow(row), nullptr);
  }

  // The ids of the items the server was sent as archived.
  std::vector<std::string> archivedOnServer() const {
    std::vector<std::string> ids;
    for (const std::string& text : server_->received("ITEM_UPDATE")) {
      std::string error;
      const Json params = Json::parse(text, error);
      if (params["doc"]["state"] == Json(kArchived)) ids.push_back(params["doc"]["_id"].string_value());
    }
    return ids;
  }

  // Whether the conversation pane shows the conversation `itemID` with the page of every open
  // HTML e-mail loaded: each page has reported its height.
  static bool conversationShown(const std::string& itemID) {
    const std::shared_ptr<EmailThreadViewController> thread = EmailThreadViewController::instance();
    if (thread->displayedItemID() != itemID) return false;
    const int64_t rows = thread->tableView()->numberOfRows();
    bool open = false;
    for (int64_t row = 0; row < rows; ++row) {
      auto view = std::dynamic_pointer_cast<EmailThreadRowView>(thread->tableView()->viewAtRow(row, false));
      if (!view || !isOpen(view->state())) continue;
      open = true;
      const std::shared_ptr<EmailBodyWebView>& body = view->expandedView()->bodyWebView();
      if (body && body->bodyHeight() == EmailBodyWebView::kDefaultHeight) return false;
    }
    return open;
  }
};

TEST_F(InboxWindowTest, ShowsTheSampleInbox) {
  std::shared_ptr<MainWindow> window = controller_->mainWindow();
  // The pointer away from the list, where it would light a row's pill.
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.moveTo({8, window->contentView()->bounds().height() - 8}));
  // The conversation view marks the selected conversation read; its row shows it without the dot.
  ASSERT_TRUE(waitFor([&] {
    const std::optional<Item> first = inbox_->itemAtRow(1);
    return first && first->threadRead();
  }));
  // The picture of the window shows the selected conversation with its e-mail's body loaded.
  const std::optional<Item> selected = inbox_->selectedItem();
  ASSERT_TRUE(selected);
  ASSERT_TRUE(waitFor([&] { return conversationShown(selected->itemID()); }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "inbox-window");

  const std::shared_ptr<kui::View> list = inbox_->view();
  const kui::Rect frame = list->convertRectToView(list->bounds(), nullptr);
  EXPECT_EQ(frame.width(), MainWindowController::kItemWidth);
  Picture shown =
      picture->crop(int(frame.minX()), int(frame.minY()), int(frame.width()), int(frame.height()));
  for (int64_t row = 1; row <= inbox_->lastRowNumber(); ++row) {
    const kui::Rect r = rowInWindow(row);
    if (r.minY() >= frame.maxY()) break;
    for (int y = int(r.minY() + kTimeBand.minY()); y < int(r.minY() + kTimeBand.maxY()); ++y) {
      for (int x = int(r.minX() + kTimeBand.minX()); x < int(r.minX() + kTimeBand.maxX()); ++x) {
        const int cx = x - int(frame.minX()), cy = y - int(frame.minY());
        if (cx >= 0 && cy >= 0 && cx < shown.width() && cy < shown.height()) shown.at(cx, cy) = 0xFF808080u;
      }
    }
  }
  kui::testing::savePicture(shown, "inbox-list");
  std::optional<Picture> wanted = kui::testing::expectedPicture(
      std::string(KESTRUN_SOURCE_DIR) + "/tests/app/inbox/gui/expected", "inbox-list", shown);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  kui::testing::PictureDifference difference = shown.compare(*wanted, kTolerance);
  EXPECT_FALSE(difference.sizesDiffer);
  EXPECT_LE(difference.differingPixels, kStrayPixels) << "largest channel difference " << difference.largest;
}

TEST_F(InboxWindowTest, DraggingARowToTheRightArchivesIt) {
  std::shared_ptr<MainWindow> window = controller_->mainWindow();
  // The second row: not the selected one, so the drag moves it alone.
  const std::optional<Item> second = inbox_->itemAtRow(2);
  ASSERT_TRUE(second);
  const std::string id = second->itemID();
  const std::vector<std::string> selected = inbox_->selectedItemIDList();

  // A hand's pace: a step every 20 ms (the processor caps a row's speed), far enough past the
  // 70 points of a short swipe and short of a long one. The row takes each move before the next is
  // sent, so that the picture below is taken once it has taken them all, however busy the machine.
  const kui::Rect r = rowInWindow(2);
  const kui::Point from{r.minX() + 60, r.midY()};
  const std::shared_ptr<ItemCellView> row = inbox_->itemViewAtRow(2);
  ASSERT_TRUE(row);
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.moveTo(from));
  ASSERT_TRUE(input.press());
  for (int step = 1; step <= 15; ++step) {
    waitFor([] { return false; }, std::chrono::milliseconds(20));  // the main loop turns meanwhile
    const double before = row->scrollDistance();
    ASSERT_TRUE(input.moveTo({from.x + 10 * step, from.y}));
    ASSERT_TRUE(waitFor([&] { return row->scrollDistance() != before; })) << "the row follows move " << step;
  }
  // Held there: the row's content has moved aside and the archive's green shows where it was.
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> held = kui::testing::capture(*window);
  ASSERT_TRUE(held);
  kui::testing::savePicture(*held, "inbox-window-dragging");
  const uint32_t uncovered = held->at(int(r.minX() + 20), int(r.minY() + 10));
  EXPECT_GT(Picture::channel(uncovered, 2), 180) << std::hex << uncovered;
  EXPECT_LT(Picture::channel(uncovered, 1), 160) << std::hex << uncovered;
  EXPECT_LT(Picture::channel(uncovered, 3), 160) << std::hex << uncovered;
  ASSERT_TRUE(input.release());

  // The slide ends, the data call archives the item through the core, the live query removes its
  // row, and the server receives the change.
  EXPECT_TRUE(waitFor([&] { return inbox_->rowIndexForItemWithID(id) == -1; }));
  EXPECT_TRUE(waitFor([&] {
    const std::vector<std::string> ids = archivedOnServer();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }));
  EXPECT_EQ(archivedOnServer(), std::vector<std::string>{id}) << "only the dragged row's conversation";
  EXPECT_EQ(inbox_->selectedItemIDList(), selected);
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  kui::testing::savePicture(*kui::testing::capture(*window), "inbox-window-archived");
}

}  // namespace
}  // namespace kestrun
