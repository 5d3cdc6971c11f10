#include "walk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "app/bridge/lib_kestrun.h"
#include "app/conversation/cell/email_collapsed_view.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_thread_row_view.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"
#include "app/shell/welcome/welcome_window.h"
#include "app/shell/welcome_window_controller.h"
#include "ui/kit/app_services.h"
#include "ui/kit/application.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "walk_input.h"

namespace kestrun_run {

namespace {

const std::chrono::seconds kDeadline(30);

// The conversations the inbox list shows.
size_t inboxRowCount() {
  auto inbox = kestrun::InboxViewController::createdInboxViewController();
  return inbox && inbox->handler() ? inbox->handler()->count() : 0;
}

// The id of the inbox list's top conversation, "" for none.
std::string topInboxItemID() {
  auto inbox = kestrun::InboxViewController::createdInboxViewController();
  std::optional<kestrun::Item> top = inbox ? inbox->itemAtRow(inbox->firstRowNumber()) : std::nullopt;
  return top ? top->itemID() : "";
}

// The id of the conversation the main window shows, "" for none.
std::string shownItemID() {
  auto thread = kestrun::EmailThreadViewController::createdInstance();
  return thread && thread->displayedItemID() ? *thread->displayedItemID() : "";
}

// Whether the open conversation shows what a user will see: every e-mail row in view stands in the
// table at the height its face measured, and every open HTML e-mail has loaded its page, whose
// last height report has reached its row. A page's load says nothing of its height, which its body
// view hears a moment later, and a height says nothing of its source: a page may really be as high
// as the height of a page not yet reported. So the page is asked for its last report, one question
// at a time; the answers outlive the walk's wait, which holds them weakly.
class ConversationSettled {
 public:
  bool operator()() {
    auto thread = kestrun::EmailThreadViewController::createdInstance();
    if (!thread) return false;
    for (const std::string& emailID : thread->visibleEmailIDs()) {
      auto row = std::dynamic_pointer_cast<kestrun::EmailThreadRowView>(
          thread->rowViewAtIndex(thread->emailIdxWithID(emailID) + 1));
      if (!row) return false;
      const bool expanded = row->state() >= kestrun::ThreadRowStateExpanded;
      const kui::Rect face = expanded ? row->expandedView()->frame() : row->collapsedView()->frame();
      if (row->frame().size.height != face.size.height) return false;
      std::shared_ptr<kestrun::EmailBodyWebView> body = row->expandedView()->bodyWebView();
      if (expanded && body && !pageReportReached(emailID, *body)) return false;
    }
    return true;
  }

 private:
  struct Report {
    bool asking = false;
    double height = -1;  // the page's last report as last answered; -1 before one
  };

  bool pageReportReached(const std::string& emailID, kestrun::EmailBodyWebView& body) {
    if (!body.hasLoaded()) return false;
    std::shared_ptr<Report>& report = reports_[emailID];
    if (!report) report = std::make_shared<Report>();
    if (!report->asking) {
      report->asking = true;
      body.webView().evaluate("kestrunHeightReported", kestrun::kScriptWorld,
                              [weak = std::weak_ptr<Report>(report)](const kui::WebResult& answer) {
                                std::shared_ptr<Report> asked = weak.lock();
                                if (!asked) return;
                                asked->asking = false;
                                const bool number = answer.ok() && answer.value.is_number();
                                asked->height = number ? answer.value.number_value() : -1;
                              });
    }
    if (report->height < 0) return false;
    // The view's rule for what it takes of a report.
    const double taken = report->height < kestrun::EmailBodyWebView::kMinimumHeight
                             ? kestrun::EmailBodyWebView::kDefaultHeight
                             : report->height;
    return body.bodyHeight() == taken && body.frame().size.height == taken + kBodyMargins;
  }

  // The open e-mail's card lays its body view out this much taller than the page's height
  // (email_expanded_view.h).
  static constexpr double kBodyMargins = 25;
  std::map<std::string, std::shared_ptr<Report>> reports_;
};

// The delivered notification of `itemID`, when there is one.
std::optional<kui::UserNotification> notificationOf(const std::string& itemID) {
  for (const kui::UserNotification& shown : kui::AppServices::shared()->deliveredNotifications()) {
    if (kestrun::UserNotificationManager::itemIDOfNotification(shown) == itemID) return shown;
  }
  return std::nullopt;
}

// The main window has no title, nor has the welcome window on some steps: they are named for what
// they are.
std::string nameOf(const kui::Window& window) {
  const auto controller = kestrun::MainWindowController::createdMainWindowController();
  if (controller && controller->mainWindow().get() == &window) return "the main window";
  const auto welcomeController = kestrun::WelcomeWindowController::createdWelcomeWindowController();
  const bool welcome = welcomeController && welcomeController->welcomeWindow().get() == &window;
  if (window.title().empty()) return welcome ? "the welcome window" : "a picker";
  return window.title();
}

}  // namespace

Walk::Walk(kestrun::Application& application, const ServerControl& server, std::string screens,
           std::chrono::steady_clock::time_point deadline, int picturesBefore)
    : application_(application),
      server_(server),
      screens_(std::move(screens)),
      deadline_(deadline),
      pictures_(picturesBefore) {}

void Walk::toInbox() {
  std::printf("launch\n");
  application_.launch({});
  waitForState("KSAppStateHarnvikAuth");
  picture("sign-in", windowsShown());

  signIn();
  waitForState("KSAppStateNoAccounts");
  std::printf("signed in to the maker account\n");
  picture("no-accounts", windowsShown());

  addMailAccount();
  waitForState("KSAppStateInbox");
  picture("account-details", windowsShown());
  // The details step's "Done" with nothing changed.
  finishAccountDetails();
  std::printf("account details done: the main window opens\n");
  waitFor([] { return !kestrun::Api::getLatestNumberOfItemsInInbox(1).empty(); }, "the first sync");
  std::printf("inbox synced: %zu conversations\n", kestrun::Api::getLatestNumberOfItemsInInbox(1000).size());
  // The inbox list's query returns: the rows, the first selected, and the selection reported to
  // the main window, which shows that conversation.
  auto inbox = kestrun::InboxViewController::inboxViewController();
  waitFor([] { return inboxRowCount() > 0; }, "the inbox's first rows");
  // First results that came before the sync stored anything select nothing, and the list selects
  // nothing as conversations then arrive: the walk then clicks the newest, as a user would.
  if (!inbox->selectedItem()) {
    std::printf("the inbox filled after its first results: the newest clicked\n");
    kui::testing::RealInput input(*mainWindow());
    check(input.click(middle(rowInWindow(inbox->firstRowNumber()))), "click on the newest");
  }
  waitFor([&] { return inbox->selectedItem().has_value(); }, "the inbox's first selected conversation");
  waitForConversation(inbox->selectedItem()->itemID());
  std::printf("inbox shows %zu conversations, the newest selected: \"%s\"\n", inboxRowCount(),
              inbox->selectedItem()->threadSubject().c_str());
  picture("inbox", windowsShown());
}

void Walk::reopen() {
  std::printf("launch on the profile the walk left\n");
  application_.launch({});
  // Signed in and with the account added, the application opens straight on the main window.
  waitFor(
      [&] {
        const std::string state = stateName();
        if (!state.empty() && state != "KSAppStateInbox")
          throw std::runtime_error("the second run asks for a sign-in: " + state);
        return state == "KSAppStateInbox" && inboxRowCount() > 0;
      },
      "the inbox of the second run");
  auto inbox = kestrun::InboxViewController::inboxViewController();
  if (inbox->selectedItem()) waitForConversation(inbox->selectedItem()->itemID());
  printInbox("reopened on the inbox, no sign-in");
  picture("reopened", windowsShown());
}

void Walk::toNewMailNotification() {
  const jsonette::Json answer = server_.ask(jsonette::Json::object{{"op", "deliver"},
                                                                   {"account_id", accountID_},
                                                                   {"from_name", kNewMailFromName},
                                                                   {"from_address", kNewMailFromAddress},
                                                                   {"subject", kNewMailSubject},
                                                                   {"html", kNewMailHTML}});
  const std::string itemID = answer["item_id"].string_value();
  std::printf("new mail delivered: \"%s\" from %s\n", kNewMailSubject, kNewMailFromAddress);
  std::optional<kui::UserNotification> shown;
  waitFor(
      [&] {
        shown = notificationOf(itemID);
        return shown.has_value();
      },
      "the new mail's notification");
  const std::optional<std::string> badge = kui::AppServices::shared()->badgeLabel();
  std::printf("notification delivered:\n  title: %s\n  subtitle: %s\n  text: %s\n  badge: %s\n",
              shown->title.c_str(), shown->subtitle.c_str(), shown->informativeText.c_str(),
              badge.value_or("none").c_str());
  // The inbox list's live query inserts the new conversation on top; the selection stays.
  waitFor([&] { return topInboxItemID() == itemID; }, "the new mail in the inbox");
  auto inbox = kestrun::InboxViewController::inboxViewController();
  std::printf("inbox refreshed: \"%s\" on top\n",
              inbox->itemAtRow(inbox->firstRowNumber())->threadSubject().c_str());
  if (screens_.empty()) return;
  // The desktop draws the notification itself, outside the picture of any window: its card stands in.
  NotificationCard card;
  card.show(*shown, badge);
  picture("notification", {card.window()});
  picture("inbox-new-mail", windowsShown());
}

void Walk::quit() {
  stopIfQuit();
  // To the main window, which both runs end on, whatever window the last step left in front.
  const std::shared_ptr<kui::Window> window = mainWindow();
  std::printf("quit with Ctrl+Q\n");
  kui::testing::RealInput input(*window);
  if (!input.key("ctrl+q")) throw std::runtime_error("the X server took no Ctrl+Q");
  // Quitting closes the windows and shuts the core down before terminated() answers true.
  const std::string what = "the application quitting";
  if (!kui::gtk::runUntil([&] { return application_.terminated(); }, bounded(kDeadline, what)))
    throw std::runtime_error(what + ": not within its time");
  std::printf("core shut down\n");
}

void Walk::waitForConversation(const std::string& itemID) {
  waitFor([&] { return shownItemID() == itemID; }, "the conversation");
  waitFor(ConversationSettled(), "the conversation's rows at their pages' heights");
}

kui::Duration Walk::bounded(kui::Duration limit, const std::string& what) const {
  const auto left = std::chrono::duration_cast<kui::Duration>(deadline_ - std::chrono::steady_clock::now());
  if (left <= kui::Duration::zero()) throw std::runtime_error(what + ": the walk's time is up");
  return std::min(limit, left);
}

void Walk::waitFor(const std::function<bool()>& done, const std::string& what) {
  if (!waitWithin(kDeadline, done, what))
    throw std::runtime_error(what + ": not within its time (state " + stateName() + ")");
}

bool Walk::waitWithin(kui::Duration limit, const std::function<bool()>& done, const std::string& what) {
  stopIfQuit();
  const bool ok = kui::gtk::runUntil(
      [&] {
        // Once quit, the core is gone: nothing more may ask it.
        if (application_.terminated()) return true;
        const auto& state = application_.delegate()->appState();
        if (state && state.get() != printedState_) {
          printedState_ = state.get();
          std::printf("state: %s\n", state->className());
        }
        return done();
      },
      bounded(limit, what));
  stopIfQuit();
  return ok;
}

void Walk::stopIfQuit() const {
  if (application_.terminated()) throw Stopped();
}

void Walk::waitForState(const std::string& className) {
  waitFor([&] { return stateName() == className; }, "waiting for " + className);
}

std::string Walk::stateName() const {
  const auto& state = application_.delegate()->appState();
  return state ? state->className() : "";
}

std::vector<std::shared_ptr<kui::Window>> Walk::windowsShown() const {
  const auto controller = kestrun::MainWindowController::createdMainWindowController();
  const std::shared_ptr<kui::Window> main = controller ? controller->mainWindow() : nullptr;
  const auto welcomeController = kestrun::WelcomeWindowController::createdWelcomeWindowController();
  const std::shared_ptr<kui::Window> welcomeWindow =
      welcomeController ? welcomeController->welcomeWindow() : nullptr;
  std::vector<std::shared_ptr<kui::Window>> shown;
  for (const auto& window : kui::Application::shared().orderedWindows()) {
    if (window->isVisible() && (window == welcomeWindow || window == main)) shown.push_back(window);
  }
  return shown;
}

void Walk::picture(const std::string& name, const std::vector<std::shared_ptr<kui::Window>>& shown) {
  if (screens_.empty()) return;
  if (shown.empty()) {
    std::printf("  (no window shows)\n");
    stopIfQuit();
    return;
  }
  ++pictures_;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!kui::testing::waitForFrame(*shown[i]))
      throw std::runtime_error("the " + name + " window draws nothing");
    std::optional<kui::testing::Picture> captured = kui::testing::capture(*shown[i]);
    char file[64];
    std::snprintf(file, sizeof file, "%02d-%s%s.png", pictures_, name.c_str(),
                  i == 0 ? "" : ("-" + std::to_string(i + 1)).c_str());
    const std::string path = screens_ + "/" + file;
    if (!captured || !captured->writePNG(path)) throw std::runtime_error("cannot write " + path);
    std::printf("  picture: %s (%s)\n", path.c_str(), nameOf(*shown[i]).c_str());
  }
  stopIfQuit();
}

}  // namespace kestrun_run
