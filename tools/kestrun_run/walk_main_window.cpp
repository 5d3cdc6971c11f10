// The walk's steps in the main window and the preferences window, each taken by real input: the
// keys and the pointer go through the X server (XTEST) to points taken from the application's own
// views, so that every event takes the path a user's does.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/inbox/item_table_view.h"
#include "app/inbox/search/item_search_field.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/preferences/snoozes_preferences.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "ui/kit/application.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "walk.h"

namespace kestrun_run {

namespace {

using kestrun::InboxViewController;

// A hand's pace for a drag: the list caps a row's speed, so a faster move would count for less.
constexpr double kDragStep = 8;
constexpr auto kDragPause = std::chrono::milliseconds(20);
// Longer than the conversation pane's focus takes from a new inline reply to its editor (a 0.3 s
// debounce, then 0.3 s to the focus).
constexpr auto kEditorFocusDelay = std::chrono::milliseconds(1000);
// The search mode of the server's search, after the quick one of the application's own store.
constexpr int32_t kFullSearch = 1;

std::shared_ptr<InboxViewController> inbox() { return InboxViewController::inboxViewController(); }

std::shared_ptr<kui::Window> mainWindow() {
  const auto controller = kestrun::MainWindowController::createdMainWindowController();
  if (!controller || !controller->mainWindow()) throw std::runtime_error("no main window shows");
  return controller->mainWindow();
}

// Where the list's row `row` (its first is firstRowNumber()) lies in the main window.
kui::Rect rowInWindow(int64_t row) {
  const std::shared_ptr<kestrun::ItemTableView>& table = inbox()->itemTableView();
  return table->convertRectToView(table->rectOfRow(row), nullptr);
}

kui::Point middle(const kui::Rect& rect) { return {rect.midX(), rect.midY()}; }

// The conversation of the list's row, which must be there.
kestrun::Item itemAt(int64_t row) {
  std::optional<kestrun::Item> item = inbox()->itemAtRow(row);
  if (!item) throw std::runtime_error("the list has no row " + std::to_string(row));
  return *item;
}

bool listed(const std::string& itemID) { return inbox()->rowIndexForItemWithID(itemID) != -1; }

// Moves the pointer off the list, where it would show a row hovering: to the sidebar's foot.
void pointerAway(kui::testing::RealInput& input, const kui::Window& window) {
  input.moveTo({8, window.contentView()->bounds().height() - 8});
}

void check(bool sent, const std::string& what) {
  if (!sent) throw std::runtime_error("the X server took no " + what);
}

// The subjects of the list's rows, top first.
std::vector<std::string> listedSubjects() {
  std::vector<std::string> subjects;
  const auto list = inbox();
  for (int64_t row = list->firstRowNumber(); row <= list->lastRowNumber(); ++row)
    if (std::optional<kestrun::Item> item = list->itemAtRow(row)) subjects.push_back(item->threadSubject());
  return subjects;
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

// Where a view lies in its window.
kui::Rect inWindow(const kui::View& view) { return view.convertRectToView(view.bounds(), nullptr); }

}  // namespace

void Walk::printInbox(const std::string& what) {
  const std::vector<std::string> subjects = listedSubjects();
  // One write, so that no line of the application's log goes between the rows.
  std::string text = what + ": " + std::to_string(subjects.size()) + " conversations\n";
  for (const std::string& subject : subjects) text += "  " + subject + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void Walk::triage() {
  const std::shared_ptr<kui::Window> window = mainWindow();
  kui::testing::RealInput input(*window);
  const int64_t first = inbox()->firstRowNumber();

  // A click on the top row selects it and gives the list the keys; "e" archives it.
  const kestrun::Item archived = itemAt(first);
  check(input.click(middle(rowInWindow(first))), "click on the top row");
  pointerAway(input, *window);
  waitFor([&] { return inbox()->selectedItemIDList() == std::vector<std::string>{archived.itemID()}; },
          "the clicked row selected");
  check(input.key("e"), "\"e\"");
  waitFor([&] { return !listed(archived.itemID()); }, "the archived conversation leaving the list");
  std::printf("archived with \"e\": \"%s\"\n", archived.threadSubject().c_str());
  pictureMain("archived");

  // A long drag to the right trashes the second row, which is not selected.
  const kestrun::Item trashed = itemAt(first + 1);
  const kestrun::AnimConsts& tuning = kestrun::AnimConsts::inst();
  const kui::Rect second = rowInWindow(first + 1);
  drag(input, {second.minX() + kestrun::ItemCellView::kTextLeft, second.midY()}, +1,
       tuning.longSwipeThreshold() + tuning.shortSwipeThreshold() / 4.0);
  pointerAway(input, *window);
  waitFor([&] { return !listed(trashed.itemID()); }, "the dragged conversation leaving the list");
  std::printf("trashed by a drag to the right: \"%s\"\n", trashed.threadSubject().c_str());
  pictureMain("trashed");

  // Ctrl+Z takes the last triage back: the trashed conversation is listed again.
  check(input.key("ctrl+z"), "Ctrl+Z");
  waitFor([&] { return listed(trashed.itemID()); }, "the trashed conversation back in the list");
  std::printf("undone with Ctrl+Z: \"%s\" back in the inbox\n", trashed.threadSubject().c_str());
  pictureMain("undone");

  // A short drag to the left opens the defer picker, on "Later Today"; two steps right stand on
  // "Tomorrow", which Return takes.
  const int64_t deferredRow =
      inbox()->rowIndexForItemWithID(trashed.itemID()) == first + 1 ? first + 2 : first + 1;
  const kestrun::Item deferred = itemAt(deferredRow);
  const kui::Rect row = rowInWindow(deferredRow);
  drag(input, {row.minX() + kestrun::ItemCellView::kTextLeft + kestrun::ItemCellView::kTextWidth, row.midY()},
       -1, (tuning.shortSwipeThreshold() + tuning.longSwipeThreshold()) / 2.0);
  pointerAway(input, *window);
  const std::shared_ptr<kui::Window> deferPicker = waitForBubble(*window, "the defer picker");
  kui::testing::RealInput pickerInput(*deferPicker);
  check(pickerInput.key("Right") && pickerInput.key("Right"), "arrow keys in the defer picker");
  picture("defer-picker", {deferPicker});
  check(pickerInput.key("Return"), "Return in the defer picker");
  waitFor([&] { return !listed(deferred.itemID()); }, "the deferred conversation leaving the list");
  std::printf("deferred to Tomorrow with the defer picker: \"%s\"\n", deferred.threadSubject().c_str());
  pictureMain("deferred");

  // The selected top row into a new list: Ctrl+Shift+L opens the list picker, the list's name is
  // typed and Return makes it and files the conversation there.
  const kestrun::Item filed = itemAt(first);
  check(input.click(middle(rowInWindow(first))), "click on the top row");
  pointerAway(input, *window);
  waitFor([&] { return inbox()->selectedItemIDList() == std::vector<std::string>{filed.itemID()}; },
          "the clicked row selected");
  check(input.key("ctrl+shift+l"), "Ctrl+Shift+L");
  const std::shared_ptr<kui::Window> listPicker = waitForBubble(*window, "the list picker");
  kui::testing::RealInput listInput(*listPicker);
  type(kNewListName);
  picture("list-picker", {listPicker});
  check(listInput.key("Return"), "Return in the list picker");
  waitFor([&] { return !listed(filed.itemID()); }, "the filed conversation leaving the list");
  std::printf("filed into the new list \"%s\": \"%s\"\n", kNewListName, filed.threadSubject().c_str());
  pictureMain("filed");
}

void Walk::searchAndRead() {
  const std::shared_ptr<kui::Window> window = mainWindow();
  kui::testing::RealInput input(*window);
  // The server keeps what the application sends from here on: the reply's record.
  server_.ask(jsonette::Json::object{{"op", "record"}, {"on", true}});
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
        return inbox()->searchString() == kSearchQuery && inbox()->searchMode() == kFullSearch &&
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
  pointerAway(input, *window);
  waitForConversation(opened.itemID());
  const auto thread = kestrun::EmailThreadViewController::createdInstance();
  std::printf("conversation read: \"%s\", %zu e-mails shown\n", opened.threadSubject().c_str(),
              thread->visibleEmailIDs().size());
  for (const std::string& emailID : thread->visibleEmailIDs()) {
    const std::optional<kestrun::Email> email = kestrun::LibKestrun::emailWithID(emailID);
    const std::optional<kestrun::Contact> from = email ? email->from() : std::nullopt;
    std::printf("  from %s: %s\n", from ? from->emailAddress().c_str() : "(nobody)",
                email ? email->preview().c_str() : "");
  }
  picture("conversation", windowsShown());

  // "r" starts the inline reply, which takes the keys; the reply is typed and Ctrl+Return sends it.
  // A stub of the reply's draft is saved at once and saved again once its editor is made, which then
  // takes the keys.
  check(input.key("r"), "\"r\"");
  std::string draftID;
  waitFor(
      [&] {
        std::map<std::string, std::set<std::string>> versions;
        for (const jsonette::Json& params : received("USER_ITEM_SAVE")) {
          const std::string& id = params["_id"].string_value();
          if (params["data"]["item_id"].string_value() == opened.itemID())
            versions[id].insert(params["version"].dump());
          if (versions[id].size() > 1) draftID = id;
        }
        return !draftID.empty() && thread->currentlyFocusedComposeView() != nullptr;
      },
      "the inline reply's editor");
  // The editor takes the keys a moment after it is made (the pane's focus waits for the row to
  // settle); what the user types before then goes elsewhere.
  pause(kEditorFocusDelay);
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
  const jsonette::Json& doc = sent["doc"];
  std::printf(
      "reply sent with Ctrl+Return; the server received EMAIL_SAVE: type %d, in reply to %s, subject "
      "\"%s\", to %s, text \"%s\"\n",
      sent["type"].int_value(), doc["p_id"].string_value().c_str(), doc["subject"].string_value().c_str(),
      doc["to"].dump().c_str(), kReplyText);
  picture("reply-sent", windowsShown());

  // Ctrl+1 leaves the results for the inbox.
  check(input.key("ctrl+1"), "Ctrl+1");
  waitFor(
      [] {
        return inbox()->itemContextType() == kestrun::item_context::kInbox &&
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
  int64_t snoozesRow = 0;
  while (snoozesRow < static_cast<int64_t>(titles.size()) && titles[snoozesRow] != "Snoozes") ++snoozesRow;
  check(preferencesInput.click(middle(sidebar->convertRectToView(sidebar->rectOfRow(snoozesRow), nullptr))),
        "click on the Snoozes row");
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
  const int popUpsBefore = mappedPopUps();
  std::printf("Snoozes pane shown\n");
  picture("snoozes-pane", {preferencesWindow});
  check(preferencesInput.click(middle(inWindow(*later))), "click on the \"Later Today\" pop-up");
  // The menu takes the keys once it shows: a GTK popover mapped over the pane.
  waitFor([&] { return mappedPopUps() > popUpsBefore; }, "the \"Later Today\" menu");
  check(preferencesInput.key("Down") && preferencesInput.key("Return"), "keys in the pop-up's menu");
  waitFor([&] { return later->titleOfSelectedItem() != before; }, "\"Later Today\" changed");
  std::printf("Snoozes pane: \"Later Today\" from \"%s\" to \"%s\"\n", before.c_str(),
              later->titleOfSelectedItem().c_str());
  picture("snoozes-changed", {preferencesWindow});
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

void Walk::drag(kui::testing::RealInput& input, kui::Point from, int direction, double distance) {
  const kestrun::AnimConsts& tuning = kestrun::AnimConsts::inst();
  check(input.moveTo(from) && input.press(), "press for a drag");
  double travelled = 0;
  kui::Point at = from;
  while (travelled < distance) {
    travelled += tuning.deltaXForCurrentX(travelled, kDragStep);
    at.x += direction * kDragStep;
    // The main loop turns meanwhile: the list follows the pointer as it would a hand's.
    pause(kDragPause);
    check(input.moveTo(at), "pointer move");
  }
  pause(kDragPause);
  check(input.release(), "release after a drag");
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

void Walk::type(const std::string& text) {
  check(kui::testing::xdotool({"type", "--delay", "30", text}), "typing of \"" + text + "\"");
}

}  // namespace kestrun_run
