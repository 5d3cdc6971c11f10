#include "end_to_end_test.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/inbox/inbox_view_controller.h"
#include "app/shell/application_main.h"
#include "app/shell/harnvik/harnvik_credential_store.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/welcome/pick_provider_view.h"
#include "app/shell/welcome/welcome_window.h"
#include "e2e/support/inbox_rows.h"
#include "e2e/support/sidebar_lines.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {

using kestrun::PickProviderView;
using kestrun_run_test::readFile;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

namespace fs = std::filesystem;

namespace {

// The signed-in template (end_to_end_test.h), beside the test program.
const fs::path kTemplate = KESTRUN_E2E_TEMPLATE;
constexpr std::chrono::hours kTemplateLife(1);
// Making the template takes one test's walk, a few of whose waits may each run long on a loaded
// machine; a test process waits for another's that long, within its own time limit (300 s in
// ctest) less what it does itself.
constexpr std::chrono::seconds kTemplateWait(7 * kWait);
// How much of the program's and the server's output a failed test prints.
constexpr size_t kLinesShownOnFailure = 80;
// Where a look at a drawing window is taken again to see that it is done.
constexpr std::chrono::milliseconds kSettle(300);

// The last `count` lines of `text`, each ending in a newline.
std::string lastLines(const std::string& text, size_t count) {
  size_t from = text.size();
  if (from > 0 && text[from - 1] == '\n') --from;
  for (size_t lines = 0; from > 0 && lines < count;) {
    --from;
    if (text[from] == '\n') ++lines;
  }
  std::string tail = text.substr(from > 0 ? from + 1 : 0);
  if (!tail.empty() && tail.back() != '\n') tail += '\n';
  return tail;
}

// Whether the picture's band from `top` down holds anything but its background (the colour at its
// top left): a page or form drawn there.
bool drawnBelow(const Picture& picture, int top) {
  for (int y = top; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      if (picture.at(x, y) != picture.at(0, top)) return true;
  }
  return false;
}

// What the builds of the two programs and of this test program (which walks to the template) are:
// a template made by other builds is made again.
std::string buildStamp() {
  std::string stamp;
  for (const char* program : {KESTRUN_RUN_PROGRAM, KESTRUN_SYNC_SERVER_PROGRAM, "/proc/self/exe"}) {
    struct stat info {};
    if (stat(program, &info) != 0) throw std::runtime_error(std::string("no ") + program);
    stamp += std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
             std::to_string(info.st_mtim.tv_nsec) + "\n";
  }
  return stamp;
}

// Reads or writes the whole file; throws std::runtime_error when it cannot.
std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
void writeWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!(out << bytes) || !out.flush()) throw std::runtime_error("cannot write " + path.string());
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Whether the template is whole (its stamp is written last), of these builds and young enough.
bool templateUsable() {
  const fs::path stamp = kTemplate / "stamp";
  std::error_code error;
  const auto written = fs::last_write_time(stamp, error);
  if (error || fs::file_time_type::clock::now() - written > kTemplateLife) return false;
  return readWhole(stamp) == buildStamp();
}

// Copies the folder's files and folders into `to`, made anew, but for `left` (relative to `from`);
// anything else (the server's control socket) stays behind. Throws
// std::filesystem::filesystem_error.
void copyTree(const fs::path& from, const fs::path& to, const fs::path& left = {}) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (auto entry = fs::recursive_directory_iterator(from); entry != fs::recursive_directory_iterator();
       ++entry) {
    const fs::path relative = fs::relative(entry->path(), from);
    if (!left.empty() && relative == left) {
      entry.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / relative;
    if (entry->is_directory())
      fs::create_directories(target);
    else if (entry->is_regular_file())
      fs::copy_file(entry->path(), target);
  }
}

// The program seals the signed-in credentials under a key of the folder that holds them
// (harnvik_credential_store.h), so that a copied profile reads as signed out. The template keeps
// them open; each copy seals them again for its own folder, as the program would have there.
std::string cipher(kestrun::HarnvikCredentialStore::CryptoOp op, const fs::path& keys,
                   const std::string& data) {
  using kestrun::HarnvikCredentialStore;
  const std::optional<kestrun::Md5Digest> key =
      HarnvikCredentialStore::uniqueIdentifierForPath(keys.parent_path());
  std::optional<std::string> done =
      key ? HarnvikCredentialStore::doCryptoOpWithKey(op, data, *key) : std::nullopt;
  if (!done) throw std::runtime_error("cannot read or seal the credentials of " + keys.string());
  return *done;
}

// The template's lock, held by one test process of the run at a time; taken within kTemplateWait
// or not at all (throws std::runtime_error).
class TemplateLock {
 public:
  TemplateLock() : fd_(open((kTemplate.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open the template's lock");
    if (!waitUntil([&] { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }, kTemplateWait)) {
      close(fd_);
      throw std::runtime_error("another test held the template's lock too long");
    }
  }
  ~TemplateLock() { close(fd_); }
  TemplateLock(const TemplateLock&) = delete;
  TemplateLock& operator=(const TemplateLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::pair<int, int> differingRows(const Picture& a, const Picture& b) {
  std::pair<int, int> rows{0, -1};
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      if (rows.second < 0) rows.first = y;
      rows.second = y;
      break;
    }
  }
  return rows;
}

bool sameButForACaret(const Picture& a, const Picture& b) {
  // A caret is a pixel or two wide and a line of text tall.
  constexpr int kCaretWidth = 3;
  constexpr int kLine = 40;
  if (a.width() != b.width() || a.height() != b.height()) return false;
  int left = a.width(), right = -1, top = a.height(), bottom = -1;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      if (right - left >= kCaretWidth || bottom - top >= kLine) return false;
    }
  }
  return true;
}

bool showsTyped(const Picture& shown, const Picture& before, const std::string& text) {
  constexpr size_t kInkPerCharacter = 6;
  constexpr int kFieldLine = 40;
  const std::pair<int, int> rows = differingRows(shown, before);
  return shown.compare(before, 0).differingPixels >= kInkPerCharacter * text.size() &&
         rows.second - rows.first < kFieldLine;
}

int listedLines(const Picture& picture) {
  // The list lines up with the search field.
  const int left = static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin);
  const int right = left + static_cast<int>(kestrun::MainWindowController::kItemWidth);
  int inked = 0;
  for (int y = panesTop(picture); y < picture.height(); ++y) {
    for (int x = left + 1; x < right && x < picture.width(); ++x) {
      if (picture.at(x, y) != picture.at(left, y)) {
        ++inked;
        break;
      }
    }
  }
  return inked;
}

bool inboxListed(const Picture& picture) {
  return listedLines(picture) >= 2 * static_cast<int>(kestrun::InboxViewController::kItemRowHeight);
}

bool inboxShown(const Picture& picture) {
  const std::vector<SidebarLine> lines = sidebarLines(picture);
  return !lines.empty() && selectedLine(lines) == 0 && inboxListed(picture);
}

Picture listColumn(const Picture& picture) {
  const int top = panesTop(picture);
  return picture.crop(static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin), top,
                      static_cast<int>(kestrun::MainWindowController::kItemWidth), picture.height() - top);
}

Picture sidebarColumn(const Picture& picture) {
  return picture.crop(sidebarLeft(), 0, static_cast<int>(kestrun::MainWindowController::kSidebarWidth),
                      picture.height());
}

int stepTop(const TopLevel& welcome) {
  return welcome.height - static_cast<int>(kestrun::WelcomeWindow::kHeight);
}

namespace {

std::vector<std::string> withLinks(std::vector<std::string> command, const std::vector<std::string>& links) {
  command.insert(command.end(), links.begin(), links.end());
  return command;
}

}  // namespace

Program::Program(const std::string& serverDirectory, const std::string& profile, const std::string& home,
                 const std::string& output, const std::vector<std::string>& links)
    : output(output),
      process(withLinks({KESTRUN_RUN_PROGRAM, "--server", serverDirectory, profile}, links), output, false,
              {{"HOME", home},
               {"XDG_CONFIG_HOME", std::nullopt},
               {"XDG_CACHE_HOME", std::nullopt},
               {"XDG_DATA_HOME", std::nullopt},
               {"XDG_STATE_HOME", std::nullopt},
               // Named by the test program's own UI kit once it drew an alert.
               {"FONTCONFIG_FILE", std::nullopt}}) {}

void EndToEndTest::SetUp() {
  serverDirectory_ = dir_.file("server");
  profile_ = dir_.file("profile");
  home_ = dir_.file("home");
  std::filesystem::create_directories(serverDirectory_);
  std::filesystem::create_directories(home_);
  // The test program's own UI kit (drawn alerts) keeps its caches in the test's folder too; each
  // test runs in a process of its own, where GLib has not fixed the folder yet.
  const std::string caches = dir_.file("test-cache");
  std::filesystem::create_directories(caches);
  setenv("XDG_CACHE_HOME", caches.c_str(), 1);
  server_ = std::make_unique<kestrun_run::ServerProcess>(KESTRUN_SYNC_SERVER_PROGRAM, serverDirectory_);
  display_ = std::make_unique<XDisplay>();
}

void EndToEndTest::TearDown() {
  // A failure under load is seldom made again on demand: what the program and the server said last
  // goes with it.
  if (HasFailure()) {
    for (int run = 1; run <= launches_; ++run) {
      const std::string output = outputOf(run);
      std::cout << "the last lines of run " << run << " (" << output << "):\n"
                << lastLines(readFile(output), kLinesShownOnFailure);
    }
    if (launches_ > 0) {
      std::cout << "the server's last lines:\n"
                << lastLines(readFile(serverDirectory_ + "/sync-server.log"), kLinesShownOnFailure);
    }
  }
  std::string written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
    written += " " + entry.path().string();
  EXPECT_TRUE(written.empty()) << "the program wrote outside its profile:" << written;
  if (launches_ > 0) {
    EXPECT_TRUE(std::filesystem::exists(profile_ + "/cache/kestrun/fonts.conf"))
        << "no font configuration in the profile";
  }
}

std::string EndToEndTest::outputOf(int run) const { return dir_.file("program-" + std::to_string(run) + ".log"); }

std::string EndToEndTest::lastOutput() const { return outputOf(launches_); }

std::unique_ptr<Program> EndToEndTest::launch(const std::vector<std::string>& links) {
  ++launches_;
  auto program = std::make_unique<Program>(serverDirectory_, profile_, home_, lastOutput(), links);
  if (program->process.started()) return program;
  ADD_FAILURE() << "the program could not be started";
  return nullptr;
}

std::optional<TopLevel> EndToEndTest::waitForWindow(const Program& program,
                                                    const std::function<bool(const TopLevel&)>& wanted) {
  std::optional<TopLevel> found;
  const bool shown = waitUntil(
      [&] {
        for (const TopLevel& window : display_->shown(program.pid())) {
          if (wanted(window)) found = window;
        }
        return found.has_value();
      },
      kWait);
  if (!shown) {
    std::string titles;
    for (const TopLevel& window : display_->shown(program.pid())) {
      const std::optional<Picture> picture = display_->picture(window.id);
      titles += " \"" + window.title + "\" (" + std::to_string(window.width) + "x" +
                std::to_string(window.height) +
                (picture ? ", " + kui::testing::savePicture(*picture, "e2e-shown") : "") + ")";
    }
    ADD_FAILURE() << "no such window within " << kWait.count() << " s; shown:" << titles
                  << "\nprogram output:\n"
                  << readFile(program.output);
  }
  return found;
}

std::optional<TopLevel> EndToEndTest::waitForTitle(const Program& program, const std::string& title) {
  return waitForWindow(program, [&](const TopLevel& window) { return window.title == title; });
}

void EndToEndTest::focus(const TopLevel& window) {
  EXPECT_TRUE(kui::testing::xdotool({"windowfocus", "--sync", std::to_string(window.id)}));
}

void EndToEndTest::type(const std::string& text) { EXPECT_TRUE(kui::testing::xdotool({"type", "--", text})); }

void EndToEndTest::key(const std::string& keys) {
  EXPECT_TRUE(kui::testing::xdotool({"key", "--clearmodifiers", keys}));
}

void EndToEndTest::click(const TopLevel& window, int x, int y) {
  EXPECT_TRUE(kui::testing::xdotool({"mousemove", "--sync", "--window", std::to_string(window.id),
                                     std::to_string(x), std::to_string(y), "click", "1"}));
}

std::optional<Picture> EndToEndTest::waitForPicture(const TopLevel& window,
                                                    const std::function<bool(const Picture&)>& wanted) {
  std::optional<Picture> seen;
  LookTally tally;
  std::optional<Picture> settled = lookFor(window, wanted, kWait, seen, &tally);
  if (!settled)
    ADD_FAILURE() << "the window did not show what was awaited; it showed "
                  << (seen ? kui::testing::savePicture(*seen, "e2e-awaited") : "nothing") << " (of "
                  << tally.pictures << " pictures, " << tally.settled
                  << " were as the one before; the last change was of " << tally.lastChange.differingPixels
                  << " pixels in rows " << tally.lastChangeRows.first << "-" << tally.lastChangeRows.second << ")";
  return settled;
}

std::optional<Picture> EndToEndTest::lookFor(const TopLevel& window,
                                             const std::function<bool(const Picture&)>& wanted,
                                             std::chrono::seconds deadline, std::optional<Picture>& seen,
                                             LookTally* tally) {
  std::optional<Picture> settled;
  waitUntil(
      [&] {
        std::optional<Picture> now = display_->picture(window.id);
        const bool same = now && seen && sameButForACaret(*now, *seen);
        if (tally && now) {
          ++tally->pictures;
          if (same) {
            ++tally->settled;
          } else if (seen) {
            tally->lastChange = now->compare(*seen, 0);
            tally->lastChangeRows = differingRows(*now, *seen);
          }
        }
        seen = std::move(now);
        if (same && wanted(*seen)) settled = seen;
        if (!settled) std::this_thread::sleep_for(kSettle);
        return settled.has_value();
      },
      deadline);
  return settled;
}

bool EndToEndTest::addGmailSample(const Program& program, const TopLevel& welcome) {
  const int top = stepTop(welcome);
  const std::optional<Picture> picker = display_->picture(welcome.id);
  if (!picker) return false;
  click(welcome, static_cast<int>(kestrun::WelcomeWindow::kWidth / 2),
        top + static_cast<int>(PickProviderView::kPickerTop + PickProviderView::kProviderButtonHeight / 2));
  return allowGmailSample(welcome, picker) && waitForTitle(program, kAccountDetailsTitle).has_value();
}

bool EndToEndTest::allowGmailSample(const TopLevel& welcome, const std::optional<Picture>& before) {
  const int top = stepTop(welcome);
  // The provider's sign-in page, drawn in the step.
  std::optional<Picture> page = waitForPicture(welcome, [&](const Picture& shown) {
    return (!before || !shown.compare(*before, 0).matches()) && drawnBelow(shown, top);
  });
  if (!page) return false;
  // Types `text` over what the field with the keyboard holds; the picture once it shows there, from
  // the picture as it stood before (none after a while). `field` gets the rows where it shows.
  std::optional<Picture> seen;
  auto typeInField = [&](const std::string& text, std::pair<int, int>& field) -> std::optional<Picture> {
    const std::optional<Picture> ready = waitForPicture(welcome, [](const Picture&) { return true; });
    if (!ready) return std::nullopt;
    key("ctrl+a");
    type(text);
    std::optional<Picture> typed = lookFor(
        welcome, [&](const Picture& shown) { return showsTyped(shown, *ready, text); }, kWait / 3, seen);
    if (typed) field = differingRows(*typed, *ready);
    return typed;
  };
  // A click on the page's margin gives it the keyboard, before its first field, once the page
  // takes input: until both fields show what was typed, the page is given it again, and the text
  // typed again replaces what did arrive.
  std::pair<int, int> field, passwordField;
  std::optional<Picture> filled;
  for (int attempt = 0; attempt < 3 && !filled; ++attempt) {
    click(welcome, 2, top + 2);
    key("Tab");
    if (!typeInField(kGmailSample.address, field)) continue;
    key("Tab");
    filled = typeInField(kGmailSample.password, passwordField);
  }
  if (!filled) {
    ADD_FAILURE() << "the provider's page did not take the typing; it shows "
                  << (seen ? kui::testing::savePicture(*seen, "e2e-provider-page") : "nothing");
    return false;
  }
  key("Return");  // "Next"
  // The consent page, whose first button is "Allow": the form's fields have gone from where the
  // address stood. A pressed "Next", or the form again with an error, keeps them.
  if (!waitForPicture(welcome, [&](const Picture& shown) {
        return drawnBelow(shown, top) &&
               !shown.crop(0, field.first, shown.width(), field.second - field.first + 1)
                    .compare(filled->crop(0, field.first, shown.width(), field.second - field.first + 1), 0)
                    .matches();
      }))
    return false;
  key("Tab");
  key("Return");
  return true;
}

bool EndToEndTest::addICloudSample(const Program& program, const TopLevel& welcome) {
  click(welcome, static_cast<int>(kestrun::WelcomeWindow::kWidth / 2),
        stepTop(welcome) +
            static_cast<int>(PickProviderView::kPickerTop + PickProviderView::kProviderButtonHeight +
                             PickProviderView::kProviderLineHeight +
                             PickProviderView::kProviderButtonHeight / 2));
  // The form comes with its address field focused; Return presses "Sign into iCloud".
  if (!waitForTitle(program, kICloudTitle)) return false;
  focus(welcome);
  type(kICloudSample.address);
  key("Tab");
  type(kICloudSample.password);
  key("Return");
  return waitForTitle(program, kAccountDetailsTitle).has_value();
}

bool EndToEndTest::startSignedIn() {
  try {
    const TemplateLock lock;
    if (templateUsable()) {
      server_.reset();
      // The program's font configuration is left out, so that each run shows it writes it anew.
      copyTree(kTemplate / "profile", profile_, "cache/kestrun");
      copyTree(kTemplate / "server", serverDirectory_);
      writeWhole(credentialFile(), cipher(kestrun::HarnvikCredentialStore::kEncrypt, credentialFile(),
                                          readWhole(kTemplate / "credentials")));
    } else {
      if (!walkToSignedIn()) return false;
      fs::remove_all(kTemplate);
      copyTree(profile_, kTemplate / "profile");
      copyTree(serverDirectory_, kTemplate / "server");
      writeWhole(kTemplate / "credentials", cipher(kestrun::HarnvikCredentialStore::kDecrypt,
                                                   credentialFile(), readWhole(credentialFile())));
      writeWhole(kTemplate / "stamp", buildStamp());
    }
    server_ = std::make_unique<kestrun_run::ServerProcess>(KESTRUN_SYNC_SERVER_PROGRAM, serverDirectory_);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "no signed-in profile: " << error.what();
    return false;
  }
  return true;
}

bool EndToEndTest::walkToSignedIn() {
  const auto program = launch();
  if (!program) return false;
  const std::optional<TopLevel> welcome = signIn(*program, kMaya, kMaya.password);
  if (!welcome || !waitForTitle(*program, kProviderPickerTitle) || !addGmailSample(*program, *welcome))
    return false;
  focus(*welcome);
  key("Return");  // the details' "Done"
  const std::optional<TopLevel> main = waitForMainWindow(*program);
  // The first sync has filled the inbox.
  if (!main || !waitForPicture(*main, inboxListed)) return false;
  program->process.signal(SIGTERM);
  if (program->process.waitExit(kWait) != 0) {
    ADD_FAILURE() << "the program did not quit cleanly:\n" << readFile(program->output);
    return false;
  }
  server_.reset();
  return true;
}

std::optional<TopLevel> EndToEndTest::waitForMainWindow(const Program& program,
                                                        const std::optional<TopLevel>& replacing) {
  // Its title is the unread count; it is wider than any step of the welcome window.
  return waitForWindow(program, [&](const TopLevel& window) {
    return window.transientFor == 0 && window.width > static_cast<int>(kestrun::WelcomeWindow::kWidth) &&
           (!replacing || window.id != replacing->id);
  });
}

bool EndToEndTest::launchToMainWindow() {
  program_ = launch();
  if (!program_) return false;
  main_ = waitForMainWindow(*program_);
  if (!main_) return false;
  movePointerAway();
  return true;
}

std::optional<Picture> EndToEndTest::openOnTheInboxFirstRowSelected(int& firstRow) {
  if (!startSignedIn() || !launchToMainWindow()) return std::nullopt;
  std::optional<Picture> shown = waitForPicture(*main_, [&](const Picture& picture) {
    const auto plates = selectedRowPlates(picture);
    if (plates.size() != 1 || !inboxListed(picture)) return false;
    firstRow = plates.front().first;
    return true;
  });
  const jsonette::Json recording = server_->ask(jsonette::Json::object{{"op", "record"}, {"on", true}});
  EXPECT_EQ(recording["ok"], jsonette::Json(true)) << recording.dump();
  return shown;
}

void EndToEndTest::movePointerAway() { EXPECT_TRUE(kui::testing::xdotool({"mousemove", "10000", "10000"})); }

std::map<int, int> EndToEndTest::itemStates() const {
  const jsonette::Json answer =
      server_->ask(jsonette::Json::object{{"op", "item_states"}, {"account_id", kGmailSample.accountID}});
  EXPECT_EQ(answer["ok"], jsonette::Json(true)) << answer.dump();
  std::map<int, int> counts;
  for (const auto& [state, count] : answer["states"].object_items())
    counts[std::stoi(state)] = count.int_value();
  return counts;
}

bool EndToEndTest::waitForItemStates(const std::map<int, int>& wanted, const std::string& after) {
  std::map<int, int> seen;
  if (kestrun_run_test::waitUntil([&] { return (seen = itemStates()) == wanted; }, kWait)) return true;
  std::string text;
  for (const auto& [state, count] : seen) text += " " + std::to_string(state) + ":" + std::to_string(count);
  ADD_FAILURE() << "the server counts" << text << after;
  return false;
}

std::optional<TopLevel> EndToEndTest::signIn(const Program& program, const MakerAccount& account,
                                             const std::string& password) {
  // The first step shows no title; Return presses its "Sign in with Harnvik".
  std::optional<TopLevel> welcome =
      waitForWindow(program, [](const TopLevel& window) { return window.transientFor == 0; });
  if (!welcome) return std::nullopt;
  focus(*welcome);
  key("Return");
  // The form comes with its address field focused.
  if (!waitForTitle(program, kSignInTitle)) return std::nullopt;
  type(account.email);
  key("Tab");
  type(password);
  key("Return");
  return welcome;
}

std::vector<std::string> EndToEndTest::devicesOf(const MakerAccount& account) const {
  const jsonette::Json answer =
      server_->ask(jsonette::Json::object{{"op", "devices"}, {"user_id", account.uid}});
  std::vector<std::string> devices;
  for (const jsonette::Json& device : answer["devices"].array_items())
    devices.push_back(device.string_value());
  return devices;
}

std::vector<std::string> EndToEndTest::accountsOf(const MakerAccount& account) const {
  const jsonette::Json answer =
      server_->ask(jsonette::Json::object{{"op", "accounts"}, {"user_id", account.uid}});
  std::vector<std::string> accounts;
  for (const jsonette::Json& linked : answer["accounts"].array_items())
    accounts.push_back(linked["account_id"].string_value());
  return accounts;
}

std::string EndToEndTest::credentialFile() const {
  return profile_ + "/cache/" + kestrun::kestrunBundleInfo("").identifier + "/keys";
}

bool EndToEndTest::waitForWindowGone(WindowId window) {
  return kestrun_run_test::waitUntil(
      [&] {
        for (const TopLevel& shown : display_->shown(program_->pid()))
          if (shown.id == window) return false;
        return true;
      },
      kWait);
}

bool EndToEndTest::quitProgram() {
  focus(*main_);
  key("ctrl+q");
  const std::optional<int> status = program_->process.waitExit(kWait);
  EXPECT_EQ(status, 0) << "the program did not quit by itself:\n" << readFile(program_->output);
  return status == 0;
}

}  // namespace e2e
