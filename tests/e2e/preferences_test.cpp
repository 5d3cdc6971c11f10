// The preferences as a user meets them, from the signed-in profile, opened with Ctrl+, and worked
// with the pointer and the keys: the Snoozes pane's "Later Today" set to one hour makes the defer
// picker's "Later Today" an hour from now; "Mark swipes as read" cleared leaves a conversation
// archived by a swipe unread; the Lists pane makes, renames and deletes a list and moves one by a
// drag; the Auto-Swipe pane's cross turns a rule off. Each change is checked where it lands: the
// server's records and the pane's picture. A list's place is kept on this computer only, so the
// pane shows it again after the program quits and starts anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/controls/labels.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/preferences/auto_swipe_preferences.h"
#include "app/preferences/preferences_date_picker.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_table_cells.h"
#include "app/preferences/preferences_window.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/preferences/rules_table_cell_view.h"
#include "app/preferences/rules_view.h"
#include "app/preferences/snoozes_preferences.h"
#include "app/shell/main_window_controller.h"
#include "e2e/support/drawn_text.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "e2e/support/preferences_window.h"
#include "tools/sync_server/rule_values.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace preferences_test {

using jsonette::Json;
using kestrun::KTPreferencesTableView;
using kestrun::PreferencesWindowController;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kPaneRow = static_cast<int>(KTPreferencesTableView::kRowHeight);
constexpr int kPaneWidth = static_cast<int>(KTPreferencesTableView::kWidth);
constexpr int kPaneLeft = static_cast<int>(PreferencesWindowController::kSidebarInset +
                                           kestrun::PreferencesSidebarViewController::kWidth +
                                           PreferencesWindowController::kSidebarToPaneGap);
// A row's content stands this far inside its ends; a click goes this far inside a control.
constexpr int kRowInset = static_cast<int>(kestrun::KTPreferencesTableViewCell::kSideInset);
constexpr int kInside = 4;
// A list's row ends in its cross, which deletes it, this far from the row's right end; the Edit
// link stands a row inset left of the cross, so a row inset from the cross's right end is on it.
constexpr int kCrossRight = static_cast<int>(kestrun::KTPreferencesTableViewLabelCell::kTrailingControlInset);
constexpr int kOnCross = kCrossRight + kRowInset / 2;
// A row's one link ("Create New List", "Done") ends a row inset from the row's right end.
constexpr int kLinkEnd = kRowInset + kInside;

constexpr int kRowHeight = static_cast<int>(kestrun::InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin);

class PreferencesTest : public PreferencesWindowTest {
 protected:
  // The program on the signed-in profile, its inbox listed with the first row selected; the
  // server keeps what the program sends from then on.
  bool open() {
    const std::optional<Picture> shown = openOnTheInboxFirstRowSelected(firstRow_);
    return shown.has_value();
  }

  // The params of every request of `method` the server kept.
  std::vector<Json> received(const std::string& method) const {
    return server_->ask(Json::object{{"op", "received"}, {"method", method}})["params"].array_items();
  }
  // Waits until the server kept a request of `method` that answers `wanted`; false (the test
  // failed with `what`) after kWait.
  bool waitForRequest(const std::string& method, const std::function<bool(const Json&)>& wanted,
                      const std::string& what) {
    std::vector<Json> all;
    const bool found = waitUntil(
        [&] {
          all = received(method);
          return std::any_of(all.begin(), all.end(), wanted);
        },
        kWait);
    EXPECT_TRUE(found) << "the server has no " << method << " " << what << "; it has " << Json(all).dump();
    return found;
  }
  // The ids of the mailbox's conversations in `state`, in the order the program lists a place.
  std::vector<std::string> itemsIn(int32_t state) const {
    const Json answer =
        server_->ask(Json::object{{"op", "items"}, {"account_id", kGmailSample.accountID}, {"state", state}});
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    std::vector<std::string> ids;
    for (const Json& item : answer["items"].array_items()) ids.push_back(item["id"].string_value());
    return ids;
  }
  // The mailbox's conversations that hold mail not read, as the server keeps them.
  std::set<std::string> unreadItems() const {
    const Json answer = server_->ask(Json::object{{"op", "unread_items"}, {"account_id", kGmailSample.accountID}});
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    std::set<std::string> ids;
    for (const Json& id : answer["items"].array_items()) ids.insert(id.string_value());
    return ids;
  }

  // The preferences window on the pane of sidebar row `panel`, once the pane's row `landmarkRow`
  // shows its label `landmark`.
  std::optional<TopLevel> openPreferencesAt(int panel, const std::string& landmark, int landmarkRow) {
    std::optional<TopLevel> window = openPreferences(panel);
    if (!window || !waitForLabel(*window, landmark, landmarkRow)) return std::nullopt;
    return window;
  }

  // A label of a pane's row as the rows draw it, laid out at its own width.
  static std::optional<Picture> label(const std::string& text) {
    const kui::Font& font = kestrun::PellavineFont::h3();
    return drawnText(text, font, kestrun::PellavineColor::kestrunDarkestGrayColor(),
                     kestrun::KTLabel::boundingRectFromString(text, font, 0).size);
  }
  // The top of the pane's row `row`, from `sectionTop` (the pane's top when 0).
  int rowTop(int row, int sectionTop = 0) const { return paneTop() + sectionTop + row * kPaneRow; }
  int rowMiddleY(int row, int sectionTop = 0) const { return rowTop(row, sectionTop) + kPaneRow / 2; }
  // Whether the row at `top` shows `text` at its left end.
  static bool showsLabel(const Picture& picture, const Picture& text, int top) {
    return findsText(picture, text, kui::Rect(kPaneLeft, top, 2 * kRowInset, kPaneRow)).has_value();
  }
  // Waits until the pane's row `row` shows `text`; the picture then.
  std::optional<Picture> waitForLabel(const TopLevel& window, const std::string& text, int row) {
    const std::optional<Picture> drawn = label(text);
    EXPECT_TRUE(drawn) << "could not draw " << text;
    if (!drawn) return std::nullopt;
    std::optional<Picture> shown =
        waitForPicture(window, [&](const Picture& picture) { return showsLabel(picture, *drawn, rowTop(row)); });
    EXPECT_TRUE(shown) << "the pane's row " << row << " does not show \"" << text << "\"";
    return shown;
  }
  // The first of the pane's rows, from `from` on, that shows `text` in the picture; -1 when none.
  int rowShowing(const Picture& picture, const Picture& text, int from) const {
    for (int row = from; rowTop(row + 1) <= picture.height(); ++row)
      if (showsLabel(picture, text, rowTop(row))) return row;
    return -1;
  }

  // Closes the window with its close button, as a window manager asks; waits until it has gone.
  bool closeWindow(const TopLevel& window) {
    EXPECT_TRUE(display_->askToClose(window.id));
    const bool gone = waitForWindowGone(window.id);
    EXPECT_TRUE(gone) << "the preferences window stays open";
    return gone;
  }
  // Waits for a window of the program other than `besides` (a menu, a picker, an alert) and gives
  // it the keyboard.
  std::optional<TopLevel> waitForOther(const std::set<WindowId>& besides) {
    std::optional<TopLevel> other =
        waitForWindow(*program_, [&](const TopLevel& window) { return besides.count(window.id) == 0; });
    if (other) focus(*other);
    return other;
  }
  // Waits until the program shows only windows of `kept`.
  bool waitForOnly(const std::set<WindowId>& kept) {
    return waitUntil(
        [&] {
          for (const TopLevel& window : display_->shown(program_->pid()))
            if (kept.count(window.id) == 0) return false;
          return true;
        },
        kWait);
  }

  // The main window's list: the middle of row `index`.
  int rowMiddle(int index) const { return firstRow_ + index * kRowHeight + kRowHeight / 2; }
  // Archives, by a short swipe, the first conversation the inbox lists, of those in view, that
  // the server has unread; its id, or "" when none is in view (the test failed).
  std::string swipeAnUnreadConversation(std::map<int, int>& counts) {
    const std::vector<std::string> inbox = itemsIn(kestrun::toInt(kestrun::ItemState::Inbox));
    const std::set<std::string> unread = unreadItems();
    const std::optional<Picture> shown = display_->picture(main_->id);
    if (!shown) return "";
    // Past the first row, which is selected.
    for (int index = 1; index < static_cast<int>(inbox.size()) && rowMiddle(index + 1) < shown->height(); ++index) {
      if (unread.count(inbox[index]) == 0) continue;
      // Past the short swipe distance and well short of the long one: archive, not trash.
      const kestrun::AnimConsts& tuning = kestrun::AnimConsts::inst();
      EXPECT_TRUE(swipeRow(main_->id, rowMiddle(index), kListLeft + kRowHeight / 2,
                           (tuning.shortSwipeThreshold() + tuning.longSwipeThreshold()) / 2.0, +1));
      --counts[kestrun::toInt(kestrun::ItemState::Inbox)];
      ++counts[kestrun::toInt(kestrun::ItemState::Archive)];
      if (!waitForItemStates(counts, " after a swipe of row " + std::to_string(index))) return "";
      const std::vector<std::string> archived = itemsIn(kestrun::toInt(kestrun::ItemState::Archive));
      EXPECT_NE(std::find(archived.begin(), archived.end(), inbox[index]), archived.end())
          << "another conversation than the swiped went";
      return inbox[index];
    }
    ADD_FAILURE() << "no unread conversation in view";
    return "";
  }

  // How many lists the Lists pane's picture shows: its rows under the header that draw a cross.
  int listRows(const Picture& picture) const {
    const int right = kPaneLeft + kPaneWidth - kCrossRight;
    int rows = 0;
    for (int row = 1; rowTop(row + 1) <= picture.height(); ++row, ++rows) {
      bool inked = false;
      for (int y = rowTop(row); y < rowTop(row + 1) && !inked; ++y)
        for (int x = right - kRowInset; x < right && !inked; ++x) inked = picture.at(x, y) != kWhitePixel;
      if (!inked) break;
    }
    return rows;
  }
  // Waits until the pane's rows from the first list on show `text`; that row, or -1 after kWait.
  int waitForRow(const TopLevel& window, const std::string& text) {
    const std::optional<Picture> drawn = label(text);
    int row = -1;
    if (drawn)
      waitForPicture(window, [&](const Picture& picture) { return (row = rowShowing(picture, *drawn, 1)) > 0; });
    EXPECT_GT(row, 0) << "the pane shows no row of \"" << text << "\"";
    return row;
  }
  // Clicks the pane's row `row` this far left of the row's right end.
  void clickRowEnd(const TopLevel& window, int row, int fromRight) {
    click(window, kPaneLeft + kPaneWidth - fromRight, rowMiddleY(row));
    movePointerAway();
  }

  // The part of the pane's row whose top is `top` that shows its name, within its ends and above
  // its separator.
  static Picture nameOf(const Picture& picture, int top) {
    return picture.crop(kPaneLeft + kRowInset / 2, top + 2, kPaneWidth / 2, kPaneRow - 4);
  }
  // The spans of columns the pane's row `row` inks, from its right end leftwards: a control or a
  // link each, as a gap wider than the space between two letters ends one. A space between two
  // words is about as wide, so this holds for rows of one-word names.
  std::vector<std::pair<int, int>> inkedSpans(const Picture& picture, int row) const {
    constexpr int kGap = 6;
    std::vector<std::pair<int, int>> spans;
    int blank = kGap;
    for (int x = kPaneLeft + kPaneWidth - 1; x >= kPaneLeft; --x) {
      bool inked = false;
      for (int y = rowTop(row) + 2; y < rowTop(row + 1) - 2 && !inked; ++y) inked = picture.at(x, y) != kWhitePixel;
      if (!inked) {
        ++blank;
        continue;
      }
      if (blank >= kGap) spans.emplace_back(x, x);
      spans.back().first = x;
      blank = 0;
    }
    return spans;
  }

  int firstRow_ = 0;
};

// "Later Today" chosen as "in 1 hour" in the Snoozes pane, and the pane closed with the window:
// the server has the preference, and a conversation deferred with the picker's "Later Today"
// comes back an hour from the moment it was chosen.
TEST_F(PreferencesTest, LaterTodayInOneHour) {
  ASSERT_TRUE(open());
  std::map<int, int> counts = itemStates();
  constexpr int kLaterTodayRow = static_cast<int>(kestrun::SnoozesView::kLaterTodayRow);
  const std::optional<TopLevel> preferences =
      openPreferencesAt(PreferencesWindowController::kSnoozesPanel, "Later Today", kLaterTodayRow);
  ASSERT_TRUE(preferences);
  // The pop-up, as wide as a time picker, stands at the row's right end; Home goes to its menu's
  // first entry, "in 1 hour", wherever the highlight opened.
  constexpr int kPopUpWidth = static_cast<int>(kestrun::KTPreferencesDatePickerView::kWidth);
  click(*preferences, kPaneLeft + kPaneWidth - kRowInset - kPopUpWidth / 2, rowMiddleY(kLaterTodayRow));
  ASSERT_TRUE(waitForOther({main_->id, preferences->id})) << "no menu after a click on the pop-up";
  key("Home");
  key("Return");
  ASSERT_TRUE(waitForOnly({main_->id, preferences->id})) << "the menu stays open";
  ASSERT_TRUE(closeWindow(*preferences));
  ASSERT_TRUE(waitForRequest(
      "PREFERENCE_UPDATE",
      [](const Json& update) { return update["preferences"][kHoursForLaterToday] == Json(1); },
      std::string("of ") + kHoursForLaterToday + " to 1"));

  // Ctrl+D opens the defer picker on "Later Today" for the selected first row; Return takes it.
  const std::string deferredID = itemsIn(kestrun::toInt(kestrun::ItemState::Inbox)).front();
  focus(*main_);
  key("ctrl+d");
  ASSERT_TRUE(waitForOther({main_->id})) << "no defer picker after Ctrl+D";
  const time_t chosenFrom = std::time(nullptr);
  key("Return");
  --counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  ++counts[kestrun::toInt(kestrun::ItemState::Later)];
  ASSERT_TRUE(waitForItemStates(counts));
  const time_t chosenBy = std::time(nullptr);
  std::vector<time_t> reminders;
  for (const Json& params : received("ITEM_UPDATE")) {
    const Json& doc = params["doc"];
    if (doc["_id"].string_value() == deferredID && doc["deferral_data"]["remind_at"].is_number())
      reminders.push_back(static_cast<time_t>(doc["deferral_data"]["remind_at"].number_value() / 1000));
  }
  ASSERT_FALSE(reminders.empty()) << "the server has no reminder time for the deferred conversation";
  // "Later Today" is the moment of the choice and the preference's hours.
  constexpr time_t kHour = 3600;
  for (const time_t remindAt : reminders) {
    EXPECT_GE(remindAt, chosenFrom + kHour);
    EXPECT_LE(remindAt, chosenBy + kHour);
  }
  EXPECT_TRUE(waitForOnly({main_->id}));
}

// An unread conversation archived by a swipe is read at the server while "Mark swipes as read" is
// on, as it is at first; with the box cleared in the Advanced pane, the next one archived so stays
// unread.
TEST_F(PreferencesTest, SwipesLeaveMailUnreadWithMarkSwipesAsReadOff) {
  ASSERT_TRUE(open());
  std::map<int, int> counts = itemStates();
  const std::string read = swipeAnUnreadConversation(counts);
  ASSERT_FALSE(read.empty());
  EXPECT_TRUE(waitUntil([&] { return unreadItems().count(read) == 0; }, kWait))
      << "the conversation archived with swipes marked read is unread at the server";

  // A click on the box in the Advanced pane, and the server's record of the setting it leaves. The
  // box stands left of its label, from the row's top as the label's text does.
  const std::optional<Picture> mark = label("Mark swipes as read");
  ASSERT_TRUE(mark);
  constexpr int kBoxLeft = kPaneLeft + static_cast<int>(kestrun::KTPreferencesTableViewButtonCell::kButtonInset);
  auto clickTheBox = [&](int setting) {
    std::optional<TopLevel> preferences = openPreferences(PreferencesWindowController::kAdvancedPanel);
    if (!preferences) return false;
    std::optional<kui::Point> found;
    if (!waitForPicture(*preferences, [&](const Picture& picture) {
          found = findsText(picture, *mark, kui::Rect(kBoxLeft, paneTop(), 4 * kRowInset, picture.height()));
          return found.has_value();
        })) {
      ADD_FAILURE() << "the Advanced pane shows no \"Mark swipes as read\"";
      return false;
    }
    click(*preferences, kBoxLeft + kInside, static_cast<int>(found->y) + mark->height() / 2);
    return waitForRequest(
               "PREFERENCE_UPDATE",
               [&](const Json& update) { return update["preferences"][kSwipesReadPreference] == Json(setting); },
               std::string("of ") + kSwipesReadPreference + " to " + std::to_string(setting)) &&
           closeWindow(*preferences);
  };
  ASSERT_TRUE(clickTheBox(kSwipesLeftUnread));

  const std::string unread = swipeAnUnreadConversation(counts);
  ASSERT_FALSE(unread.empty());

  // The box ticked again, which also leaves the profile as it was found: the server has this
  // request only after all the swipe sent, so a read sent late, in a batch of its own, is in by
  // then too.
  ASSERT_TRUE(clickTheBox(kSwipesMarkedRead));
  EXPECT_EQ(unreadItems().count(unread), 1u) << "the conversation archived by a swipe is read at the server";
}

// A list made in the Lists pane from a typed name and deleted with its row's cross: the server has
// both changes, and the pane shows the list and then no longer.
TEST_F(PreferencesTest, AListMadeAndDeleted) {
  ASSERT_TRUE(open());
  const std::optional<TopLevel> preferences = openPreferences(PreferencesWindowController::kListsPanel);
  ASSERT_TRUE(preferences);
  // The sample profile's lists show that the pane is the Lists pane before its rows are counted.
  // One of them is enough: the ink matcher now and then misses a name whose glyphs the window
  // placed at another fraction of a pixel than the test's drawing.
  std::vector<Picture> samples;
  for (const char* name : {"Receipts", "Travel", "Family"})
    if (std::optional<Picture> drawn = label(name)) samples.push_back(*drawn);
  ASSERT_FALSE(samples.empty());
  ASSERT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) {
    return std::any_of(samples.begin(), samples.end(),
                       [&](const Picture& sample) { return rowShowing(picture, sample, 1) > 0; });
  })) << "the Lists pane shows none of the sample profile's lists";
  int lists = 0;
  ASSERT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) { return (lists = listRows(picture)) > 1; }))
      << "the Lists pane shows no lists";

  // "Create New List" stands at the header's right end; it adds a row that takes the typed name,
  // and the row's "Done", at its right end, makes the list.
  const std::string made = "Kestrel";
  clickRowEnd(*preferences, 0, kLinkEnd);
  ASSERT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) {
    if (rowTop(lists + 2) > picture.height()) return false;
    for (int y = rowTop(lists + 1); y < rowTop(lists + 2); ++y)
      for (int x = kPaneLeft; x < kPaneLeft + kPaneWidth; ++x)
        if (picture.at(x, y) != kWhitePixel) return true;
    return false;
  })) << "no row for the new list's name";
  // A new window gets no keyboard of its own here: the keys would go to the main window.
  focus(*preferences);
  type(made);
  clickRowEnd(*preferences, lists + 1, kLinkEnd);
  std::string listID;
  ASSERT_TRUE(waitForRequest(
      "LIST_SAVE",
      [&](const Json& params) {
        if (params["doc"]["name"].string_value() != made) return false;
        listID = params["doc"]["_id"].string_value();
        return true;
      },
      "of a list named " + made));
  const int row = waitForRow(*preferences, made);
  ASSERT_GT(row, 0);

  // The cross asks first; OK deletes the list.
  clickRowEnd(*preferences, row, kOnCross);
  ASSERT_TRUE(waitForOther({main_->id, preferences->id})) << "no question after a click on the cross";
  key("Return");
  ASSERT_TRUE(waitForRequest(
      "LIST_DELETE", [&](const Json& params) { return params["doc"]["_id"].string_value() == listID; },
      "of " + made));
  EXPECT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) { return listRows(picture) == lists; }))
      << "the pane still shows the deleted list";
}

// A list renamed in the Lists pane: its "Edit" opens the name for typing, all of it selected; the
// name typed over it and the row's "Done" reach the server as the list's new name, which the row
// then shows.
TEST_F(PreferencesTest, AListRenamed) {
  ASSERT_TRUE(open());
  const std::optional<TopLevel> preferences = openPreferences(PreferencesWindowController::kListsPanel);
  ASSERT_TRUE(preferences);
  // One of the sample profile's lists, whichever the ink matcher finds first (see above).
  std::string before;
  int row = -1;
  std::vector<std::pair<std::string, Picture>> samples;
  for (const char* name : {"Travel", "Receipts", "Family"})
    if (std::optional<Picture> drawn = label(name)) samples.emplace_back(name, *drawn);
  ASSERT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) {
    for (const auto& [name, drawn] : samples)
      if ((row = rowShowing(picture, drawn, 1)) > 0) {
        before = name;
        return true;
      }
    return false;
  })) << "the Lists pane shows none of the sample profile's lists";
  const std::string after = "Voyages";
  // The row's cross stands at its right end, its "Edit" left of it.
  std::vector<std::pair<int, int>> spans;
  const std::optional<Picture> shown = waitForPicture(
      *preferences, [&](const Picture& picture) { return (spans = inkedSpans(picture, row)).size() > 2; });
  ASSERT_TRUE(shown) << "the row of " << before << " shows no Edit beside its cross";
  click(*preferences, (spans[1].first + spans[1].second) / 2, rowMiddleY(row));
  movePointerAway();
  ASSERT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) {
    return inkedSpans(picture, row).size() < spans.size();
  })) << "the row did not turn into a name field with Done";
  focus(*preferences);
  type(after);
  clickRowEnd(*preferences, row, kLinkEnd);
  EXPECT_TRUE(waitForRequest(
      "LIST_UPDATE",
      [&](const Json& params) { return params["doc"]["name"] == Json(after) && params["prev_name"] == Json(before); },
      "of " + before + " to " + after));
  // The row shows the new name again, with its Edit.
  const std::optional<Picture> renamed = label(after);
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) {
    return inkedSpans(picture, row).size() == spans.size() && rowShowing(picture, *renamed, 1) == row;
  })) << "the row does not show the new name";
}

// The first list dragged below the third in the Lists pane: the pane shows the lists in the new
// order, and shows it again after the program quits and starts anew, the order being kept on this
// computer.
TEST_F(PreferencesTest, AListDraggedBelowTheThird) {
  ASSERT_TRUE(open());
  std::optional<TopLevel> preferences = openPreferences(PreferencesWindowController::kListsPanel);
  ASSERT_TRUE(preferences);
  const std::optional<Picture> before =
      waitForPicture(*preferences, [&](const Picture& picture) { return listRows(picture) >= 3; });
  ASSERT_TRUE(before) << "the Lists pane shows fewer than three lists";
  // Rows 1 to 3 show, in that order, what rows 2, 3 and 1 showed.
  auto moved = [&](const Picture& picture) {
    for (const auto& [now, was] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 1}})
      if (!nameOf(picture, rowTop(now)).compare(nameOf(*before, rowTop(was)), 0).matches()) return false;
    return true;
  };
  // Pressed on the first list's name, the pointer moves at a user's pace to the lower half of the
  // third row, which drops below it, and lets go.
  ASSERT_TRUE(dragVertically(preferences->id, kPaneLeft + 2 * kRowInset, rowMiddleY(1), rowTop(3) + 3 * kPaneRow / 4));
  ASSERT_TRUE(waitForPicture(*preferences, moved)) << "the lists are not in the new order";

  ASSERT_TRUE(closeWindow(*preferences));
  ASSERT_TRUE(quitProgram());
  ASSERT_TRUE(launchToMainWindow());
  ASSERT_TRUE(waitForPicture(*main_, inboxListed)) << "the program started anew lists no inbox";
  preferences = openPreferences(PreferencesWindowController::kListsPanel);
  ASSERT_TRUE(preferences);
  EXPECT_TRUE(waitForPicture(*preferences, moved)) << "the program started anew shows the lists' old order";
}

// A rule's cross in the Auto-Swipe pane turns that rule, and no other, off at the server, and its
// row leaves the pane.
TEST_F(PreferencesTest, ARuleDeleted) {
  ASSERT_TRUE(open());
  auto serverRules = [&] {
    std::map<std::string, Json> rules;
    const Json answer = server_->ask(Json::object{{"op", "rules"}, {"user_id", kMaya.uid}});
    for (const Json& rule : answer["rules"].array_items())
      rules[rule["_id"].string_value()] = rule;
    return rules;
  };
  const std::map<std::string, Json> before = serverRules();
  ASSERT_FALSE(before.empty()) << "the server keeps no rules for the user";
  const std::optional<TopLevel> preferences = openPreferences(PreferencesWindowController::kAutoSwipeRulesPanel);
  ASSERT_TRUE(preferences);
  // The rules' header stands under the check box's section, and the first rule under it.
  const int firstRuleTop = static_cast<int>(kestrun::EnableAutoSwipeView::kHeight +
                                            kestrun::PreferencesMainView::kSectionGap) +
                           kPaneRow;
  constexpr int kRuleInset = static_cast<int>(kestrun::RulesTableCellView::kInset);
  constexpr int kRuleControl = static_cast<int>(kestrun::RulesTableCellView::kControlSize);
  constexpr int kTitleLeft = kPaneLeft + 2 * kRuleInset + kRuleControl;
  // A rule's title, right of its icon.
  auto title = [&](const Picture& picture, int top) {
    return picture.crop(kTitleLeft, paneTop() + top + 2, kPaneWidth / 2, kPaneRow - 4);
  };
  auto inked = [](const Picture& part) {
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x)
        if (part.at(x, y) != kWhitePixel) return true;
    return false;
  };
  const std::optional<Picture> listed = waitForPicture(*preferences, [&](const Picture& picture) {
    return paneTop() + firstRuleTop + kPaneRow <= picture.height() && inked(title(picture, firstRuleTop));
  });
  ASSERT_TRUE(listed) << "the Auto-Swipe pane lists no rule";
  const Picture deleted = title(*listed, firstRuleTop);

  click(*preferences, kPaneLeft + kPaneWidth - kRuleInset - kRuleControl / 2, paneTop() + firstRuleTop + kPaneRow / 2);
  movePointerAway();
  std::string ruleID;
  ASSERT_TRUE(waitForRequest(
      "AUTO_SWIPE_DECISION",
      [&](const Json& params) {
        ruleID = params["auto_swipe"]["_id"].string_value();
        return params["action"] == Json(static_cast<int>(sync_server::kRuleTurnedOff));
      },
      "that switches a rule off"));
  // The rule turned off is the server's rule whose title the clicked row showed: its person's
  // name, which the title begins with.
  const auto clicked = before.find(ruleID);
  ASSERT_NE(clicked, before.end()) << "the server has no rule " << ruleID << " in " << Json(before).dump();
  const Json& pattern = clicked->second["pattern"];
  const std::string name =
      pattern["aux"].string_value().empty() ? pattern["value"].string_value() : pattern["aux"].string_value();
  // Drawn wider than its measure, which cuts a name of two words short in the test's window.
  const kui::Font& font = kestrun::PellavineFont::h3();
  kui::Size size = kestrun::KTLabel::boundingRectFromString(name, font, 0).size;
  size.width += size.height;
  const std::optional<Picture> drawn =
      drawnText(name, font, kestrun::PellavineColor::kestrunDarkestGrayColor(), size);
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(findsText(*listed, *drawn, kui::Rect(kTitleLeft, paneTop() + firstRuleTop, kPaneWidth / 2, kPaneRow)))
      << "the rule turned off, " << name << ", is not the one clicked";
  // It stands ignored at the server; the others stand as they were.
  const Json ignored(static_cast<int>(sync_server::kRuleIgnored));
  std::map<std::string, Json> after;
  EXPECT_TRUE(waitUntil([&] { return (after = serverRules())[ruleID]["state"] == ignored; }, kWait))
      << "the server keeps " << after[ruleID].dump();
  for (const auto& [id, rule] : before)
    if (id != ruleID) {
      EXPECT_EQ(after[id]["state"], rule["state"]) << id;
    }
  // No rule's row shows the title any more.
  EXPECT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) {
    for (int top = firstRuleTop; paneTop() + top + kPaneRow <= picture.height(); top += kPaneRow)
      if (title(picture, top).compare(deleted, 0).matches()) return false;
    return true;
  })) << "the pane still lists the rule";
}

}  // namespace preferences_test
}  // namespace e2e
