// Deferring, filing and rules as a user meets them, from the signed-in profile: a short drag to the
// left opens the defer picker, whose "Tomorrow" defers the conversation to tomorrow and shows it in
// the later place; the list picker makes a list from a typed name and files the selected
// conversation into it, and the list shows in the sidebar; a long press on the conversation
// toolbar's archive button makes a rule for the conversation's sender; and a suggestion the server
// offers on a conversation, accepted at its row, archives the conversation. Each change is checked
// where it lands: the server's records and counts, and the window's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/controls/action_bar.h"
#include "app/controls/kt_window.h"
#include "app/controls/palette.h"
#include "app/conversation/thread_toolbar_view.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/inbox/pickers/auto_swipe_picker_popover.h"
#include "app/shell/main_window_controller.h"
#include "core/data/data_writer.h"
#include "core/model/snooze_time_calculator.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "e2e/support/sidebar_lines.h"
#include "tools/kestrun_run/notification_card.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace defer_file_rules {

using jsonette::Json;
using kestrun::InboxViewController;
using kestrun::ItemCellView;
using kestrun::MainWindowController;
using kestrun_run::NotificationCard;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kRowHeight = static_cast<int>(InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(MainWindowController::kSearchFieldLeftMargin);
constexpr int kTextLeft = static_cast<int>(ItemCellView::kTextLeft);
// A row's text as a user reads it: right of its left icon, which tells read from unread and
// deferred from not and so differs between places, and inside the outline a selected row draws.
constexpr int kTextWidth = static_cast<int>(ItemCellView::kContentWidth - ItemCellView::kTextLeft);
// Where clicks and drags take a row: on its text, where a suggestion's pill has its text too.
constexpr int kRowClickX =
    kListLeft + static_cast<int>(ItemCellView::kTextLeft + ItemCellView::kPillTextInset);
// Where a drag to the left starts: the right end of the row's text column.
constexpr int kDragStartX = kListLeft + static_cast<int>(ItemCellView::kTextLeft + ItemCellView::kTextWidth);
constexpr int kOutline = 4;
// The row draws from its bottom up; its snippet's box begins this far below its top.
constexpr int kSnippetTop =
    static_cast<int>(ItemCellView::kRowHeight - ItemCellView::kSnippetBottom - ItemCellView::kSnippetHeight);
// Selection grounds a row in the lightest grey for white, which moves no pixel by more than this.
int selectionTolerance() {
  const kui::Color& grey = kestrun::PellavineColor::kestrunLightestGrayColor();
  return static_cast<int>(std::ceil(255 * (1 - std::min({grey.red, grey.green, grey.blue}))));
}

// The new mail the tests deliver, from a sender new to the mailbox.
struct NewMail {
  const char* name;
  const char* address;
  const char* subject;
};
constexpr NewMail kNewMail{"Tilde Varga", "tilde.varga@example.org", "Harbour walks this spring"};
constexpr int kAccepted = static_cast<int>(libkestrun::AutoSwipeDecisionAction::Accepted);

using Date = std::tuple<int, int, int>;  // year, month, day
// The local calendar date of a moment in seconds since 1970.
Date localDate(time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  return {parts.tm_year, parts.tm_mon, parts.tm_mday};
}
// The date "Tomorrow" means when chosen at `when`: the next calendar day, but the same one while
// the night still belongs to the day before. Counted on the calendar, as a day can have 23 hours.
Date tomorrowChosenAt(time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  if (parts.tm_hour >= libkestrun::SnoozeTimeCalculator::kNightEndHour) ++parts.tm_mday;
  parts.tm_isdst = -1;
  return localDate(mktime(&parts));
}
std::string describe(const Date& date) {
  const auto& [year, month, day] = date;
  return std::to_string(1900 + year) + "-" + std::to_string(month + 1) + "-" + std::to_string(day);
}
// Whether the picture is of one colour: nothing drawn there but a plain ground.
bool plain(const Picture& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.at(x, y) != picture.at(0, 0)) return false;
  return true;
}

class DeferFileRulesTest : public EndToEndTest {
 protected:
  // The program started on the signed-in profile, its main window's picture once it lists the
  // inbox; the server keeps what the program sends from then on.
  std::optional<Picture> openOnTheInbox() {
    if (!startSignedIn() || !launchToMainWindow()) return std::nullopt;
    std::optional<Picture> shown = waitForPicture(*main_, [&](const Picture& picture) {
      if (!inboxShown(picture)) return false;
      firstRow_ = panesTop(picture) + static_cast<int>(InboxViewController::kHeaderRowHeight);
      return true;
    });
    const Json recording = server_->ask(Json::object{{"op", "record"}, {"on", true}});
    EXPECT_EQ(recording["ok"], Json(true)) << recording.dump();
    return shown;
  }

  // The text of the list's row `index` (0 the first) in the picture, within the selection's outline.
  Picture rowText(const Picture& picture, int index) const {
    return picture.crop(kListLeft + kTextLeft, firstRow_ + index * kRowHeight + kOutline,
                        kTextWidth - kOutline, kRowHeight - 2 * kOutline);
  }
  // Whether the list's row `index` in the picture shows `text`, selected or not.
  bool showsRow(const Picture& picture, int index, const Picture& text) const {
    return firstRow_ + (index + 1) * kRowHeight <= picture.height() && same(rowText(picture, index), text);
  }
  // The row's participants and subject, and its snippet, as rowText.
  Picture rowHead(const Picture& picture, int index) const {
    return picture.crop(kListLeft + kTextLeft, firstRow_ + index * kRowHeight + kOutline,
                        kTextWidth - kOutline, kSnippetTop - kOutline);
  }
  Picture rowSnippet(const Picture& picture, int index) const {
    return picture.crop(kListLeft + kTextLeft, firstRow_ + index * kRowHeight + kSnippetTop,
                        kTextWidth - kOutline, static_cast<int>(ItemCellView::kSnippetHeight));
  }
  // Whether two parts of rows show the same text, selected or not.
  static bool same(const Picture& a, const Picture& b) {
    const kui::testing::PictureDifference difference = a.compare(b, selectionTolerance());
    return !difference.sizesDiffer && difference.differingPixels <= static_cast<size_t>(kTextWidth);
  }
  // The row's middle in the window.
  int rowMiddle(int index) const { return firstRow_ + index * kRowHeight + kRowHeight / 2; }

  // The params of every request of `method` the server kept.
  std::vector<Json> received(const std::string& method) const {
    return server_->ask(Json::object{{"op", "received"}, {"method", method}})["params"].array_items();
  }
  // The conversations the program moved to `state`, each with the last ITEM_UPDATE document that
  // did. By id: an update not yet answered when a user snapshot lands goes out again.
  std::map<std::string, Json> sentTo(int32_t state) const {
    std::map<std::string, Json> found;
    for (const Json& params : received("ITEM_UPDATE"))
      if (params["doc"]["state"].is_number() && params["doc"]["state"].int_value() == state)
        found[params["doc"]["_id"].string_value()] = params["doc"];
    return found;
  }
  static std::set<std::string> idsOf(const std::map<std::string, Json>& documents) {
    std::set<std::string> ids;
    for (const auto& [id, doc] : documents) ids.insert(id);
    return ids;
  }
  // The decisions about rules the program sent, as (rule id, action); a resent request is one.
  std::set<std::pair<std::string, int>> decisions() const {
    std::set<std::pair<std::string, int>> found;
    for (const Json& params : received("AUTO_SWIPE_DECISION"))
      found.emplace(params["auto_swipe"]["_id"].string_value(), params["action"].int_value());
    return found;
  }
  // The ids of the mailbox's conversations in `state`, in the order the program lists a place.
  std::vector<std::string> itemsIn(int32_t state) const {
    const Json answer =
        server_->ask(Json::object{{"op", "items"}, {"account_id", kGmailSample.accountID}, {"state", state}});
    std::vector<std::string> ids;
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    for (const Json& item : answer["items"].array_items()) ids.push_back(item["id"].string_value());
    return ids;
  }

  // Waits for a bubble of the program beside the main window (a picker; the bubble names no parent
  // to the window system) and gives it the keyboard.
  std::optional<TopLevel> waitForBubble() {
    std::optional<TopLevel> bubble =
        waitForWindow(*program_, [&](const TopLevel& window) { return window.id != main_->id; });
    if (bubble) focus(*bubble);
    return bubble;
  }
  // Waits until the main window is the program's only window.
  bool waitForNoBubble() {
    return waitUntil(
        [&] {
          for (const TopLevel& window : display_->shown(program_->pid()))
            if (window.id != main_->id) return false;
          return true;
        },
        kWait);
  }

  // Delivers `mail` into the sample mailbox and waits until the list shows its new
  // conversation first, above the row that stood first (kept in formerFirst_). The conversation's
  // id and the window's picture then; none when that failed (the test failed).
  struct Delivered {
    std::string itemID;
    Picture shown;
  };
  std::optional<Delivered> deliver(const NewMail& mail) {
    const std::optional<Picture> before = waitForPicture(*main_, inboxShown);
    if (!before) return std::nullopt;
    formerFirst_ = rowText(*before, 0);
    const Json delivered = server_->ask(Json::object{{"op", "deliver"},
                                                     {"account_id", kGmailSample.accountID},
                                                     {"from_name", mail.name},
                                                     {"from_address", mail.address},
                                                     {"subject", mail.subject},
                                                     {"html", "<p>The spring programme is out.</p>"}});
    const std::string itemID = delivered["item_id"].string_value();
    EXPECT_FALSE(itemID.empty()) << delivered.dump();
    if (itemID.empty()) return std::nullopt;
    std::optional<Picture> shown =
        waitForPicture(*main_, [&](const Picture& picture) { return showsRow(picture, 1, *formerFirst_); });
    if (!shown) return std::nullopt;
    // With no desktop to show it, the mail's notification is a card window of the run program's,
    // which no window manager moves off the list's first row: the user clicks it away (which opens
    // the conversation), as they would a notification in the way.
    const std::optional<TopLevel> card = waitForTitle(*program_, NotificationCard::kTitle);
    if (!card) return std::nullopt;
    click(*card, static_cast<int>(NotificationCard::kWidth / 2),
          static_cast<int>(NotificationCard::kHeight / 2));
    movePointerAway();
    if (!waitForNoBubble()) return std::nullopt;
    return Delivered{itemID, std::move(*shown)};
  }
  // Clicks the list's row `index`; then the pointer leaves the window.
  void clickRow(int index) {
    EXPECT_TRUE(kui::testing::xdotool({"mousemove", "--sync", "--window", std::to_string(main_->id),
                                       std::to_string(kRowClickX), std::to_string(rowMiddle(index)), "click",
                                       "1", "mousemove", "10000", "10000"}));
  }

  // Drags the list's row `index` to the left at a user's pace until the row has travelled past the
  // short swipe distance and well short of the long one, and lets go.
  void shortDragLeft(int index) {
    const kestrun::AnimConsts& tuning = kestrun::AnimConsts::inst();
    EXPECT_TRUE(swipeRow(main_->id, rowMiddle(index), kDragStartX,
                         (tuning.shortSwipeThreshold() + tuning.longSwipeThreshold()) / 2.0, -1));
  }

  int firstRow_ = 0;
  std::optional<Picture> formerFirst_;
};

// One launch: a short drag and "Tomorrow" defers the second row; the list picker files the selected
// first row into a list it makes; a long press on the archive button makes a sender rule.
TEST_F(DeferFileRulesTest, DeferFileAndMakeARule) {
  std::optional<Picture> shown = openOnTheInbox();
  ASSERT_TRUE(shown);
  std::map<int, int> counts = itemStates();
  ASSERT_GE(counts[kestrun::toInt(kestrun::ItemState::Inbox)], 6);

  // The defer picker opens on "Later Today"; two steps right stand on "Tomorrow".
  const std::vector<std::string> listed = itemsIn(kestrun::toInt(kestrun::ItemState::Inbox));
  ASSERT_GE(listed.size(), 2u);
  const std::string& deferredID = listed[1];
  shortDragLeft(1);
  ASSERT_TRUE(waitForBubble()) << "no defer picker after a short drag to the left";
  key("Right");
  key("Right");
  const time_t chosenFrom = std::time(nullptr);
  key("Return");
  --counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  ++counts[kestrun::toInt(kestrun::ItemState::Later)];
  ASSERT_TRUE(waitForItemStates(counts));
  const time_t chosenBy = std::time(nullptr);
  const std::map<std::string, Json> deferred = sentTo(kestrun::toInt(kestrun::ItemState::Later));
  ASSERT_EQ(idsOf(deferred), std::set<std::string>{deferredID})
      << "another conversation than the dragged went";
  const Json& later = deferred.begin()->second;
  ASSERT_TRUE(later["deferral_data"]["remind_at"].is_number()) << later.dump();
  const time_t remindAt = static_cast<time_t>(later["deferral_data"]["remind_at"].number_value() / 1000);
  EXPECT_GT(remindAt, chosenFrom);
  // The choice was taken somewhere between the two moments; midnight may have passed meanwhile.
  const std::set<Date> tomorrow = {tomorrowChosenAt(chosenFrom), tomorrowChosenAt(chosenBy)};
  EXPECT_TRUE(tomorrow.count(localDate(remindAt)))
      << "deferred to " << describe(localDate(remindAt)) << ", tomorrow is " << describe(*tomorrow.begin());
  ASSERT_TRUE(waitForNoBubble());

  // The later place lists it, its participants and subject as in the inbox, and in place of its
  // snippet when it is due.
  focus(*main_);
  key("ctrl+2");
  EXPECT_TRUE(waitForPicture(*main_, [&](const Picture& picture) {
    for (int index = 0; firstRow_ + (index + 1) * kRowHeight <= picture.height(); ++index)
      if (same(rowHead(picture, index), rowHead(*shown, 1)) &&
          !same(rowSnippet(picture, index), rowSnippet(*shown, 1)))
        return true;
    return false;
  })) << "the later place does not list the deferred conversation with its time";
  key("ctrl+1");
  shown = waitForPicture(*main_, inboxShown);
  ASSERT_TRUE(shown);

  // Ctrl+Shift+L opens the list picker for the selected first row; a new name and Return make the list
  // and file the conversation into it. The second row takes its place.
  const std::vector<std::string> inbox = itemsIn(kestrun::toInt(kestrun::ItemState::Inbox));
  ASSERT_GE(inbox.size(), 2u);
  const std::string& filedID = inbox[0];
  EXPECT_NE(filedID, deferredID);
  const Picture before = *shown;
  const Picture firstRow = rowText(*shown, 0), secondRow = rowText(*shown, 1);
  const std::string listName = "Kestrel Trips";
  const std::vector<SidebarLine> sidebarBefore = sidebarLines(*shown);
  key("ctrl+shift+l");
  ASSERT_TRUE(waitForBubble()) << "no list picker after Ctrl+Shift+L";
  type(listName);
  key("Return");
  --counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  ++counts[kestrun::toInt(kestrun::ItemState::List)];
  ASSERT_TRUE(waitForItemStates(counts));
  std::string listID, saved;
  for (const Json& params : received("LIST_SAVE")) {
    saved += " \"" + params["doc"]["name"].string_value() + "\"";
    if (params["doc"]["name"].string_value() == listName) listID = params["doc"]["_id"].string_value();
  }
  if (listID.empty()) {
    std::string filedInto;
    for (const auto& [id, doc] : sentTo(kestrun::toInt(kestrun::ItemState::List)))
      filedInto += " " + id + " into " + doc["list_id"].string_value() + ";";
    FAIL() << "the server has no list named " << listName << "; it was sent lists named"
           << (saved.empty() ? " none" : saved) << ", and filings:" << filedInto;
  }
  const std::map<std::string, Json> filed = sentTo(kestrun::toInt(kestrun::ItemState::List));
  EXPECT_EQ(idsOf(filed), std::set<std::string>{filedID})
      << "another conversation than the selected first went";
  for (const auto& [id, doc] : filed) EXPECT_EQ(doc["list_id"].string_value(), listID) << doc.dump();
  const std::vector<std::string> listedInLists = itemsIn(kestrun::toInt(kestrun::ItemState::List));
  EXPECT_NE(std::find(listedInLists.begin(), listedInLists.end(), filedID), listedInLists.end());
  ASSERT_TRUE(waitForNoBubble());
  shown = waitForPicture(*main_, [&](const Picture& picture) {
    return !showsRow(picture, 0, firstRow) && showsRow(picture, 0, secondRow);
  });
  ASSERT_TRUE(shown) << "the list lost another row than the selected first; before the filing it showed "
                      << kui::testing::savePicture(before, "e2e-before-filing");
  // The sidebar lists only lists that hold conversations, in the user's order: the new one adds a
  // line without an icon (a list's) after the last list, where the archive's line, with its icon,
  // stood.
  std::vector<SidebarLine> lines;
  EXPECT_TRUE(waitForPicture(
      *main_,
      [&](const Picture& picture) {
        lines = sidebarLines(picture);
        if (lines.size() != sidebarBefore.size() + 1) return false;
        size_t line = 0;
        while (line < sidebarBefore.size() && lines[line].withIcon == sidebarBefore[line].withIcon) ++line;
        return line < sidebarBefore.size() && !lines[line].withIcon && sidebarBefore[line].withIcon &&
               lines[line].top == sidebarBefore[line].top;
      }))
      << "the sidebar does not show the new list: " << describe(lines);

  // New mail from a sender the user has not met, selected by a click. A long press on the
  // toolbar's archive button (the fourth: list, defer, inbox, archive, trash) opens the rule picker
  // for it; Down and Return take its first field, the one sender.
  const std::optional<Delivered> delivered = deliver(kNewMail);
  ASSERT_TRUE(delivered);
  const std::string& itemID = delivered->itemID;
  ++counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  using kestrun::ThreadToolbarView;
  const int toolbarLeft =
      static_cast<int>(MainWindowController::kSearchFieldLeftMargin +
                       MainWindowController::kSearchFieldWidth + MainWindowController::kToolbarGap);
  const int buttonSize = static_cast<int>(ThreadToolbarView::kButtonSize);
  const int archiveX =
      toolbarLeft +
      static_cast<int>(3 * (ThreadToolbarView::kButtonSize + ThreadToolbarView::kButtonSpacing)) +
      buttonSize / 2;
  const int archiveY = panesTop(*shown) - static_cast<int>(kestrun::KTWindow::kTitleBarHeight / 2);
  clickRow(0);
  // The selection shows the toolbar, laid out before the frame that draws the row selected: the
  // press waits for that frame and for the button drawn.
  ASSERT_TRUE(waitForPicture(*main_, [&](const Picture& picture) {
    return !rowText(picture, 0).compare(rowText(delivered->shown, 0), 0).matches() &&
           !plain(picture.crop(archiveX - buttonSize / 2, archiveY - buttonSize / 2, buttonSize, buttonSize));
  })) << "no conversation toolbar after a click on the new mail";
  const std::string hold = std::to_string(kestrun::ActionBarButton::kLongPressDelay + 1);
  EXPECT_TRUE(kui::testing::xdotool({"mousemove", "--sync", "--window", std::to_string(main_->id),
                                     std::to_string(archiveX), std::to_string(archiveY), "mousedown", "1",
                                     "sleep", hold, "mouseup", "1", "mousemove", "10000", "10000"}));
  ASSERT_TRUE(waitForBubble()) << "no rule picker after a long press on the archive button";
  key("Down");
  key("Return");
  // The new rule is accepted at once and swipes the conversation it was made on.
  --counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  ++counts[kestrun::toInt(kestrun::ItemState::Archive)];
  ASSERT_TRUE(waitForItemStates(counts));
  EXPECT_EQ(idsOf(sentTo(kestrun::toInt(kestrun::ItemState::Archive))), std::set<std::string>{itemID});
  const std::set<std::pair<std::string, int>> decided = decisions();
  ASSERT_EQ(decided.size(), 1u) << "decisions about more than one rule, or more than one decision";
  EXPECT_EQ(decided.begin()->second, kAccepted);
  for (const Json& params : received("AUTO_SWIPE_DECISION")) {
    const Json& rule = params["auto_swipe"];
    EXPECT_EQ(rule["pattern"]["key"].int_value(), kestrun::AutoSwipePickerPopover::kFieldSender)
        << rule.dump();
    EXPECT_EQ(rule["pattern"]["value"].string_value(), kNewMail.address) << rule.dump();
    EXPECT_EQ(rule["action"]["state"].int_value(), kestrun::toInt(kestrun::ItemState::Archive))
        << rule.dump();
  }
  EXPECT_TRUE(waitForNoBubble());
}

// New mail from a sender the user has not met, on which the server offers a rule that archives the
// sender's mail: the row draws a pill around the sender, a click on it offers the rule, Return
// accepts it, and the conversation leaves the inbox for the archive.
TEST_F(DeferFileRulesTest, AnAcceptedSuggestionSwipesItsConversation) {
  std::optional<Picture> shown = openOnTheInbox();
  ASSERT_TRUE(shown);
  std::map<int, int> counts = itemStates();
  const std::optional<Delivered> delivered = deliver(kNewMail);
  ASSERT_TRUE(delivered);
  const std::string& itemID = delivered->itemID;
  ++counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  const Picture plain = rowText(delivered->shown, 0);

  const Json offered = server_->ask(Json::object{{"op", "suggest"},
                                                 {"account_id", kGmailSample.accountID},
                                                 {"item_id", itemID},
                                                 {"user_id", kMaya.uid},
                                                 {"state", kestrun::toInt(kestrun::ItemState::Archive)}});
  const std::string ruleID = offered["rule_id"].string_value();
  ASSERT_FALSE(ruleID.empty()) << offered.dump();
  // The pill takes the place of the sender's plain name.
  ASSERT_TRUE(waitForPicture(*main_, [&](const Picture& picture) {
    return !showsRow(picture, 0, plain) && showsRow(picture, 1, *formerFirst_);
  })) << "the row does not show the suggestion";

  // The row draws from its bottom up: the pill's bottom edge stands kParticipantsBottom above the
  // row's; the click goes just inside it, on the pill's text.
  click(
      *main_, kRowClickX,
      firstRow_ + static_cast<int>(ItemCellView::kRowHeight - ItemCellView::kParticipantsBottom) - kOutline);
  ASSERT_TRUE(waitForBubble()) << "no suggestion after a click on the row's pill";
  key("Return");
  --counts[kestrun::toInt(kestrun::ItemState::Inbox)];
  ++counts[kestrun::toInt(kestrun::ItemState::Archive)];
  ASSERT_TRUE(waitForItemStates(counts));
  EXPECT_EQ(idsOf(sentTo(kestrun::toInt(kestrun::ItemState::Archive))), std::set<std::string>{itemID});
  EXPECT_EQ(decisions(), (std::set<std::pair<std::string, int>>{{ruleID, kAccepted}}));
  EXPECT_TRUE(waitForPicture(*main_, [&](const Picture& picture) {
    return showsRow(picture, 0, *formerFirst_);
  })) << "the conversation is still listed first";
}

}  // namespace defer_file_rules
}  // namespace e2e
