// A test of the real program from outside, as a user meets it: per test a local sync server in a
// process of its own (tools/sync_server) over a fresh state, and the program, run as
// `kestrun_run --server` against it, in a process of its own on a profile of the test's, which is
// kept when the program quits and starts again. The test types and presses keys through the X
// server (xdotool) and sees only what a user or an administrator could: the program's windows
// (titles, places, pictures), the files in its profile and the server's records as its control
// socket tells them. Every wait is bounded. The program runs with a home folder of the test's and
// none of the XDG folders named to it: a file it writes outside its profile fails the test.
//
// A signed-in profile. Most paths begin where a user who has signed in and added a mail account
// stands. Walking there takes a while, so it is walked once and kept as a template, beside the test
// program: the program's profile and the server's state directory, both taken while neither
// program runs (the program quit through its normal path, the server stopped). A test that calls
// startSignedIn() copies both into its own folders and starts its own server over the copy; the
// program asks the server for its address at each start, so the server's new ports do not matter.
// The program seals the signed-in credentials under a key of the folder that holds them, so a
// copied profile would read as signed out: the template keeps them open, and each copy has them
// sealed again for its own folder, as the program would have sealed them there.
// The template lies in the build tree with the signed-in credentials unsealed (a file only its
// owner reads): they belong to the server's sample accounts, which exist only in tests. A test
// that calls startSignedIn() has had its own fresh server started in SetUp; it is stopped for the
// copy's.
// The first test to need the template makes it, under a lock that the other test processes of the
// run (ctest runs each test in a process of its own) wait for; a template is made again when the
// programs or this test program were built anew since, or when it is an hour old (the sample mailbox's dates
// follow the moment it was seeded).
//
// Threads: main thread only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/support/x_display.h"
#include "support/temp_dir.h"
#include "tests/tools/kestrun_run/child_process.h"
#include "tools/kestrun_run/server_process.h"
#include "ui/kit/testing/gtk/picture.h"

namespace e2e {

// Waits are generous, so that a loaded machine passes.
constexpr std::chrono::seconds kWait(30);

// The sample maker accounts the server seeds (tools/sync_server/maker_accounts.h).
struct MakerAccount {
  const char* email;
  const char* password;
  const char* uid;
};
inline constexpr MakerAccount kMaya{"maya.lind@example.com", "harnvik-maya", "1001"};
// Signs in with a code sent by text message.
inline constexpr MakerAccount kJon{"jon.ferris@example.net", "harnvik-jon", "1002"};

// The sample mailboxes of the server's mail provider (tools/sync_server/sample_mailbox.h): one a
// Gmail account, added through the provider's pages, one an iCloud account, added by password.
struct SampleMailbox {
  const char* address;
  const char* password;
  const char* accountID;
};
inline constexpr SampleMailbox kGmailSample{"maya.lind@example.com", "sample-com-password",
                                            "acct-example-com"};
inline constexpr SampleMailbox kICloudSample{"jon.ferris@example.net", "sample-net-password",
                                             "acct-example-net"};

// The welcome window's titles on the steps of the sign-in and of adding accounts.
inline constexpr char kSignInTitle[] = "Sign in with Harnvik";
inline constexpr char kProviderPickerTitle[] = "Add Account";
inline constexpr char kICloudTitle[] = "iCloud";
inline constexpr char kAccountDetailsTitle[] = "Account Details";

// Where the welcome window's steps begin in its picture: they fill its bottom, under the menu bar
// and the title bar.
int stepTop(const TopLevel& welcome);
// How many pixel lines of the main window's list column, under its title bar, draw anything.
int listedLines(const kui::testing::Picture& picture);
// Whether the main window's picture shows the inbox list's rows of conversations: its column inks
// at least two rows' height of pixel lines.
bool inboxListed(const kui::testing::Picture& picture);
// Whether the picture shows the inbox itself: its line, the sidebar's first, selected, and rows
// listed. Rows alone may be another place's, still shown when the inbox was asked for.
bool inboxShown(const kui::testing::Picture& picture);
// The main window's inbox list column under its title bar (where the search field is), and its
// sidebar column from the top, of its picture.
kui::testing::Picture listColumn(const kui::testing::Picture& picture);
kui::testing::Picture sidebarColumn(const kui::testing::Picture& picture);

// The program under test, killed with whatever it started and reaped when it goes; `links` are
// its arguments after the directories (a second run's, which hands them to the first).
struct Program {
  Program(const std::string& serverDirectory, const std::string& profile, const std::string& home,
          const std::string& output, const std::vector<std::string>& links = {});

  pid_t pid() const { return process.pid(); }

  std::string output;
  kestrun_run_test::ChildProcess process;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Fails the test when a program wrote in its home folder, or kept no font configuration in the
  // profile's caches (the first thing it writes there). Prints the last lines of each run's and
  // the server's output when the test failed.
  void TearDown() override;

  // Starts the program on the test's profile with `links`; its output goes to a file of its own.
  // None (the test failed) when it could not be started.
  std::unique_ptr<Program> launch(const std::vector<std::string>& links = {});
  // The output file of the program's `run`th launch (from 1), and of the one launched last.
  std::string outputOf(int run) const;
  std::string lastOutput() const;
  // Waits until a window of `program` answers `wanted`; the window, or none after kWait (the
  // titles of the windows shown then and the program's output are printed).
  std::optional<TopLevel> waitForWindow(const Program& program,
                                        const std::function<bool(const TopLevel&)>& wanted);
  // The program's window titled `title`, as waitForWindow.
  std::optional<TopLevel> waitForTitle(const Program& program, const std::string& title);

  // Gives the window the keyboard; then types the text or presses the keys ("Tab", "ctrl+a").
  void focus(const TopLevel& window);
  void type(const std::string& text);
  void key(const std::string& keys);
  // Clicks the window (x, y) points from its top left corner, with the user's pointer.
  void click(const TopLevel& window, int x, int y);
  // Waits until the window's picture answers `wanted` and shows the same drawing at two looks in a
  // row (the window has done drawing it; see sameButForACaret); that picture, or none after kWait (the last one seen is
  // saved and named in the failure).
  std::optional<kui::testing::Picture> waitForPicture(
      const TopLevel& window, const std::function<bool(const kui::testing::Picture&)>& wanted);

  // Stops the test's server and puts the signed-in template (see above) in place of its fresh
  // profile and server state, making the template first when there is none; then starts the server
  // over its copy. Maya is signed in and has added the sample Gmail mailbox, synced. False (the test
  // failed) when that could not be done.
  bool startSignedIn();

  // From the first step to the sign-in form, then the account's address and `password` typed and
  // sent with Return; the welcome window.
  std::optional<TopLevel> signIn(const Program& program, const MakerAccount& account,
                                 const std::string& password);

  // From the provider picker in the welcome window: Gmail, and in the provider's pages the sample
  // mailbox's address and password typed, "Next", "Allow", all by keys; true once the account's
  // details show.
  bool addGmailSample(const Program& program, const TopLevel& welcome);
  // In the provider's pages, drawn in the welcome window's step once it differs from `before` (any
  // drawing when none): the sample mailbox's address and password typed, "Next", "Allow", all by
  // keys; false when a page did not come or take the typing.
  bool allowGmailSample(const TopLevel& welcome, const std::optional<kui::testing::Picture>& before);
  // From the provider picker: iCloud, the sample iCloud mailbox's address and password typed and
  // sent with Return; true once the account's details show.
  bool addICloudSample(const Program& program, const TopLevel& welcome);

  // The devices the server has linked to the maker account's user.
  std::vector<std::string> devicesOf(const MakerAccount& account) const;
  // The mail accounts (their ids, in order) the server has linked to the maker account's user.
  std::vector<std::string> accountsOf(const MakerAccount& account) const;
  // The file where the program keeps the signed-in account's credentials.
  std::string credentialFile() const;
  // The program's main window once it shows, as waitForWindow; with `replacing`, one other than
  // that window (the inbox entered anew opens a main window in place of the one before, which may
  // still show for a moment).
  std::optional<TopLevel> waitForMainWindow(const Program& program,
                                            const std::optional<TopLevel>& replacing = std::nullopt);
  // The program launched on the test's profile and its main window shown, in program_ and main_;
  // the pointer is then off the window, where it would show a row hovering. False (the test
  // failed) when the program did not start or show its main window.
  bool launchToMainWindow();
  // startSignedIn() and launchToMainWindow(); then the main window's picture once it lists the
  // inbox with its first row selected, that row's top in `firstRow`. The server keeps what the
  // program sends from then on. None (the test failed) otherwise.
  std::optional<kui::testing::Picture> openOnTheInboxFirstRowSelected(int& firstRow);
  // Moves the pointer off every window.
  void movePointerAway();
  // How many of the sample Gmail mailbox's conversations stand in each state at the server (2 the
  // inbox, 1 deferred, ...).
  std::map<int, int> itemStates() const;
  // Waits until itemStates() is `wanted`; false after kWait, the test failed with the counts seen
  // and `after` (what the test did last).
  bool waitForItemStates(const std::map<int, int>& wanted, const std::string& after = "");
  // Waits until the program shows no window `window` any more (a menu closed, a window shut);
  // false after kWait.
  bool waitForWindowGone(WindowId window);
  // Ctrl+Q in the main window; true once the program has ended by itself with status 0, else the
  // test failed with its output.
  bool quitProgram();

  kestrun_test::TempDir dir_;
  std::string serverDirectory_;
  std::string profile_;
  std::string home_;
  std::unique_ptr<kestrun_run::ServerProcess> server_;
  std::unique_ptr<XDisplay> display_;
  int launches_ = 0;
  // The program of launchToMainWindow() and its main window.
  std::unique_ptr<Program> program_;
  std::optional<TopLevel> main_;

 private:
  // What a look saw, for the failure's message: a window that never settles tells apart from one
  // that settled on something else.
  struct LookTally {
    int pictures = 0;
    int settled = 0;  // pictures the same drawing as the one before (sameButForACaret)
    kui::testing::PictureDifference lastChange;
    std::pair<int, int> lastChangeRows{0, -1};
  };
  // waitForPicture's look, within `deadline` and failing nothing; `seen` is the last picture seen,
  // `tally` (when given) what the look saw.
  std::optional<kui::testing::Picture> lookFor(
      const TopLevel& window, const std::function<bool(const kui::testing::Picture&)>& wanted,
      std::chrono::seconds deadline, std::optional<kui::testing::Picture>& seen, LookTally* tally = nullptr);
  // Walks the test's own fresh profile and server to the signed-in template's state, both programs
  // stopped at the end.
  bool walkToSignedIn();
};

// The first and last pixel rows where the two pictures differ; (0, -1) when they are the same.
std::pair<int, int> differingRows(const kui::testing::Picture& a, const kui::testing::Picture& b);
// Whether the two pictures are the same drawing: alike but for at most a caret, a band a pixel or
// two wide and a line tall. An editor with the keyboard blinks its caret for as long as it has it,
// so a window showing one is never alike twice running when its pictures are taken half a blink
// apart, as a steady machine can take them again and again.
bool sameButForACaret(const kui::testing::Picture& a, const kui::testing::Picture& b);
// Whether `shown` differs from `before` by what typing `text` into a field draws: more pixels than a
// caret's blink could change, all on the field's line (a page that draws anew changes more).
bool showsTyped(const kui::testing::Picture& shown, const kui::testing::Picture& before, const std::string& text);

}  // namespace e2e
