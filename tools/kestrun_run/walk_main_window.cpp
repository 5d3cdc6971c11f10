// The walk's steps in the main window and the preferences window, each taken by real input: the
// keys and the pointer go through the X server (XTEST) to points taken from the application's own
// views, so that every event takes the path a user's does.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/compose/compose_email_web_view.h"
#include "app/compose/inline_compose_view.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/inbox/item_table_view.h"
#include "app/inbox/pickers/defer_picker_grid_view.h"
#include "app/inbox/search/item_search_field.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/preferences/snoozes_preferences.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "core/store/model_enums.h"
#include "ui/kit/application.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "walk.h"
#include "walk_input.h"

namespace kestrun_run {

namespace {

using kestrun::InboxViewController;

using kestrun::GestureType;
using kestrun::ItemState;

// A hand's pace for a drag: the list caps a row's speed (2000 points a second), so a faster move
// would count for less. A step 20 ms after the list took the one before is at most 800 points a
// second, and a drag takes few enough steps to end well within the walk's time on a busy machine.
constexpr double kDragStep = 16;
constexpr auto kDragPause = std::chrono::milliseconds(20);
constexpr int kTomorrow = static_cast<int>(libkestrun::SnoozeType::Tomorrow);
// The preference of "Later Today" as the application sends it to the server.
constexpr char kHoursForLaterToday[] = "hours_for_later_today";

std::shared_ptr<InboxViewController> inbox() { return InboxViewController::inboxViewController(); }

// The conversation of the list's row, which must be there.
kestrun::Item itemAt(int64_t row) {
  std::optional<kestrun::Item> item = inbox()->itemAtRow(row);
  if (!item) throw std::runtime_error("the list has no row " + std::to_string(row));
  return *item;
}

bool listed(const std::string& itemID) { return inbox()->rowIndexForItemWithID(itemID) != -1; }

// A conversation as the walk prints it: "\"<subject>\" (<id>)".
std::string named(const kestrun::Item& item) {
  return "\"" + item.threadSubject() + "\" (" + item.itemID() + ")";
}

// Moves the pointer off the list, where it would show a row hovering: to the sidebar's foot, below
// its places.
void pointerAway(kui::testing::RealInput& input) {
  const kui::Rect sidebar = inWindow(
      *kestrun::MainWindowController::createdMainWindowController()->sidebarViewController()->view());
  input.moveTo({sidebar.midX(), sidebar.maxY() - 1});
}

// The defer picker's grid in the view tree under `view`; null when there is none.
const kestrun::DeferPickerGridView* deferGrid(const kui::View& view) {
  if (const auto* grid = dynamic_cast<const kestrun::DeferPickerGridView*>(&view)) return grid;
  for (const std::shared_ptr<kui::View>& subview : view.subviews())
    if (const kestrun::DeferPickerGridView* grid = deferGrid(*subview)) return grid;
  return nullptr;
}

// A server time (milliseconds since 1970) as the local "YYYY-MM-DD HH:MM".
std::string localTime(double milliseconds) {
  const time_t when = static_cast<time_t>(milliseconds / 1000);
  std::tm parts{};
  localtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

// The list's rows, top first, each "<subject> (<id>)": subjects repeat among conversations.
std::vector<std::string> listedRows() {
  std::vector<std::string> rows;
  const auto list = inbox();
  for (int64_t row = list->firstRowNumber(); row <= list->lastRowNumber(); ++row)
    if (std::optional<kestrun::Item> item = list->itemAtRow(row)) rows.push_back(named(*item));
  return rows;
}

// The menus GTK shows (mapped popovers under `widget`): a pop-up button's menu is GTK's own, no
// window of the kit.
int mappedMenus(GtkWidget* widget) {
  int mapped = GTK_IS_POPOVER(widget) && gtk_widget_get_mapped(widget) ? 1 : 0;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    mapped += mappedMenus(child);
  return mapped;
}

int mappedPopUps() {
  int mapped = 0;
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    GtkWidget* window = GTK_WIDGET(g_list_model_get_item(windows, i));
    mapped += mappedMenus(window);
    g_object_unref(window);
  }
  return mapped;
}

}  // namespace

void Walk::printInbox(const std::string& what) {
  const std::vector<std::string> rows = listedRows();
  // One write, so that no line of the application's log goes between the rows.
  std::string text = what + ": " + std::to_string(rows.size()) + " conversations\n";
  for (const std::string& row : rows) text += "  " + row + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void Walk::triage() {
  const std::shared_ptr<kui::Window> window = mainWindow();
  kui::testing::RealInput input(*window);
  const int64_t first = inbox()->firstRowNumber();
  // The server keeps what the application sends from here on: where each triage sends its
  // conversation, the new list, the reply and the preference.
  server_.ask(jsonette::Json::object{{"op", "record"}, {"on", true}});

  // A click on the top row selects it and gives the list the keys; "e" archives it.
  const kestrun::Item archived = itemAt(first);
  check(input.click(middle(rowInWindow(first))), "click on the top row");
  pointerAway(input);
  waitFor([&] { return inbox()->selectedItemIDList() == std::vector<std::string>{archived.itemID()}; },
          "the clicked row selected");
  check(input.key("e"), "\"e\"");
  waitFor([&] { return !listed(archived.itemID()); }, "the archived conversation leaving the list");
  waitAtServer(archived.itemID(), ItemState::Archive, "the archived conversation in the archive");
  std::printf("archived with \"e\": %s, in the archive at the server\n", named(archived).c_str());
  pictureMain("archived");

  // A long drag to the right trashes the second row, which is not selected.
  const kestrun::Item trashed = itemAt(first + 1);
  const kestrun::AnimConsts& tuning = kestrun::AnimConsts::inst();
  const kui::Rect second = rowInWindow(first + 1);
  drag(input, {second.minX() + kestrun::ItemCellView::kTextLeft, second.midY()}, trashed.itemID(),
       GestureType::LongPositive, tuning.longSwipeThreshold() + tuning.shortSwipeThreshold() / 4.0);
  pointerAway(input);
  waitFor([&] { return !listed(trashed.itemID()); }, "the dragged conversation leaving the list");
  waitAtServer(trashed.itemID(), ItemState::Trash, "the dragged conversation in the trash");
  std::printf("trashed by a drag to the right: %s, in the trash at the server\n", named(trashed).c_str());
  pictureMain("trashed");

  // Ctrl+Z takes the last triage back: the trashed conversation is listed again.
  check(input.key("ctrl+z"), "Ctrl+Z");
  waitFor([&] { return listed(trashed.itemID()); }, "the trashed conversation back in the list");
  waitAtServer(trashed.itemID(), ItemState::Inbox, "the trashed conversation back in the inbox");
  std::printf("undone with Ctrl+Z: %s back in the inbox at the server\n", named(trashed).c_str());
  pictureMain("undone");

  // A short drag to the left opens the defer picker; a click takes its "Tomorrow".
  const int64_t deferredRow =
      inbox()->rowIndexForItemWithID(trashed.itemID()) == first + 1 ? first + 2 : first + 1;
  const kestrun::Item deferred = itemAt(deferredRow);
  const kui::Rect row = rowInWindow(deferredRow);
  drag(input, {row.minX() + kestrun::ItemCellView::kTextLeft + kestrun::ItemCellView::kTextWidth, row.midY()},
       deferred.itemID(), GestureType::ShortNegative,
       (tuning.shortSwipeThreshold() + tuning.longSwipeThreshold()) / 2.0);
  pointerAway(input);
  const std::shared_ptr<kui::Window> deferPicker = waitForBubble(*window, "the defer picker");
  const kestrun::DeferPickerGridView* grid = deferGrid(*deferPicker->contentView());
  const auto tomorrow = std::find(kestrun::DeferPickerGridView::kDeferOptions.begin(),
                                  kestrun::DeferPickerGridView::kDeferOptions.end(), kTomorrow);
  const kestrun::DeferPickerGridCell* tomorrowCell =
      grid ? grid->cellAtPlace(tomorrow - kestrun::DeferPickerGridView::kDeferOptions.begin()) : nullptr;
  if (!tomorrowCell) throw std::runtime_error("the defer picker shows no \"Tomorrow\"");
  kui::testing::RealInput pickerInput(*deferPicker);
  // The pointer over "Tomorrow" shows it hovered, as the user sees it before the click.
  check(pickerInput.moveTo(middle(inWindow(*tomorrowCell))), "pointer over \"Tomorrow\"");
  picture("defer-picker", {deferPicker});
  // A click where the pointer stands: a move there first would wait for the pointer to leave its
  // place, which it never does (xdotool gives up after 15 s).
  check(pickerInput.press() && pickerInput.release(), "click on \"Tomorrow\"");
  waitFor([&] { return !listed(deferred.itemID()); }, "the deferred conversation leaving the list");
  waitAtServer(deferred.itemID(), ItemState::Later, "the deferred conversation in the later place");
  const jsonette::Json later = sentTo(deferred.itemID(), ItemState::Later);
  const jsonette::Json& deferral = later["deferral_data"];
  if (deferral["snooze_type"].int_value() != kTomorrow || !deferral["remind_at"].is_number())
    throw std::runtime_error("the deferral the server received is not for Tomorrow: " + later.dump());
  std::printf(
      "deferred to Tomorrow with the defer picker: %s, in the later place at the server, remind at %s\n",
      named(deferred).c_str(), localTime(deferral["remind_at"].number_value()).c_str());
  pictureMain("deferred");

  // The top row into a new list, or the next when the top one is the conversation brought back,
  // which stays in the inbox: a click selects it, Ctrl+Shift+L opens the list picker, the list's
  // name is typed and Return makes it and files the conversation there.
  const int64_t filedRow = itemAt(first).itemID() == trashed.itemID() ? first + 1 : first;
  const kestrun::Item filed = itemAt(filedRow);
  check(input.click(middle(rowInWindow(filedRow))), "click on the row to file");
  pointerAway(input);
  waitFor([&] { return inbox()->selectedItemIDList() == std::vector<std::string>{filed.itemID()}; },
          "the clicked row selected");
  check(input.key("ctrl+shift+l"), "Ctrl+Shift+L");
  const std::shared_ptr<kui::Window> listPicker = waitForBubble(*window, "the list picker");
  kui::testing::RealInput listInput(*listPicker);
  type(kNewListName);
  picture("list-picker", {listPicker});
  check(listInput.key("Return"), "Return in the list picker");
  waitFor([&] { return !listed(filed.itemID()); }, "the filed conversation leaving the list");
  waitAtServer(filed.itemID(), ItemState::List, "the filed conversation in a list");
  std::string listID;
  for (const jsonette::Json& params : received("LIST_SAVE"))
    if (params["doc"]["name"].string_value() == kNewListName) listID = params["doc"]["_id"].string_value();
  if (listID.empty()) throw std::runtime_error(std::string("the server has no list named ") + kNewListName);
  if (sentTo(filed.itemID(), ItemState::List)["list_id"].string_value() != listID)
    throw std::runtime_error(std::string("the conversation went to another list than ") + kNewListName);
  std::printf("filed into the new list \"%s\": %s, in that list at the server\n", kNewListName,
              named(filed).c_str());
  pictureMain("filed");
}

void Walk::searchAndRead() {
  const std::shared_ptr<kui::Window> window = mainWindow();
  kui::testing::RealInput input(*window);
  // "/" takes the keys to the search field; the query is typed; the list shows what it finds.
  check(input.key("slash"), "\"/\"");
  type(kSearchQuery);
  // The list shows what the application holds as the keys come, and what the server's search
  // finds once it answers: the full search has run when the field's spinner is down again.
  const std::shared_ptr<kestrun::ItemSearchField> field =
      kestrun::MainWindowController::createdMainWindowController()->searchField();
  waitFor(
      [&] {
        const std::shared_ptr<kui::Spinner>& spinner = field->cell().spinner();
        return inbox()->searchString() == kSearchQuery &&
               inbox()->searchMode() == kestrun::ItemSearchField::kSearchModeFull &&
               !field->hasPendingSearch() && !(spinner && spinner->superview()) &&
               inbox()->itemAtRow(inbox()->firstRowNumber()).has_value();
      },
      "the search's results");
  printInbox(std::string("search \"") + kSearchQuery + "\" lists");
  pictureMain("search");

  // The top result opened by a click: the conversation pane shows its e-mails.
  const int64_t first = inbox()->firstRowNumber();
  const kestrun::Item opened = itemAt(first);
  check(input.click(middle(rowInWindow(first))), "click on the top result");
  pointerAway(input);
  waitForConversation(opened.itemID());
  const auto thread = kestrun::EmailThreadViewController::createdInstance();
  std::printf("conversation read: %s, %zu e-mails shown\n", named(opened).c_str(),
              thread->visibleEmailIDs().size());
  for (const std::string& emailID : thread->visibleEmailIDs()) {
    const std::optional<kestrun::Email> email = kestrun::LibKestrun::emailWithID(emailID);
    const std::optional<kestrun::Contact> from = email ? email->from() : std::nullopt;
    std::printf("  %s from %s: %s\n", emailID.c_str(), from ? from->emailAddress().c_str() : "(nobody)",
                email ? email->preview().c_str() : "");
  }
  picture("conversation", windowsShown());

  // "r" starts the inline reply; once its editor holds the keys the reply is typed and
  // Ctrl+Return sends it.
  check(input.key("r"), "\"r\"");
  const std::string draftID = waitForEditorFocus();
  type(kReplyText);
  waitFor(
      [&] {
        for (const jsonette::Json& params : received("USER_ITEM_SAVE"))
          if (params["_id"].string_value() == draftID &&
              params["data"]["content"].string_value().find(kReplyText) != std::string::npos)
            return true;
        return false;
      },
      "the typed reply saved in its draft");
  picture("reply-typed", windowsShown());
  check(input.key("ctrl+Return"), "Ctrl+Return");
  jsonette::Json sent;
  waitFor(
      [&] {
        for (const jsonette::Json& params : received("EMAIL_SAVE"))
          if (params["doc"]["conversation"].string_value().find(kReplyText) != std::string::npos)
            sent = params;
        return !sent.is_null();
      },
      "the server's record of the sent reply");
  // What the user sees of a sent reply: its editor gone and the sent e-mail in the conversation.
  const std::string sentID = sent["doc"]["_id"].string_value();
  waitFor(
      [&] {
        const std::vector<std::string> shown = thread->visibleEmailIDs();
        return thread->composeViewById().empty() &&
               std::find(shown.begin(), shown.end(), sentID) != shown.end();
      },
      "the sent reply shown in the conversation");
  const jsonette::Json& doc = sent["doc"];
  std::printf(
      "reply sent with Ctrl+Return; the server received EMAIL_SAVE: type %d, in reply to %s, subject "
      "\"%s\", to %s, text %s\n",
      sent["type"].int_value(), doc["p_id"].string_value().c_str(), doc["subject"].string_value().c_str(),
      doc["to"].dump().c_str(), doc["conversation"].dump().c_str());
  pictureMain("reply-sent");

  // Ctrl+1 leaves the results for the inbox.
  check(input.key("ctrl+1"), "Ctrl+1");
  waitFor(
      [] {
        return inbox()->itemContextType() == kestrun::ItemContext::Inbox &&
               inbox()->itemAtRow(inbox()->firstRowNumber()).has_value();
      },
      "the inbox again");
  printInbox("back to the inbox with Ctrl+1");
  pictureMain("inbox-again");
}

void Walk::changeSnoozes() {
  const std::shared_ptr<kui::Window> window = mainWindow();
  kui::testing::RealInput input(*window);
  check(input.key("ctrl+comma"), "Ctrl+,");
  std::shared_ptr<kestrun::PreferencesWindowController> preferences;
  waitFor(
      [&] {
        preferences = kestrun::PreferencesWindowController::createdPreferencesWindowController();
        return preferences && preferences->window() && preferences->window()->isVisible();
      },
      "the preferences window");
  const std::shared_ptr<kui::Window> preferencesWindow = preferences->window();
  if (!kui::testing::waitForFrame(*preferencesWindow))
    throw std::runtime_error("the preferences window draws nothing");
  kui::testing::RealInput preferencesInput(*preferencesWindow);
  // The sidebar's Snoozes row.
  const auto& sidebar = preferences->sidebarController()->tableView();
  const auto& titles = kestrun::PreferencesSidebarViewController::titles();
  const auto snoozesTitle = std::find(titles.begin(), titles.end(), "Snoozes");
  if (snoozesTitle == titles.end()) throw std::runtime_error("the preferences have no Snoozes pane");
  const auto rowOf = [&](int64_t row) {
    return middle(sidebar->convertRectToView(sidebar->rectOfRow(row), nullptr));
  };
  check(preferencesInput.click(rowOf(snoozesTitle - titles.begin())), "click on the Snoozes row");
  std::shared_ptr<kestrun::SnoozesView> snoozes;
  waitFor(
      [&] {
        auto pane = std::dynamic_pointer_cast<kestrun::SnoozesPreferencesViewController>(
            preferences->currentViewController());
        snoozes = pane ? pane->snoozesView() : nullptr;
        return snoozes && snoozes->hoursForLaterPopUp();
      },
      "the Snoozes pane");
  // "Later Today": its pop-up's menu, one entry down, taken with Return.
  const std::shared_ptr<kestrun::KSPopUpButton> later = snoozes->hoursForLaterPopUp();
  const std::string before = later->titleOfSelectedItem();
  const int64_t hoursBefore = kestrun::Api::getHoursForLaterTodaySnooze();
  const int popUpsBefore = mappedPopUps();
  std::printf("Snoozes pane shown\n");
  picture("snoozes-pane", {preferencesWindow});
  check(preferencesInput.click(middle(inWindow(*later))), "click on the \"Later Today\" pop-up");
  // The menu takes the keys once it shows: a GTK popover mapped over the pane.
  waitFor([&] { return mappedPopUps() > popUpsBefore; }, "the \"Later Today\" menu");
  check(preferencesInput.key("Down") && preferencesInput.key("Return"), "keys in the pop-up's menu");
  waitFor([&] { return later->titleOfSelectedItem() != before; }, "\"Later Today\" changed");
  const std::string after = later->titleOfSelectedItem();
  std::printf("Snoozes pane: \"Later Today\" from \"%s\" to \"%s\"\n", before.c_str(), after.c_str());
  picture("snoozes-changed", {preferencesWindow});
  // The pane stores its edits when it is left: a click on the first pane's row. The setting then
  // reads back changed and the server receives it.
  check(preferencesInput.click(rowOf(0)), "click on the first pane's row");
  int64_t stored = hoursBefore;
  waitFor(
      [&] {
        stored = kestrun::Api::getHoursForLaterTodaySnooze();
        if (stored == hoursBefore) return false;
        for (const jsonette::Json& params : received("PREFERENCE_UPDATE"))
          if (params["preferences"][kHoursForLaterToday].is_number() &&
              params["preferences"][kHoursForLaterToday].int_value() == stored)
            return true;
        return false;
      },
      "the \"Later Today\" setting stored at the server");
  std::printf("Snoozes stored: \"Later Today\" %lld hours, from %lld; the server received it\n",
              static_cast<long long>(stored), static_cast<long long>(hoursBefore));
}

void Walk::pictureMain(const std::string& name) {
  // The conversation the list selected, as a user sees it once its pages have loaded.
  if (const std::optional<kestrun::Item> selected = inbox()->selectedItem())
    waitForConversation(selected->itemID());
  picture(name, windowsShown());
}

std::vector<jsonette::Json> Walk::received(const std::string& method) const {
  return server_.ask(jsonette::Json::object{{"op", "received"}, {"method", method}})["params"].array_items();
}

void Walk::drag(kui::testing::RealInput& input, kui::Point from, const std::string& itemID,
                GestureType gesture, double distance) {
  const std::shared_ptr<kestrun::ItemCellView> cell = inbox()->itemRowViewWithID(itemID, true);
  if (!cell) throw std::runtime_error("the row to drag does not show");
  const bool left = gesture == GestureType::ShortNegative || gesture == GestureType::LongNegative;
  const double width = mainWindow()->contentView()->bounds().width();
  check(input.moveTo(from) && input.press(), "press for a drag");
  // However the drag ends, nothing stays pressed in the display.
  struct Held {
    kui::testing::RealInput& input;
    bool down = true;
    ~Held() {
      if (down) input.release();
    }
  } held{input};
  kui::Point at = from;
  while (std::abs(cell->scrollDistance()) < distance ||
         cell->gestureTypeFromDistance(cell->scrollDistance()) != gesture) {
    at.x += left ? -kDragStep : kDragStep;
    if (at.x < 0 || at.x > width)
      throw std::runtime_error("the dragged row did not slide " + std::to_string(distance) +
                               " points within the window");
    const double before = cell->scrollDistance();
    check(input.moveTo(at), "pointer move");
    // The row takes each move before the next is sent: on a busy machine the list falls behind the
    // pointer, and a walk that read the row's place meanwhile would step on past the distance until
    // the pointer left the window.
    waitFor([&] { return cell->scrollDistance() != before; }, "the dragged row following the pointer");
    kui::gtk::runUntil([&] { return application_.terminated(); }, bounded(kDragPause, "the drag"));
    stopIfQuit();
  }
  held.down = false;
  check(input.release(), "release after a drag");
}

void Walk::waitAtServer(const std::string& itemID, kestrun::ItemState state, const std::string& what) {
  waitFor(
      [&] {
        const jsonette::Json answer = server_.ask(jsonette::Json::object{
            {"op", "items"}, {"account_id", accountID_}, {"state", kestrun::toInt(state)}});
        for (const jsonette::Json& item : answer["items"].array_items())
          if (item["id"].string_value() == itemID) return true;
        return false;
      },
      what);
}

jsonette::Json Walk::sentTo(const std::string& itemID, kestrun::ItemState state) const {
  jsonette::Json found;
  for (const jsonette::Json& params : received("ITEM_UPDATE")) {
    const jsonette::Json& doc = params["doc"];
    if (doc["_id"].string_value() == itemID && doc["state"].is_number() &&
        doc["state"].int_value() == kestrun::toInt(state))
      found = doc;
  }
  if (found.is_null())
    throw std::runtime_error("the server received no move of " + itemID + " to state " +
                             std::to_string(kestrun::toInt(state)));
  return found;
}

std::string Walk::waitForEditorFocus() {
  const auto thread = kestrun::EmailThreadViewController::createdInstance();
  std::string draftID;
  // The page is asked only while its engine view is the first responder of its window.
  askPage(
      [&]() -> kui::WebView* {
        if (thread->composeViewById().size() != 1 || thread->composeViewToFocus()) return nullptr;
        const auto& [id, editor] = *thread->composeViewById().begin();
        kui::WebView& page = editor->composeWebView()->webView();
        const kui::Window* window = editor->window();
        if (!window || window->firstResponder() != &page) return nullptr;
        draftID = id;
        return &page;
      },
      "document.hasFocus() && document.activeElement !== null && document.activeElement.isContentEditable",
      [](const jsonette::Json& answer) { return answer.bool_value(); }, "the reply's editor holding the keys",
      {}, kestrun::kScriptWorld);
  return draftID;
}

std::shared_ptr<kui::Window> Walk::waitForBubble(const kui::Window& over, const std::string& what) {
  std::shared_ptr<kui::Window> bubble;
  waitFor(
      [&] {
        for (const auto& window : kui::Application::shared().orderedWindows())
          if (window.get() != &over && window->isVisible()) bubble = window;
        return bubble != nullptr;
      },
      what);
  if (!kui::testing::waitForFrame(*bubble)) throw std::runtime_error(what + " draws nothing");
  return bubble;
}

}  // namespace kestrun_run
