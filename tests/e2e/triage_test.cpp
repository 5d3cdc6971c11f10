// Triage as a user does it, from the signed-in profile: "e" archives the selected conversation, a
// long drag to the right trashes a row, Shift-click selects several rows for the selection's summary
// and "e" archives them all, Ctrl+Z brings the last change back, and archiving what is left of the
// inbox shows the empty-inbox screen. Each change is checked where it lands: the server's records
// and counts of the sample mailbox, and the list as the window shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/multiselect/multiselect_summary_view.h"
#include "app/inbox/zero_inbox_view.h"
#include "app/shell/main_window_controller.h"
#include "e2e/support/drawn_text.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace {

using kestrun::InboxViewController;
using kestrun::MainWindowController;
using kestrun::MultiselectSummaryView;
using kestrun::ZeroInboxView;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kRowHeight = static_cast<int>(InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(MainWindowController::kSearchFieldLeftMargin);

class TriageTest : public EndToEndTest {
 protected:
  // The program started on the signed-in profile, its main window's picture once it lists the
  // inbox with its first row selected (where that row stands in firstRow_); the server keeps what
  // the program sends from then on.
  std::optional<Picture> openOnTheInbox() { return openOnTheInboxFirstRowSelected(firstRow_); }

  // The texts of the list's row `index` (0 the first) in the picture, as far as the window shows them.
  Picture row(const Picture& picture, int index) const {
    return inboxRow(picture, firstRow_ + index * kRowHeight);
  }
  // The row's middle, where a click or a drag takes it.
  int rowMiddle(int index) const { return firstRow_ + index * kRowHeight + kRowHeight / 2; }

  // The ids of the inbox's conversations at the server, in the list's order: newest first. Fails
  // the test and gives none when the server refuses.
  std::vector<std::string> inboxAtTheServer() const {
    const jsonette::Json answer =
        server_->ask(jsonette::Json::object{{"op", "items"},
                                            {"account_id", kGmailSample.accountID},
                                            {"state", kestrun::toInt(kestrun::ItemState::Inbox)}});
    std::vector<std::string> ids;
    if (answer["ok"] != jsonette::Json(true)) {
      ADD_FAILURE() << "the server did not list the inbox: " << answer.dump();
      return ids;
    }
    for (const jsonette::Json& item : answer["items"].array_items()) ids.push_back(item["id"].string_value());
    return ids;
  }
  // The conversations the program has sent to `state` since the updates were last skipped. A set:
  // an update not yet answered when a user snapshot lands goes out again, the same request.
  std::set<std::string> sentTo(int32_t state) {
    const jsonette::Json received =
        server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "ITEM_UPDATE"}});
    const auto& all = received["params"].array_items();
    std::set<std::string> ids;
    for (size_t i = seenUpdates_; i < all.size(); ++i) {
      const jsonette::Json& doc = all[i]["doc"];
      if (doc["state"].is_number() && doc["state"].int_value() == state)
        ids.insert(doc["_id"].string_value());
    }
    return ids;
  }
  // Forgets the updates received so far.
  void skipSentUpdates() {
    seenUpdates_ =
        server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "ITEM_UPDATE"}})["params"]
            .array_items()
            .size();
  }

  // Waits until the `gone` rows from `index` on left the list and nothing else did: the rows above
  // `index` show the same conversations as in `before`, the first row after `index` shows what row
  // `index + gone` showed, and the next what the row after it showed. So the wait fails when a
  // neighbour of the rows meant goes in their place.
  std::optional<Picture> waitForRowsToLeave(const Picture& before, int index, int gone) {
    return waitForPicture(*main_, [&](const Picture& now) {
      for (int above = 0; above < index; ++above)
        if (!sameConversationRow(row(now, above), row(before, above))) return false;
      return sameConversationRow(row(now, index), row(before, index + gone)) &&
             sameConversationRow(row(now, index + 1), row(before, index + gone + 1));
    });
  }

  // Drags the list's row `index` to the right far enough for a long swipe: the pointer goes down on
  // it, moves in small steps at a user's pace (the row follows it damped, and a move too fast for
  // the velocity cap would count for less) until the row has travelled past the long distance, and
  // goes up; then the pointer leaves the window so that no row shows it hovering.
  void dragRight(int index) {
    const kestrun::AnimConsts& tuning = kestrun::AnimConsts::inst();
    EXPECT_TRUE(swipeRow(main_->id, rowMiddle(index), kListLeft + kRowHeight / 2,
                         tuning.longSwipeThreshold() + tuning.shortSwipeThreshold() / 4, +1));
  }

  // Clicks the list's row `index`, with Shift held when `extend`; then the pointer leaves the window.
  void clickRow(int index, bool extend) {
    std::vector<std::string> input;
    if (extend) input = {"keydown", "shift"};
    input.insert(input.end(), {"mousemove", "--sync", "--window", std::to_string(main_->id),
                               std::to_string(kListLeft + kRowHeight / 2), std::to_string(rowMiddle(index)),
                               "click", "1"});
    if (extend) input.insert(input.end(), {"keyup", "shift"});
    input.insert(input.end(), {"mousemove", "10000", "10000"});
    EXPECT_TRUE(kui::testing::xdotool(input));
  }

  // Where the selection's summary shows its title: a label centred across the summary, which fills
  // the window right of the list, and above its middle (multiselect_summary_view.h).
  kui::Rect titleArea(const Picture& picture) const {
    const double left = kListLeft + MainWindowController::kItemWidth + MainWindowController::kPaneMargin;
    const double top = firstRow_ - InboxViewController::kHeaderRowHeight;
    const kui::Size size = MultiselectSummaryView::kTitleSize;
    const kui::Point centre{(left + picture.width() - MainWindowController::kPaneMargin) / 2,
                            (top + picture.height()) / 2 - MultiselectSummaryView::kTitleAboveCentre};
    return kui::Rect(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
  }

  // What the window shows right of the list, where the conversation or the selection's summary is.
  Picture pane(const Picture& picture) const {
    const int left = kListLeft + static_cast<int>(MainWindowController::kItemWidth);
    return picture.crop(left, firstRow_, picture.width() - left, picture.height() - firstRow_);
  }

  int firstRow_ = 0;
  size_t seenUpdates_ = 0;
};

// One launch: archive by key, trash by drag, archive a selection of three, undo.
TEST_F(TriageTest, KeyDragSelectionAndUndo) {
  std::optional<Picture> shown = openOnTheInbox();
  ASSERT_TRUE(shown);
  std::map<int, int> counts = itemStates();
  const int inbox = kestrun::toInt(kestrun::ItemState::Inbox),
            archive = kestrun::toInt(kestrun::ItemState::Archive),
            trash = kestrun::toInt(kestrun::ItemState::Trash);
  ASSERT_GE(counts[inbox], 8);

  // "e" archives the selected first row, the newest conversation: the second row becomes the first,
  // and the third stands second.
  std::vector<std::string> listed = inboxAtTheServer();
  ASSERT_GE(listed.size(), 8u);
  focus(*main_);
  key("e");
  --counts[inbox];
  ++counts[archive];
  ASSERT_TRUE(waitForItemStates(counts));
  EXPECT_EQ(sentTo(archive), std::set<std::string>{listed[0]}) << "another conversation than the first went";
  skipSentUpdates();
  shown = waitForRowsToLeave(*shown, 0, 1);
  ASSERT_TRUE(shown) << "the list lost another row than the selected first";

  // A long drag to the right trashes the second row, which is not selected: the first stays.
  listed = inboxAtTheServer();
  ASSERT_GE(listed.size(), 2u);
  dragRight(1);
  --counts[inbox];
  ++counts[trash];
  ASSERT_TRUE(waitForItemStates(counts));
  EXPECT_EQ(sentTo(trash), std::set<std::string>{listed[1]}) << "another conversation than the dragged went";
  skipSentUpdates();
  shown = waitForRowsToLeave(*shown, 1, 1);
  ASSERT_TRUE(shown) << "the list lost another row than the dragged second";

  // A click on the first row and a Shift-click on the third select three: the selection's summary
  // takes the conversation's place and counts them. "e" archives the three: one ITEM_UPDATE for
  // each, all sent together in one message; the server's record keeps no message boundaries, so
  // the test sees three updates, of the three newest conversations.
  char titleText[64];
  std::snprintf(titleText, sizeof titleText, MultiselectSummaryView::kTitleFormat, 3ul);
  const std::optional<Picture> title =
      drawnText(titleText, kestrun::PellavineFont::h1(), kestrun::PellavineColor::kestrunDarkestGrayColor(),
                MultiselectSummaryView::kTitleSize);
  ASSERT_TRUE(title);
  const Picture conversation = pane(*shown);
  listed = inboxAtTheServer();
  ASSERT_GE(listed.size(), 3u);
  const std::set<std::string> firstThree(listed.begin(), listed.begin() + 3);
  clickRow(0, false);
  clickRow(2, true);
  const std::optional<Picture> summary = waitForPicture(*main_, [&](const Picture& picture) {
    const auto plates = selectedRowPlates(picture);
    return plates.size() == 1 && plates.front().first == firstRow_ &&
           plates.front().second == firstRow_ + 3 * kRowHeight &&
           !pane(picture).compare(conversation, 0).matches() &&
           showsPart(picture, *title, titleArea(picture));
  });
  ASSERT_TRUE(summary) << "no summary of the three, counting them";
  focus(*main_);
  key("e");
  counts[inbox] -= 3;
  counts[archive] += 3;
  ASSERT_TRUE(waitForItemStates(counts));
  const std::set<std::string> three = sentTo(archive);
  EXPECT_EQ(three, firstThree);
  skipSentUpdates();
  shown = waitForRowsToLeave(*summary, 0, 3);
  ASSERT_TRUE(shown) << "the list lost other rows than the three selected";

  // Ctrl+Z brings the three back to the inbox. Should the program ask first, Return answers its
  // alert with the default button.
  key("ctrl+z");
  counts[inbox] += 3;
  counts[archive] -= 3;
  bool asked = false;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const TopLevel& window : display_->shown(program_->pid())) {
          if (window.transientFor != main_->id || asked) continue;
          focus(window);
          key("Return");
          asked = true;
        }
        return itemStates() == counts;
      },
      kWait))
      << "the conversations are not back in the inbox" << (asked ? " after the alert was answered" : "");
  EXPECT_EQ(sentTo(inbox), three);
  // And the list shows them again, above the rows that stood below them. Going back to the inbox
  // makes each of them new there, so their own order is that of the undo's moves.
  EXPECT_TRUE(waitForPicture(*main_, [&](const Picture& now) {
    std::set<int> found;
    for (int index = 0; index < 3; ++index) {
      for (int before = 0; before < 3; ++before)
        if (sameConversationRow(row(now, index), row(*summary, before))) found.insert(before);
    }
    return found.size() == 3 && sameConversationRow(row(now, 3), row(*summary, 3)) &&
           sameConversationRow(row(now, 4), row(*summary, 4));
  })) << "the list does not show the three again";
}

// Select all and "e" empties the inbox: the list shows no row and the empty-inbox screen stands in
// the middle of the window.
TEST_F(TriageTest, ArchivingTheWholeInboxShowsTheEmptyInboxScreen) {
  const std::optional<Picture> listed = openOnTheInbox();
  ASSERT_TRUE(listed);
  std::map<int, int> counts = itemStates();
  // A click on the first row gives the list the keyboard, as a user's would; Ctrl+A selects every
  // row, down past the window's bottom.
  clickRow(0, false);
  focus(*main_);
  key("ctrl+a");
  ASSERT_TRUE(waitForPicture(*main_, [&](const Picture& picture) {
    const auto plates = selectedRowPlates(picture);
    return plates.size() == 1 && plates.front().first == firstRow_ &&
           plates.front().second == picture.height();
  }));
  key("e");
  counts[kestrun::toInt(kestrun::ItemState::Archive)] += counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  counts.erase(kestrun::toInt(kestrun::ItemState::Inbox));
  ASSERT_TRUE(waitForItemStates(counts));
  // Right of the sidebar the window is blank but for the screen: a square of its size centred on
  // the window across and on the list's middle down, which says the inbox is done.
  const std::optional<Picture> done =
      drawnText(ZeroInboxView::kSubtext, kestrun::PellavineFont::inboxZeroFont(),
                ZeroInboxView::kSubtextColor, ZeroInboxView::kSize);
  ASSERT_TRUE(done);
  const std::optional<Picture> empty = waitForPicture(*main_, [&](const Picture& picture) {
    const int listTop = firstRow_ - static_cast<int>(InboxViewController::kHeaderRowHeight);
    const kui::Size side = ZeroInboxView::kSize;
    const kui::Rect screen(std::floor((picture.width() - side.width) / 2),
                           std::floor((listTop + picture.height() - side.height) / 2), side.width,
                           side.height);
    for (int y = firstRow_; y < picture.height(); ++y) {
      for (int x = kListLeft; x < picture.width(); ++x) {
        if (picture.at(x, y) != kWhitePixel && !screen.contains({x + 0.5, y + 0.5})) return false;
      }
    }
    return showsPart(picture, *done, screen);
  });
  EXPECT_TRUE(empty) << "no empty-inbox screen alone right of the sidebar";
}

}  // namespace
}  // namespace e2e
