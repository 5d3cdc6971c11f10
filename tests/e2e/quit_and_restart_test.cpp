// Quitting and starting again, as a user does it, from the signed-in profile: what the user changed
// in one run (a conversation archived, one trashed, one deferred to tomorrow, one filed into a
// list, a preference) is where it was left in the next, with no sign-in asked and the same accounts
// in the sidebar; and the analytics records the runs made reach the server or wait in the profile's
// ledger folder, none lost at the restart. The onboarding's records are at the server once the
// first inbox shows, from a profile that was never signed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/analytics/event_vocabulary.h"
#include "app/bridge/triage_values.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_table_cells.h"
#include "app/preferences/preferences_window.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/shell/main_window_controller.h"
#include "core/foundation/utility.h"
#include "core/model/snooze_time_calculator.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/event_records.h"
#include "e2e/support/inbox_rows.h"
#include "e2e/support/preferences_window.h"
#include "e2e/support/sidebar_lines.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace quit_and_restart_test {
namespace {

using kestrun_run_test::waitUntil;
using kui::testing::Picture;

// The places the user's changes go to, with the Go menu's digit that opens each.
struct Place {
  const char* name;
  const char* keys;
};
constexpr Place kPlaces[] = {{"Inbox", "ctrl+1"},
                             {"Later", "ctrl+2"},
                             {"Lists", "ctrl+3"},
                             {"Archive", "ctrl+4"},
                             {"Trash", "ctrl+5"}};

// A check box's side at most (a span of pixels half as tall counts as one), and a column a few
// pixels inside it from its left edge.
constexpr int kBoxSide = 16;
constexpr int kInsideBox = 4;
constexpr int kRowHeight = static_cast<int>(kestrun::InboxViewController::kItemRowHeight);

// The list the filing picks, in the sample mailbox's lists.
constexpr char kListName[] = "Travel";

class QuitAndRestartTest : public PreferencesWindowTest {
 protected:
  // The program started on the test's profile; its main window once it lists the inbox.
  bool start() { return launchToMainWindow() && waitForPicture(*main_, inboxListed).has_value(); }

  // Waits until one more conversation stands in `state` and one fewer in the inbox than `counts`
  // say, which then say so.
  bool waitForMove(std::map<int, int>& counts, int state) {
    --counts[kestrun::toInt(kestrun::ItemState::Inbox)];
    ++counts[state];
    return waitForItemStates(counts, " after a move to " + std::to_string(state));
  }

  // The list's first row in `picture`, under the list's header.
  static Picture firstRow(const Picture& picture) {
    return inboxRow(picture, panesTop(picture) + static_cast<int>(kestrun::InboxViewController::kHeaderRowHeight));
  }

  // Waits until the list's first row is selected and shows another conversation than `moved`: a
  // key acts on the selection, which passes to the next conversation only once the list has
  // dropped the one moved, and the server may hear of a move before the list shows it.
  bool waitForNextSelected(const Picture& moved) {
    return waitForPicture(*main_, [&](const Picture& picture) {
             const int top = panesTop(picture) + static_cast<int>(kestrun::InboxViewController::kHeaderRowHeight);
             const std::vector<std::pair<int, int>> plates = selectedRowPlates(picture);
             return !plates.empty() && plates.front().first < top + kRowHeight && plates.front().second > top &&
                    !sameConversationRow(firstRow(picture), moved);
           }).has_value();
  }

  // Clicks the list's first row, under the list's header; then the pointer leaves the window and
  // the picture settles.
  void clickFirstRow(const Picture& picture) {
    click(*main_, static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin) + kRowHeight / 2,
          panesTop(picture) + static_cast<int>(kestrun::InboxViewController::kHeaderRowHeight) +
              kRowHeight / 2);
    movePointerAway();
    EXPECT_TRUE(waitForPicture(*main_, inboxListed));
  }

  // A picker the key opened over the main window (a window of its own), given the keyboard.
  bool focusPicker() {
    const std::optional<TopLevel> picker =
        waitForWindow(*program_, [&](const TopLevel& window) { return window.id != main_->id; });
    if (picker) focus(*picker);
    return picker.has_value();
  }

  // Waits until the main window is the program's only window again (a picker has gone).
  bool waitForMainAlone() {
    const bool alone = waitUntil(
        [&] {
          const std::vector<TopLevel> shown = display_->shown(program_->pid());
          return shown.size() == 1 && shown.front().id == main_->id;
        },
        kWait);
    EXPECT_TRUE(alone) << "a picker stays open";
    return alone;
  }

  // Whether the two pictures of the main window list the same conversations, row by row, whether
  // or not a row is selected or was read.
  static bool sameRows(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    const int first = panesTop(a) + static_cast<int>(kestrun::InboxViewController::kHeaderRowHeight);
    for (int top = first; top + kRowHeight <= a.height(); top += kRowHeight) {
      if (!sameConversationRow(inboxRow(a, top), inboxRow(b, top))) return false;
    }
    return true;
  }

  // The main window's picture on each place, opened by its digit, once its list shows settled.
  std::map<std::string, Picture> places() {
    std::map<std::string, Picture> shown;
    focus(*main_);
    for (const Place& place : kPlaces) {
      const std::optional<Picture> before = display_->picture(main_->id);
      key(place.keys);
      // The Inbox is the place shown when the test starts and comes back last. Every place holds
      // conversations: a list that draws nothing is the one between two places.
      const std::optional<Picture> now = waitForPicture(*main_, [&](const Picture& picture) {
        return std::string(place.name) == "Inbox" ||
               ((!before || !listColumn(picture).compare(listColumn(*before), 0).matches()) &&
                listedLines(picture) > 0);
      });
      if (now) shown.emplace(place.name, *now);
    }
    key(kPlaces[0].keys);
    EXPECT_TRUE(waitForPicture(*main_, inboxShown));
    return shown;
  }

  // The preferences window on its Advanced pane; its picture there in `shown`.
  std::optional<TopLevel> openAdvancedPreferences(std::optional<Picture>& shown) {
    return openPreferences(kestrun::PreferencesWindowController::kAdvancedPanel, &shown);
  }

  // The picture's part that `area` covers.
  static Picture part(const Picture& picture, const kui::Rect& area) {
    return picture.crop(static_cast<int>(area.origin.x), static_cast<int>(area.origin.y),
                        static_cast<int>(area.size.width), static_cast<int>(area.size.height));
  }

  // Where the pane's last check box stands in the picture ("Mark swipes as read", the last control
  // the window shows in the column of the panes' buttons): the lowest span at least half a box
  // tall drawn in that column (the pane's next box lies below the window's edge); none when
  // nothing is drawn there.
  static std::optional<kui::Rect> lastCheckbox(const Picture& picture) {
    using kestrun::PreferencesWindowController;
    const int x = static_cast<int>(PreferencesWindowController::kSidebarInset +
                                   kestrun::PreferencesSidebarViewController::kWidth +
                                   PreferencesWindowController::kSidebarToPaneGap +
                                   kestrun::KTPreferencesTableViewButtonCell::kButtonInset) +
                  kInsideBox;
    const int top = picture.height() - static_cast<int>(kestrun::PreferencesWindow::kHeight);
    std::optional<kui::Rect> found;
    int from = -1;
    for (int y = top; y <= picture.height(); ++y) {
      const bool inked = y < picture.height() && picture.at(x, y) != kWhitePixel;
      if (inked && from < 0) from = y;
      if (!inked && from >= 0) {
        if (y - from >= kBoxSide / 2) found = kui::Rect(x - kInsideBox, from, kBoxSide, y - from);
        from = -1;
      }
    }
    return found;
  }

  // The reminder times (ms) of the deferrals the program sent the server: each change of a
  // conversation to the deferred state with a time.
  std::vector<int64_t> deferredUntil() const {
    std::vector<int64_t> times;
    for (const char* method : {"ITEM_UPDATE", "ITEM_SAVE"}) {
      const jsonette::Json received =
          server_->ask(jsonette::Json::object{{"op", "received"}, {"method", method}});
      for (const jsonette::Json& params : received["params"].array_items()) {
        const jsonette::Json& doc = params["doc"];
        const jsonette::Json& remindAt = doc["deferral_data"]["remind_at"];
        if (doc["state"] == jsonette::Json(kestrun::toInt(kestrun::ItemState::Later)) && remindAt.is_number())
          times.push_back(static_cast<int64_t>(remindAt.number_value()));
      }
    }
    return times;
  }
  // Whether `remindAt` falls on the local calendar day that "Tomorrow" means at `now` (both ms): the
  // next one, or, before the night ends, the one just begun.
  static bool isTomorrow(int64_t remindAt, int64_t now) {
    const std::tm at = localDay(now);
    const int64_t day = at.tm_hour < libkestrun::SnoozeTimeCalculator::kNightEndHour
                            ? now
                            : now + libkestrun::Utility::ms_until_tomorrow(now);
    const std::tm expected = localDay(day);
    const std::tm reminded = localDay(remindAt);
    return reminded.tm_year == expected.tm_year && reminded.tm_yday == expected.tm_yday;
  }
  static std::tm localDay(int64_t ms) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
  }
};

TEST_F(QuitAndRestartTest, ChangesAndRecordsOutliveAQuit) {
  ASSERT_TRUE(startSignedIn());
  ASSERT_TRUE(start());
  server_->ask(jsonette::Json::object{{"op", "record"}, {"on", true}});
  std::map<int, int> counts = itemStates();
  ASSERT_GE(counts[kestrun::toInt(kestrun::ItemState::Inbox)], 8);

  // A click on the first row selects it and gives the list the keyboard: "e" archives it,
  // Ctrl+Backspace trashes the next, Ctrl+D defers the next to "Tomorrow" (the picker's third place,
  // two to the right of the first), Ctrl+Shift+L files the next into the list typed in the list
  // picker.
  const std::optional<Picture> listed = display_->picture(main_->id);
  ASSERT_TRUE(listed);
  clickFirstRow(*listed);
  focus(*main_);
  std::optional<Picture> selected = display_->picture(main_->id);
  ASSERT_TRUE(selected);
  key("e");
  ASSERT_TRUE(waitForMove(counts, kestrun::toInt(kestrun::ItemState::Archive)));
  ASSERT_TRUE(waitForNextSelected(firstRow(*selected))) << "the next conversation is not selected after the archive";
  selected = display_->picture(main_->id);
  ASSERT_TRUE(selected);
  key("ctrl+BackSpace");
  ASSERT_TRUE(waitForMove(counts, kestrun::toInt(kestrun::ItemState::Trash)));
  ASSERT_TRUE(waitForNextSelected(firstRow(*selected))) << "the next conversation is not selected after the trash";
  selected = display_->picture(main_->id);
  ASSERT_TRUE(selected);
  key("ctrl+d");
  ASSERT_TRUE(focusPicker());
  key("Right");
  key("Right");
  const int64_t pressed = libkestrun::Utility::now_ms();
  key("Return");
  ASSERT_TRUE(waitForMove(counts, kestrun::toInt(kestrun::ItemState::Later)));
  ASSERT_TRUE(waitForMainAlone());
  const std::vector<int64_t> reminders = deferredUntil();
  const int64_t answered = libkestrun::Utility::now_ms();
  // Tomorrow as the press saw it: the local calendar's next day from the moment of the press,
  // which lies between the two readings of the clock (a midnight may pass between them).
  EXPECT_TRUE(std::any_of(
      reminders.begin(), reminders.end(),
      [&](int64_t remindAt) { return isTomorrow(remindAt, pressed) || isTomorrow(remindAt, answered); }))
      << "no conversation deferred to tomorrow at the server, of " << reminders.size() << " deferrals";
  focus(*main_);
  ASSERT_TRUE(waitForNextSelected(firstRow(*selected))) << "the next conversation is not selected after the deferral";
  key("ctrl+shift+l");
  ASSERT_TRUE(focusPicker());
  type(kListName);
  key("Return");
  ASSERT_TRUE(waitForMove(counts, kestrun::toInt(kestrun::ItemState::List)));
  ASSERT_TRUE(waitForMainAlone());

  // A preference changed by a click on its check box, which the server then has.
  std::optional<Picture> unchanged;
  std::optional<TopLevel> preferences = openAdvancedPreferences(unchanged);
  ASSERT_TRUE(preferences);
  const std::optional<kui::Rect> box = lastCheckbox(*unchanged);
  ASSERT_TRUE(box) << "no check box: see " << kui::testing::savePicture(*unchanged, "restart-preferences");
  click(*preferences, static_cast<int>(box->midX()), static_cast<int>(box->midY()));
  // The box shows the click first: a box unchanged tells a click lost from a change not sent.
  const std::optional<Picture> changed = waitForPicture(*preferences, [&](const Picture& picture) {
    return !part(picture, *box).compare(part(*unchanged, *box), 0).matches();
  });
  ASSERT_TRUE(changed) << "the check box did not change with the click";
  const Picture changedBox = part(*changed, *box);
  ASSERT_TRUE(waitUntil(
      [&] {
        const jsonette::Json received =
            server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "PREFERENCE_UPDATE"}});
        const auto& updates = received["params"].array_items();
        return std::any_of(updates.begin(), updates.end(), [](const jsonette::Json& update) {
          return update["preferences"][kSwipesReadPreference] == jsonette::Json(kSwipesLeftUnread);
        });
      },
      kWait))
      << "the server has no change of " << kSwipesReadPreference << " to " << kSwipesLeftUnread << "; it has "
      << server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "PREFERENCE_UPDATE"}}).dump();

  // What the main window shows before the quit: the sidebar's rows, each place's list.
  const std::optional<Picture> before = waitForPicture(*main_, inboxListed);
  ASSERT_TRUE(before);
  const std::vector<SidebarLine> sidebar = sidebarLines(*before);
  const std::map<std::string, Picture> placesBefore = places();
  ASSERT_EQ(placesBefore.size(), std::size(kPlaces));
  const std::vector<std::string> accounts = accountsOf(kMaya);
  ASSERT_TRUE(quitProgram());

  // The run's records: each of the user's changes made one, and those not uploaded yet wait in the
  // ledger folder.
  const std::set<std::string> waiting = ledgerRecords(profile_);
  std::set<std::string> made = uploadedRecords(*server_);
  made.insert(waiting.begin(), waiting.end());
  std::set<std::string> events;
  for (const std::string& record : made) events.insert(eventOf(record));
  for (const char* event : {"user_archived_item", "user_deleted_item", "user_deferred_item",
                            "user_listed_item", "user_changed_setting"})
    EXPECT_EQ(events.count(event), 1u) << "no record of " << event;
  EXPECT_FALSE(waiting.empty()) << "nothing waits in the ledger folder after the quit";

  // The same profile again: the main window opens on the inbox, no sign-in is asked, and it shows
  // what it showed before the quit.
  ASSERT_TRUE(start());
  for (const TopLevel& window : display_->shown(program_->pid()))
    EXPECT_EQ(window.id, main_->id) << "another window shows: \"" << window.title << "\"";
  const std::optional<Picture> after = waitForPicture(*main_, [&](const Picture& picture) {
    return inboxListed(picture) && sidebarLines(picture).size() == sidebar.size();
  });
  ASSERT_TRUE(after);
  EXPECT_EQ(describe(sidebarLines(*after)), describe(sidebar));
  EXPECT_EQ(accountsOf(kMaya), accounts);
  EXPECT_EQ(itemStates(), counts);
  const std::map<std::string, Picture> placesAfter = places();
  for (const Place& place : kPlaces) {
    const auto was = placesBefore.find(place.name), is = placesAfter.find(place.name);
    ASSERT_NE(is, placesAfter.end()) << place.name;
    EXPECT_TRUE(sameRows(is->second, was->second))
        << place.name << " shows other rows: "
        << kui::testing::savePicture(was->second, std::string("restart-before-") + place.name) << " before, "
        << kui::testing::savePicture(is->second, std::string("restart-after-") + place.name) << " after";
  }
  // The preference as left: its check box shows the state the click gave it.
  std::optional<Picture> shown;
  preferences = openAdvancedPreferences(shown);
  ASSERT_TRUE(preferences);
  EXPECT_TRUE(waitForPicture(*preferences, [&](const Picture& picture) {
    return part(picture, *box).compare(changedBox, 0).matches();
  })) << "the check box is not as the click left it";

  // None of the records that waited in the ledger folder was lost: each is there still or has
  // been uploaded.
  ASSERT_TRUE(quitProgram());
  std::set<std::string> kept = ledgerRecords(profile_);
  const std::set<std::string> uploaded = uploadedRecords(*server_);
  kept.insert(uploaded.begin(), uploaded.end());
  std::vector<std::string> lost;
  std::set_difference(waiting.begin(), waiting.end(), kept.begin(), kept.end(), std::back_inserter(lost));
  EXPECT_TRUE(lost.empty()) << lost.size() << " records lost, the first " << lost.front();
}

// A user's first run, from a profile that was never signed in: once the first inbox shows, the
// onboarding's records have been sent to the server's log-file path without waiting for the
// ledger's interval.
TEST_F(QuitAndRestartTest, OnboardingRecordsReachTheServerAtTheFirstInbox) {
  program_ = launch();
  ASSERT_TRUE(program_);
  const std::optional<TopLevel> welcome = signIn(*program_, kMaya, kMaya.password);
  ASSERT_TRUE(welcome);
  ASSERT_TRUE(waitForTitle(*program_, kProviderPickerTitle));
  ASSERT_TRUE(addGmailSample(*program_, *welcome));
  focus(*welcome);
  key("Return");  // the details' "Done"
  main_ = waitForMainWindow(*program_);
  ASSERT_TRUE(main_);
  ASSERT_TRUE(waitForPicture(*main_, inboxListed));

  // Each step of the way made its record; the last, the inbox state, while still onboarding. The
  // record of the linked mail account follows the first inbox, so it waits for the next upload.
  const std::string inbox = jsonette::Json(kestrun::vocabulary::kStateInbox).dump();
  struct Wanted {
    const char* event;
    const char* key;  // of its extra data, with `value`; none: any record of the event
    std::string value;
  };
  const Wanted wanted[] = {
      {"first_launch", nullptr, ""}, {"user_linked_harnvik", nullptr, ""}, {"state_change", "state", inbox}};
  std::set<std::string> uploaded;
  auto has = [&](const Wanted& one) {
    return std::any_of(uploaded.begin(), uploaded.end(), [&](const std::string& record) {
      return eventOf(record) == one.event && (one.key == nullptr || extraOf(record, one.key) == one.value);
    });
  };
  const bool all = waitUntil(
      [&] {
        uploaded = uploadedRecords(*server_);
        return std::all_of(std::begin(wanted), std::end(wanted), has);
      },
      kWait);
  for (const Wanted& one : wanted)
    EXPECT_TRUE(has(one)) << "the server has no record of " << one.event << (one.key ? " with " : "")
                          << (one.key ? one.key : "") << " " << one.value;
  ASSERT_TRUE(all);
  ASSERT_TRUE(quitProgram());
  std::set<std::string> kept = ledgerRecords(profile_);
  uploaded = uploadedRecords(*server_);
  kept.insert(uploaded.begin(), uploaded.end());
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const std::string& record) {
    return eventOf(record) == "user_linked_email";
  })) << "the linked mail account's record was lost at the quit";
}

}  // namespace
}  // namespace quit_and_restart_test
}  // namespace e2e
