// The run program end to end: it walks the application from launch to the inbox against the local
// sync server by real input, prints every state on the way in order, has a new mail delivered and
// prints the application's notification of it, triages, searches, reads, replies, changes a
// preference and adds a second account by real input and prints each step (the reply as the server
// received it), writes a picture of each step that shows what the step's window draws (the
// notification's as the card a desktop would show), and exits 0; in a display of its own, and as
// `make run` runs it on a machine without a display, where it runs itself in a virtual one, with a
// state directory relative to where it runs. A stop signal ends that run through the application's
// quit and leaves no process behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/tools/kestrun_run/child_process.h"
#include "support/temp_dir.h"
#include "tools/kestrun_run/notification_card.h"
#include "ui/kit/testing/gtk/picture.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kestrun_run_test::ChildProcess;
using kestrun_run_test::KillsWhatNames;
using kestrun_run_test::processesNaming;
using kestrun_run_test::readFile;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

// The title bar of the welcome and main windows (the main window's: search field, toolbar,
// compose button).
constexpr int kTitleBarHeight = 64;
// The welcome window's steps, below its title bar.
constexpr int kWelcomeWidth = 320;
constexpr int kWelcomeHeight = 460;
// The main window's inbox and conversation panes, at any width.
constexpr int kInboxLeft = 224;
constexpr int kInboxRight = 576;
constexpr int kConversationLeft = 592;
// The main window's width on the tests' 1280-point screen and on the 1920-point screen of the
// program's own virtual display.
constexpr int kNarrowMainWindow = 1200;
constexpr int kWideMainWindow = 1280;

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs `command` to its end, in `directory` when one is given, bounded just above the walk's own
// limit: a program that does not end itself in time is killed well before the test's own time runs
// out.
Outcome runProgram(const std::string& command, const std::string& directory = "") {
  Outcome outcome;
  const std::string in = directory.empty() ? "" : "cd '" + directory + "' && ";
  FILE* pipe = popen((in + "timeout -k 10 260 " + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, read);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// The share of pixels of rows [top, bottom), columns [left, right), that differ from the most
// common one there: 0 where nothing but the background is drawn.
double ink(const Picture& picture, int top, int bottom, int left = 0, int right = INT_MAX) {
  std::map<uint32_t, size_t> counts;
  for (int y = top; y < std::min(bottom, picture.height()); ++y)
    for (int x = left; x < std::min(right, picture.width()); ++x) ++counts[picture.at(x, y)];
  size_t most = 0;
  size_t all = 0;
  for (const auto& [pixel, count] : counts) {
    most = std::max(most, count);
    all += count;
  }
  return all == 0 ? 0 : 1 - static_cast<double>(most) / static_cast<double>(all);
}

bool samePixels(const Picture& a, const Picture& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y))) return false;
  return true;
}

// What the walk printed of a list after `heading`: its count and its rows, one a line, "" when
// the heading is missing.
std::string listing(const std::string& output, const std::string& heading, size_t from) {
  size_t at = output.find(heading, from);
  if (at == std::string::npos) return "";
  at += heading.size();
  size_t end = at;
  do {
    const size_t line = output.find('\n', end);
    if (line == std::string::npos) return output.substr(at);
    end = line + 1;
  } while (output.compare(end, 2, "  ") == 0 && output.compare(end, 11, "  picture: ") != 0);
  return output.substr(at, end - at);
}

// The rows of a listing, without its count line and indentation.
std::vector<std::string> rowsOf(const std::string& listing) {
  std::vector<std::string> rows;
  size_t at = listing.find('\n');
  while (at != std::string::npos && at + 1 < listing.size()) {
    const size_t end = listing.find('\n', at + 1);
    rows.push_back(listing.substr(at + 3, end - at - 3));
    at = end;
  }
  return rows;
}

// The conversation the walk printed after `heading`, as a listing's row names it: "\"<subject>\"
// (<id>)"; "" when the heading is missing.
std::string conversationAfter(const std::string& output, const std::string& heading, size_t from) {
  std::smatch match;
  const size_t at = output.find(heading, from);
  if (at == std::string::npos) return "";
  const std::string line = output.substr(at + heading.size(), output.find('\n', at) - at - heading.size());
  return std::regex_search(line, match, std::regex("^\"[^\"]*\" \\([^)]+\\)")) ? match[0].str() : "";
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The walk's milestones, each after the one before. The list shows every conversation the sync
// brought.
void expectWalked(const std::string& output, size_t from = 0) {
  std::smatch synced;
  ASSERT_TRUE(std::regex_search(output.begin() + static_cast<std::ptrdiff_t>(from), output.end(), synced,
                                std::regex("inbox synced: ([0-9]+) conversations")))
      << output;
  const std::vector<std::string> milestones = {
      "launch\n",
      "state: KSAppStateHarnvikAuth\n",
      "signing in to the maker account as maya.lind@example.com\n",
      // The link state is printed only when the walk sees it: the service may answer the sign-in
      // and the link within one turn of the loop.
      "state: KSAppStateNoAccounts\n",
      "signed in to the maker account\n",
      "provider's sign-in page: maya.lind@example.com\n",
      "provider's consent page: Allow\n",
      "state: KSAppStateInbox\n",
      "mail account added: maya.lind@example.com\n",
      "account details done: the main window opens\n",
      "inbox synced: ",
      "inbox shows " + synced[1].str() + " conversations, the newest selected: ",
      "new mail delivered: \"Tickets for Saturday\" from lena.hoff@example.net\n",
      "notification delivered:\n  title: Tickets for Saturday\n",
      "inbox refreshed: \"Tickets for Saturday\" on top\n",
      // Each triage where it lands at the server.
      "archived with \"e\": \"Tickets for Saturday\" (",
      "), in the archive at the server\n",
      "trashed by a drag to the right: ",
      ", in the trash at the server\n",
      "undone with Ctrl+Z: ",
      " back in the inbox at the server\n",
      "deferred to Tomorrow with the defer picker: ",
      ", in the later place at the server, remind at ",
      "filed into the new list \"Kestrel Trips\": ",
      ", in that list at the server\n",
      "search \"dentist\" lists: ",
      "conversation read: \"Dentist appointment reminder\" (",
      // A reply (send type 1) with the typed text, in the read conversation's thread.
      "reply sent with Ctrl+Return; the server received EMAIL_SAVE: type 1, in reply to ",
      "subject \"Re: Dentist appointment reminder\", to ",
      "Thanks, Tuesday works for me.",
      "back to the inbox with Ctrl+1: ",
      "Snoozes pane shown\n",
      "Snoozes pane: \"Later Today\" from \"",
      "Snoozes stored: \"Later Today\" ",
      "; the server received it\n",
      // The second account, added by its password from the preferences.
      "second mail account added by password: jon.ferris@example.net, open in the Accounts pane\n",
      "sidebar accounts: maya.lind@example.com, jon.ferris@example.net\n",
      "inbox with both accounts: ",
      "quit with Ctrl+Q\n",
      "core shut down\n",
      "sync server stopped\n",
      // The second run, on what the first left: no sign-in.
      "restart: the program runs again on ",
      "launch on the profile the walk left\n",
      "reopened on the inbox, no sign-in: ",
      "quit with Ctrl+Q\n",
      "core shut down\n",
      "sync server stopped\n",
  };
  size_t at = from;
  for (const std::string& milestone : milestones) {
    const size_t found = output.find(milestone, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << milestone << "\n" << output;
    at = found + milestone.size();
  }
  // The search lists what the query finds, and only that.
  const std::vector<std::string> found = rowsOf(listing(output, "search \"dentist\" lists: ", from));
  EXPECT_FALSE(found.empty()) << output;
  for (const std::string& row : found) EXPECT_NE(lowered(row).find("dentist"), std::string::npos) << row;

  // The reply went to the read e-mail's sender, in reply to the read conversation.
  const std::string read = listing(output, "conversation read: ", from);
  std::smatch sent;
  ASSERT_TRUE(std::regex_search(output, sent,
                                std::regex("EMAIL_SAVE: type 1, in reply to ([^,]+), subject \"[^\"]*\", to (.*), text")))
      << output;
  EXPECT_NE(read.find(" (" + sent[1].str() + "), "), std::string::npos) << read << "\nin reply to " << sent[1];
  std::smatch sender;
  ASSERT_TRUE(std::regex_search(read, sender, std::regex(" from ([^:]+): "))) << read;
  EXPECT_NE(sent[2].str().find(sender[1].str()), std::string::npos) << sent[2] << " is not " << sender[1];

  // The conversation brought back is the trashed one; the inbox left lists it and none of the
  // archived, deferred and filed ones.
  const std::string trashed = conversationAfter(output, "trashed by a drag to the right: ", from);
  EXPECT_FALSE(trashed.empty()) << output;
  EXPECT_EQ(conversationAfter(output, "undone with Ctrl+Z: ", from), trashed);
  const std::string left = listing(output, "back to the inbox with Ctrl+1: ", from);
  const std::vector<std::string> leftRows = rowsOf(left);
  EXPECT_NE(std::find(leftRows.begin(), leftRows.end(), trashed), leftRows.end()) << left;
  for (const char* heading : {"archived with \"e\": ", "deferred to Tomorrow with the defer picker: ",
                              "filed into the new list \"Kestrel Trips\": "}) {
    const std::string gone = conversationAfter(output, heading, from);
    EXPECT_FALSE(gone.empty()) << heading << "\n" << output;
    EXPECT_EQ(std::find(leftRows.begin(), leftRows.end(), gone), leftRows.end()) << gone << " is still listed";
  }
  // With the second account the inbox keeps the first one's conversations and lists the second's
  // among them; the second run lists it as the first left it.
  const std::string both = listing(output, "inbox with both accounts: ", from);
  const std::vector<std::string> bothRows = rowsOf(both);
  for (const std::string& row : leftRows)
    EXPECT_NE(std::find(bothRows.begin(), bothRows.end(), row), bothRows.end()) << row << " left the inbox";
  EXPECT_NE(both.find("(item-acct-example-net-"), std::string::npos) << both;
  EXPECT_EQ(listing(output, "reopened on the inbox, no sign-in: ", from), both);
  EXPECT_EQ(output.find("state: KSAppStateHarnvikAuth", output.find("restart: the program runs again")),
            std::string::npos)
      << "the second run asked for a sign-in";
}

// One picture per step with a window, each the window's size: the welcome window with the step's
// own drawing below its title bar (the provider's pages in the OAuth step, the second account's
// form); the real main window (`mainWidth` wide) with its title bar and rows at every step from
// the inbox on (the new mail, each triage, the search, the conversation read, the reply typed and
// sent, the inbox again, the inbox with both accounts, the second run's inbox), and a
// conversation drawn but for the search's results, which select none; the notification's card; the
// defer and list pickers' bubbles with their choices drawn; the preferences window with its Snoozes
// pane before and after the change; no two steps alike.
void expectPictures(const std::string& screens, const std::string& output, int mainWidth) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(screens)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{
                       "01-sign-in.png", "02-harnvik-sign-in.png", "03-no-accounts.png", "04-provider-sign-in.png",
                       "05-provider-consent.png", "06-account-details.png", "07-inbox.png", "08-notification.png",
                       "09-inbox-new-mail.png", "10-archived.png", "11-trashed.png", "12-undone.png",
                       "13-defer-picker.png", "14-deferred.png", "15-list-picker.png", "16-filed.png",
                       "17-search.png", "18-conversation.png", "19-reply-typed.png", "20-reply-sent.png",
                       "21-inbox-again.png", "22-snoozes-pane.png", "23-snoozes-changed.png",
                       "24-second-account-sign-in.png", "25-inbox-two-accounts.png", "26-reopened.png"}))
      << output;
  // The pickers are bubbles of their own size; every other step after the notification is the
  // main window's.
  const std::vector<std::string> pickers = {"13-defer-picker.png", "15-list-picker.png"};
  const std::vector<std::string> preferences = {"22-snoozes-pane.png", "23-snoozes-changed.png"};
  // The welcome window's steps: the first ones, and the second account's form.
  const auto welcomeStep = [](const std::string& name) {
    return name < "07" || name == "24-second-account-sign-in.png";
  };
  std::vector<Picture> pictures;
  for (const std::string& name : names) {
    std::optional<Picture> picture = Picture::readPNG(screens + "/" + name);
    ASSERT_TRUE(picture) << name;
    if (std::find(pickers.begin(), pickers.end(), name) != pickers.end()) {
      EXPECT_GT(ink(*picture, 0, picture->height()), 0.01) << name << " shows no choices";
    } else if (std::find(preferences.begin(), preferences.end(), name) != preferences.end()) {
      EXPECT_GT(ink(*picture, kTitleBarHeight, picture->height()), 0.01) << name << " shows no pane";
    } else if (!welcomeStep(name) && name != "08-notification.png") {
      EXPECT_EQ(picture->width(), mainWidth) << name;
      EXPECT_GE(picture->height(), 860) << name;
      EXPECT_GT(ink(*picture, 0, kTitleBarHeight), 0.01) << name << " shows no title bar";
      const int height = picture->height();
      EXPECT_GT(ink(*picture, kTitleBarHeight, height, kInboxLeft, kInboxRight), 0.05)
          << name << " shows no rows";
      // The search's results select none.
      if (name != "17-search.png") {
        EXPECT_GT(ink(*picture, kTitleBarHeight, height, kConversationLeft), 0.001)
            << name << " shows no conversation";
      }
    } else if (name == "08-notification.png") {
      EXPECT_EQ(picture->width(), kestrun_run::NotificationCard::kWidth) << name;
      EXPECT_EQ(picture->height(), kestrun_run::NotificationCard::kHeight) << name;
    } else {
      // At least as wide as its steps: the GTK window is as wide as the application's menu bar.
      EXPECT_GE(picture->width(), kWelcomeWidth) << name;
      EXPECT_EQ(picture->height(), kTitleBarHeight + kWelcomeHeight) << name;
      EXPECT_GT(ink(*picture, kTitleBarHeight, picture->height()), 0.002)
          << name << " shows nothing below its title bar";
    }
    for (size_t i = 0; i < pictures.size(); ++i)
      EXPECT_FALSE(samePixels(pictures[i], *picture)) << names[i] << " and " << name << " are alike";
    pictures.push_back(std::move(*picture));
  }
}

// The notification's lines as the walk prints them, "<name>: <value>" after "notification
// delivered:".
std::map<std::string, std::string> notificationLines(const std::string& output) {
  std::map<std::string, std::string> lines;
  size_t at = output.find("notification delivered:\n");
  if (at == std::string::npos) return lines;
  at = output.find('\n', at) + 1;
  for (const char* name : {"title", "subtitle", "text", "badge"}) {
    const std::string prefix = std::string("  ") + name + ": ";
    if (output.compare(at, prefix.size(), prefix) != 0) break;
    const size_t end = output.find('\n', at);
    lines[name] = output.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
  }
  return lines;
}

// The application notifies the delivered mail with its subject, its sender and its preview, and the
// walk's picture of it is the card of exactly that notification: drawn here anew with those words
// it is the same picture, and with another subject it is not.
void expectNotified(const std::string& output, const std::string& screens) {
  const std::map<std::string, std::string> lines = notificationLines(output);
  ASSERT_EQ(lines.size(), 4u) << output;
  EXPECT_EQ(lines.at("title"), "Tickets for Saturday");
  EXPECT_EQ(lines.at("subtitle"), "Lena to me");
  EXPECT_EQ(lines.at("text"), "I got two tickets for the concert on Saturday. Are you in?");
  // The sample inbox's unread conversations and the new one.
  EXPECT_GT(std::atoi(lines.at("badge").c_str()), 1) << lines.at("badge");

  std::optional<Picture> walked = Picture::readPNG(screens + "/08-notification.png");
  ASSERT_TRUE(walked);
  ASSERT_TRUE(kui::testing::installRealBackend());
  kestrun_run::NotificationCard card;
  kui::UserNotification notification;
  notification.subtitle = lines.at("subtitle");
  notification.informativeText = lines.at("text");
  for (const std::string& title : {lines.at("title"), std::string("Tickets for Sunday")}) {
    notification.title = title;
    card.show(notification, lines.at("badge"));
    ASSERT_TRUE(kui::testing::waitForFrame(*card.window()));
    std::optional<Picture> drawn = kui::testing::capture(*card.window());
    ASSERT_TRUE(drawn);
    EXPECT_EQ(samePixels(*drawn, *walked), title == lines.at("title"))
        << title << ": " << kui::testing::savePicture(*drawn, "notification-card");
  }
}

// A walk is the longest test there is (a whole program through every step), so one walk is checked
// for everything it shows: its states, a picture of each step, and its notification.
TEST(KestrunRunWalk, PrintsTheStatesInOrderAndPicturesEachStep) {
  kestrun_test::TempDir dir;
  const std::string state = dir.file("run-state");
  const Outcome outcome = runProgram(std::string(KESTRUN_RUN_PROGRAM) + " --walk " + state);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  expectWalked(outcome.output);
  // Linking passes through the link state at most once, between sign-in and no-accounts.
  EXPECT_EQ(
      outcome.output.find("state: KSAppStateHarnvikLink", outcome.output.find("state: KSAppStateNoAccounts")),
      std::string::npos);
  expectPictures(state + "/screens", outcome.output, kNarrowMainWindow);
  expectNotified(outcome.output, state + "/screens");
}

// What `make run` does in CI: no display, so the program says so and walks in a virtual display,
// whose output reaches the caller through the display's and the bus's wrappers; its state directory
// is named relative to where it runs, as `make run` names it.
TEST(KestrunRunWalk, WithoutADisplayWalksInAVirtualOne) {
  kestrun_test::TempDir dir;
  const std::string state = dir.file("run-state");
  const Outcome outcome = runProgram(
      "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KESTRUN_RUN_PROGRAM) + " run-state", dir.path());
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  const size_t said = outcome.output.find("no display to open: walking the main path in a virtual display");
  ASSERT_NE(said, std::string::npos) << outcome.output;
  expectWalked(outcome.output, said);
  expectPictures(state + "/screens", outcome.output, kWideMainWindow);
  // Nothing of the run is left: no X server, bus or sync server.
  EXPECT_TRUE(processesNaming(state).empty());
}

// A directory with the user's own things is never emptied, and a path too long for the server's
// socket is named as the cause; both before anything starts.
TEST(KestrunRunWalk, RefusesAStateDirectoryItCannotUse) {
  kestrun_test::TempDir dir;
  const std::string foreign = dir.file("home");
  fs::create_directories(foreign + "/config");
  std::ofstream(foreign + "/notes.txt") << "mine";
  Outcome outcome = runProgram(std::string(KESTRUN_RUN_PROGRAM) + " --walk " + foreign);
  EXPECT_EQ(outcome.status, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("holds notes.txt, which kestrun_run did not make"), std::string::npos)
      << outcome.output;
  EXPECT_EQ(readFile(foreign + "/notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(foreign + "/config"));

  const std::string deep = dir.file(std::string(120, 'd'));
  outcome = runProgram(std::string(KESTRUN_RUN_PROGRAM) + " --walk " + deep);
  EXPECT_EQ(outcome.status, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("too long for the server's control socket"), std::string::npos)
      << outcome.output;
  EXPECT_TRUE(processesNaming(deep).empty());
}

// A directory another run holds is refused in every mode, with nothing of that run's emptied or
// started, whether the run claims the lock by number (on a descriptor that does not hold it) or not.
TEST(KestrunRunWalk, RefusesAStateDirectoryAnotherRunUses) {
  kestrun_test::TempDir dir;
  const std::string state = dir.file("run-state");
  fs::create_directories(state + "/data");
  std::ofstream(state + "/data/profile") << "in use";
  std::ofstream(state + "/kestrun_run.pid") << "1\n";  // as a walk leaves it, for --reopen
  fs::create_directories(state + "/sync-server");
  const std::string lockFile = state + "/kestrun_run.lock";
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) close(fd);
    }
  };
  const Descriptor held{open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
  ASSERT_GE(held.fd, 0);
  ASSERT_EQ(flock(held.fd, LOCK_EX | LOCK_NB), 0);
  // Open in the children too, on the same file, but not the holder's open lock.
  const Descriptor claimed{open(lockFile.c_str(), O_RDWR)};
  ASSERT_GE(claimed.fd, 0);
  const KillsWhatNames leftovers(state);
  const struct {
    std::vector<std::string> arguments;
    bool withoutDisplay;
  } runs[] = {
      {{"--walk", state}, false},
      {{state}, true},
      {{"--reopen", "60", "0", state}, false},
      {{"--server", dir.file("server"), state}, false},
  };
  const std::optional<std::string> claims[] = {std::to_string(claimed.fd), std::nullopt};
  for (const auto& run : runs) {
    for (const std::optional<std::string>& claim : claims) {
      std::vector<std::string> arguments{KESTRUN_RUN_PROGRAM};
      arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
      SCOPED_TRACE(testing::PrintToString(arguments) + (claim ? " claiming " + *claim : " claiming none"));
      const std::string output = dir.file("output.txt");
      ChildProcess program(arguments, output, run.withoutDisplay, {{"KESTRUN_RUN_LOCK_FD", claim}});
      ASSERT_TRUE(program.started());
      EXPECT_EQ(program.waitExit(30s), 1) << readFile(output);
      EXPECT_NE(readFile(output).find(state + " is in use by another kestrun_run"), std::string::npos)
          << readFile(output);
      EXPECT_EQ(readFile(state + "/data/profile"), "in use");
      EXPECT_TRUE(processesNaming(state).empty());
    }
  }
}

// The command lines of the processes that have `path` open, with their pids.
std::vector<std::pair<pid_t, std::string>> processesHolding(const fs::path& path) {
  std::vector<std::pair<pid_t, std::string>> found;
  for (const auto& [pid, line] : processesNaming("")) {
    // Unreadable when the process ended meanwhile or is another user's: it holds nothing of ours.
    std::error_code error;
    for (fs::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error), end; !error && fd != end;
         fd.increment(error)) {
      if (fs::read_symlink(fd->path(), error) == path) {
        found.emplace_back(pid, line);
        break;
      }
    }
  }
  return found;
}

// The words of `pid`'s command line.
std::vector<std::string> commandWords(pid_t pid) {
  std::vector<std::string> words;
  std::istringstream line(readFile("/proc/" + std::to_string(pid) + "/cmdline"));
  for (std::string word; std::getline(line, word, '\0');) words.push_back(fs::path(word).filename());
  return words;
}

// Whether `signal` waits to be delivered to `pid` (sent to the process or to one of its threads).
bool signalPending(pid_t pid, int signal) {
  std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
  const unsigned long long bit = 1ULL << (signal - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
    if (std::strtoull(line.c_str() + 7, nullptr, 16) & bit) return true;
  }
  return false;
}

TEST(KestrunRunWalk, AStopSignalEndsTheRunAndLeavesNoProcess) {
  kestrun_test::TempDir dir;
  const std::string state = dir.file("run-state");
  const std::string output = dir.file("output.txt");
  const KillsWhatNames leftovers(state);
  ChildProcess program({KESTRUN_RUN_PROGRAM, state}, output, true);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(waitUntil(
      [&] { return readFile(output).find("state: KSAppStateHarnvikAuth") != std::string::npos; }, 170s))
      << readFile(output);
  // The walk inside is held while the signal is sent, so that it cannot finish first.
  const pid_t walk = static_cast<pid_t>(std::atol(readFile(state + "/kestrun_run.pid").c_str()));
  ASSERT_GT(walk, 0);
  kill(walk, SIGSTOP);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{walk};
  // The virtual display and the sync server run, both named by the state directory.
  std::string running;
  for (const auto& [pid, line] : processesNaming(state)) running += line + "\n";
  EXPECT_NE(running.find("Xvfb"), std::string::npos) << running;
  EXPECT_NE(running.find("--state " + state + "/sync-server"), std::string::npos) << running;
  // The hold on the directory is the run's and its walk's alone (the display's programs pass it on
  // to the walk): not the sync server's, the bus's or the application's helpers'.
  const fs::path lock = fs::canonical(state) / "kestrun_run.lock";
  const auto holders = processesHolding(lock);
  EXPECT_FALSE(holders.empty());
  for (const auto& [holder, line] : holders) {
    const std::vector<std::string> words = commandWords(holder);
    const std::string program = words.empty() ? "" : words[0];
    const bool displays = program == "Xvfb" || program == "dbus-run-session" ||
                          (words.size() > 1 && words[1] == "xvfb-run");  // a script
    EXPECT_TRUE(program == fs::path(KESTRUN_RUN_PROGRAM).filename() || displays)
        << "holds the lock: " << holder << " " << line;
  }

  program.signal(SIGTERM);
  // Passed on to the walk, which takes it once it runs again.
  EXPECT_TRUE(waitUntil([&] { return signalPending(walk, SIGTERM); }, 10s));
  kill(walk, SIGCONT);
  const std::optional<int> status = program.waitExit(60s);
  ASSERT_TRUE(status.has_value()) << readFile(output);
  EXPECT_EQ(*status, 130) << readFile(output);
  const std::string text = readFile(output);
  EXPECT_NE(text.find("stopped by the user\ncore shut down\nsync server stopped\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("no core is installed"), std::string::npos) << text;
  // Free for the next run as soon as this one returned: nothing it started holds it any longer.
  for (const auto& [pid, line] : processesHolding(lock))
    ADD_FAILURE() << "still holds the lock: " << pid << " " << line;
  // Killed processes leave the table as soon as they are reaped.
  EXPECT_TRUE(waitUntil([&] { return processesNaming(state).empty(); }, 5s));
  for (const auto& [pid, line] : processesNaming(state)) {
    ADD_FAILURE() << "left running: " << pid << " " << line;
    kill(pid, SIGKILL);
  }
}

}  // namespace
