// The main path a user takes through the application, by real input (keys and the pointer through
// the X server, at points taken from the application's views) from its first window on: launch; the
// sign-in state, the welcome step; Return for "Sign in with Harnvik", the sample maker account's
// address and password typed into the sign-in form, Return; the link; the no-accounts state, the
// provider picker; a click on Gmail, and in the OAuth step's web view the server's provider pages:
// a click on each field and the sample mailbox's address and password typed, Return for "Next", a
// click on "Allow", whose redirect's code adds the account; the inbox state, the new account's
// details, Return for "Done"; the main window, once the first sync has filled the inbox, with the
// newest conversations as the inbox list's rows and the first one selected and shown (what the
// list's query does when it returns, or else a click on it); a new mail delivered to the account
// through the sync server's control socket, the application's notification of it, and the list's
// rows again with the new conversation on top. Then, in the main window: "e" archives the top row;
// a drag to the right, until the row shows the long swipe, trashes the second; Ctrl+Z brings it
// back; a drag to the left, until the row shows the short swipe, and a click on the defer picker's
// "Tomorrow" defer a row; Ctrl+Shift+L, a typed name and Return file the top row into a new list.
// Each triage is checked where it lands, at the server: the archive, the trash and the inbox again,
// the later place with a reminder, a new list of that name holding the conversation. "/" and a
// typed query list the search's results; a click opens the top one, whose e-mails are printed; "r"
// starts a reply, which is typed once its editor holds the keys (the page's own focus included),
// and Ctrl+Return sends it: printed as the server received it, once the application shows it sent.
// Ctrl+1 shows the inbox again, its rows printed; Ctrl+, opens the preferences, a click their
// Snoozes pane, whose "Later Today" pop-up is clicked and its menu's entry taken by the keys; a
// click on the first pane, Accounts, stores the change, which the server receives. That pane's "Add
// Account" opens the provider picker again: a click on iCloud, the second sample mailbox's address
// and password typed and Return add it, which the pane then shows open for editing; the main window
// lists both accounts in its sidebar and, once the second one's inbox has come in whole, their
// conversations in its inbox. Ctrl+Q to the main window quits. A second run of the program on the
// state the walk left (reopen) opens straight on the inbox, prints its rows and quits with Ctrl+Q.
// Every text typed is checked where it lands before the walk goes on, and typed again, a few times
// at most, where it did not land. Every state the application installs is printed as it is seen
// ("state: <class>"), the notification's parts as delivered, and each step's picture of the windows
// shown is written to the screens folder when one is given; the notification's picture is its card
// (notification_card.h).
//
// Every wait is bounded, each by its own limit and all of them by the walk's deadline; a step that
// does not finish in time throws std::runtime_error naming it. An application that quits meanwhile
// (a stop signal) ends the walk with Stopped.
//
// Threads: main thread only; the walk turns the GTK main loop while it waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/shell/application_main.h"
#include "notification_card.h"
#include "server_control.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/text_field.h"
#include "ui/kit/web_view.h"

namespace kestrun_run {

// The sample maker account and mail account of the local sync server (tools/sync_server).
inline constexpr char kSampleMakerEmail[] = "maya.lind@example.com";
inline constexpr char kSampleMakerPassword[] = "harnvik-maya";
inline constexpr char kSampleMailAddress[] = "maya.lind@example.com";
// The password of the sample mailbox at the server's mail provider.
inline constexpr char kSampleMailPassword[] = "sample-com-password";
// The new mail someone sends the sample account while the main window shows.
inline constexpr char kNewMailFromName[] = "Lena Hoff";
inline constexpr char kNewMailFromAddress[] = "lena.hoff@example.net";
inline constexpr char kNewMailSubject[] = "Tickets for Saturday";
inline constexpr char kNewMailHTML[] = "<p>I got two tickets for the concert on Saturday. Are you in?</p>";

// What the walk types: the new list's name, the search's query (which finds sample conversations)
// and the reply.
inline constexpr char kNewListName[] = "Kestrel Trips";
inline constexpr char kSearchQuery[] = "dentist";
inline constexpr char kReplyText[] = "Thanks, Tuesday works for me.";

// The application quit before the walk was done.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped by the user") {}
};

class Walk {
 public:
  // `screens`: the folder the pictures go to; "" for none, numbered on from `picturesBefore` (a
  // second run's follow the first's). No wait goes past `deadline`. The application, the windows
  // and the server outlive the walk.
  Walk(kestrun::Application& application, const ServerControl& server, std::string screens,
       std::chrono::steady_clock::time_point deadline, int picturesBefore = 0);

  // Launches the application and walks to the inbox.
  void toInbox();
  // Then has the server deliver the new mail and waits for the application's notification of it.
  void toNewMailNotification();
  // Then, in the main window by real input: "e" archives the top row, a long drag to the right
  // trashes the second, Ctrl+Z brings it back, a short drag to the left and the defer picker's
  // "Tomorrow" defer a row, and the list picker files the top row into a new list named there;
  // each checked at the server.
  void triage();
  // Then "/" and a typed query list the search's results; a click opens the top one, whose
  // e-mails are printed; "r", the typed reply and Ctrl+Return send a reply, whose record at the
  // server is printed.
  void searchAndRead();
  // Then Ctrl+, opens the preferences, whose Snoozes pane's "Later Today" is set to the next entry down
  // and stored (leaving the pane for Accounts), which the server receives.
  void changeSnoozes();
  // Then the Accounts pane's "Add Account", iCloud and the second sample mailbox typed into its
  // form add a second account; prints the sidebar's accounts and the inbox, which lists both
  // accounts' conversations.
  void addSecondAccount();
  // Prints `what` and the list's conversations, top first.
  void printInbox(const std::string& what);
  // The second run on the profile and server state a walk left: launches the application, which
  // opens straight on the inbox, and prints its rows as printInbox does. Throws when the
  // application asks for a sign-in.
  void reopen();
  // Quits the application as a user does: Ctrl+Q to its main window.
  void quit();
  // The pictures written so far, the earlier run's included.
  int pictures() const { return pictures_; }

 private:
  // Turns the main loop until `done`, printing every state installed meanwhile; throws naming
  // `what` after the deadline, and Stopped once the application has quit.
  void waitFor(const std::function<bool()>& done, const std::string& what);
  // The same up to `limit` (cut to the deadline): answers whether `done` came.
  bool waitWithin(kui::Duration limit, const std::function<bool()>& done, const std::string& what);
  void stopIfQuit() const;
  void waitForState(const std::string& className);
  // The installed state's class, "" before the first.
  std::string stateName() const;
  // Waits until the conversation pane shows `itemID` as a user sees it: its rows laid out at their
  // pages' heights.
  void waitForConversation(const std::string& itemID);
  // The time left of `limit`, cut to what is left before the walk's deadline; throws naming `what`
  // once the deadline has passed.
  kui::Duration bounded(kui::Duration limit, const std::string& what) const;
  // Presses at `from` on the row of `itemID` and moves the pointer at a hand's pace towards the
  // side of `gesture` (a GestureType) until the row has slid `distance` points and shows that
  // gesture, then releases. Each move is sent once the row has taken the one before. Throws when
  // the pointer would leave the window first, or the row stops taking the moves.
  void drag(kui::testing::RealInput& input, kui::Point from, const std::string& itemID,
            kestrun::GestureType gesture, double distance);
  // Waits until the server holds `itemID` of the sample account in `state`.
  void waitAtServer(const std::string& itemID, kestrun::ItemState state, const std::string& what);
  // The last document the application sent the server that moved `itemID` to `state`; throws
  // when there is none.
  jsonette::Json sentTo(const std::string& itemID, kestrun::ItemState state) const;
  // Waits until the reply's editor holds the keys: no focus pending in the conversation pane, the
  // editor's engine view the first responder of its window, and its page focused on the editable
  // body. Answers the reply's draft id.
  std::string waitForEditorFocus();
  // Waits for a window other than `over` to show (a picker's bubble) and draw; answers it.
  std::shared_ptr<kui::Window> waitForBubble(const kui::Window& over, const std::string& what);
  // The main window's picture once the conversation the list selected shows as a user sees it.
  void pictureMain(const std::string& name);
  // The params of every request of `method` the server kept since it was told to keep them.
  std::vector<jsonette::Json> received(const std::string& method) const;
  // Types `text` where the keys go.
  void type(const std::string& text);
  // Types the sample maker account into the sign-in form and signs in.
  void signIn();
  // Clicks Gmail and goes through the provider's pages in the OAuth step as the sample mailbox.
  void addMailAccount();
  // Return for the account details' "Done", once its name field holds the keys.
  void finishAccountDetails();
  // Types `text` into `field` once it holds the keys; throws unless the field then holds `text`,
  // after a few tries that click the field again and type over what it holds.
  void typeInto(kui::TextField& field, const std::string& text);
  // Clicks the page's field that `selector` finds and types `text` once it holds the keys; throws
  // unless the field then holds `text`, after a few tries as typeInto's.
  void typeIntoPage(kui::testing::RealInput& input, kui::WebView& page, const std::string& selector,
                    const std::string& text);
  // The middle of what `selector` finds on the page (loaded), scrolled into view, in the window's
  // points.
  kui::Point onPage(kui::WebView& page, const std::string& selector);
  // Waits until the page (loaded) answers the JavaScript `condition` true.
  void waitForPage(kui::WebView& page, const std::string& condition, const std::string& what);
  // Waits until the page (loaded) has drawn what it holds now and the window has taken that frame,
  // so that a picture shows it.
  void waitForPageDrawn(kui::WebView& page, const std::string& what);
  // Runs `script` in the page's `world`, again once each answer is in, while `ready` answers the
  // page (nullptr while it is not ready to be asked), until `accept` takes an answer, which it
  // answers. Waits as waitFor does, or, given a `limit`, up to it and then answers nothing.
  std::optional<jsonette::Json> askPage(const std::function<kui::WebView*()>& ready,
                                        const std::string& script,
                                        const std::function<bool(const jsonette::Json&)>& accept,
                                        const std::string& what, std::optional<kui::Duration> limit = {},
                                        const char* world = "kestrun");
  // The same of a page once it has loaded.
  std::optional<jsonette::Json> askPage(kui::WebView& page, const std::string& script,
                                        const std::function<bool(const jsonette::Json&)>& accept,
                                        const std::string& what, std::optional<kui::Duration> limit = {},
                                        const char* world = "kestrun");
  // The application's windows shown, front first: the welcome window and the main window.
  std::vector<std::shared_ptr<kui::Window>> windowsShown() const;
  // Pictures of `windows`, "<nn>-<name>.png", the first one first.
  void picture(const std::string& name, const std::vector<std::shared_ptr<kui::Window>>& windows);

  kestrun::Application& application_;
  const ServerControl& server_;
  std::string screens_;
  std::chrono::steady_clock::time_point deadline_;
  std::string accountID_;  // the sample mail account's, once added
  int pictures_;
  const void* printedState_ = nullptr;
};

}  // namespace kestrun_run
