// `make run`: the application against the local sync server, which runs in a process of its own.
//
//   kestrun_run STATE_DIRECTORY            with a display: the windows, until the user quits;
//                                          without one (or one that cannot be opened): the walk,
//                                          in a virtual display
//   kestrun_run --walk STATE_DIRECTORY     the walk in the display there is (the tests' way)
//   kestrun_run --reopen SECONDS_LEFT PICTURES_BEFORE STATE_DIRECTORY
//                                          the walk's second run (restart()), on the state a walk
//                                          left, within the walk's time that is left
//   kestrun_run --server SERVER_DIRECTORY STATE_DIRECTORY [mailto:LINK...]
//                                          the application alone, in the display there is, against
//                                          a sync server someone else runs (the end-to-end tests),
//                                          launched with the links as its arguments
//
// With a display the application opens its welcome window and nothing is done for the user: the
// program prints the sample accounts to sign in with, and the windows stay until the user closes
// the last one or presses Ctrl+C. The walk launches the application, takes the main path to the
// inbox (walk.h), typing what the user types into the welcome window's steps and the provider's
// pages, has a new mail delivered, which the application notifies, triages, searches, reads,
// replies, changes a preference and adds a second account by real input, writes a picture of each
// step to STATE_DIRECTORY/screens and quits; then runs this program again on the same state directory in
// the same display (`--reopen`), which opens straight on the inbox as the walk left it, prints its
// rows and quits. The walk ends itself once its limit (kWalkLimit, both runs) has passed. A stop
// signal during the walk, or during the second run (passed on to it), ends it through the
// application's normal path with status 130.
//
// Each run starts over: the program's folders in the state directory (in the build tree) are
// emptied; the server seeds its sample mailbox and maker accounts again, and the application's
// settings, caches and data live there too ($XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME),
// named before the UI kit is installed (GLib fixes the folders at their first use), so the user's
// own are never touched. A directory holding anything this program does not make there is refused, so a
// wrong argument cannot empty it. Every wait is bounded; a step that does not finish in time ends
// the program with a message and status 1.
//
// A run holds its state directory for as long as it uses it (state_lock.h), whatever its mode, and
// a run that finds the directory held by another kestrun_run refuses it with a message naming it
// and status 1, having emptied and started nothing: before it empties the folders, and with
// --reopen and --server before it starts anything (--server has made the profile's folders by
// then, as a second run that hands its links over needs them named). The walk hands its hold down
// to its second run, and a run that walks in a virtual display to the walk inside, so that neither
// refuses the run it belongs to.
//
// With --server the program starts no server: it reaches the one whose state (and control socket)
// is in SERVER_DIRECTORY, as the server program was started with `--state SERVER_DIRECTORY
// --control SERVER_DIRECTORY/control.sock`, and whoever started it stops it. The application's
// settings, caches and data ($XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME) live in
// STATE_DIRECTORY and are kept from one run to the next, so that a run after a quit starts on the
// profile the last one left. The windows stay until the last one is closed (a notification's card
// keeps none) or a SIGINT or SIGTERM comes; either way the application quits through its normal path and the program exits 0. A stop
// signal that comes before the application watches for one (while the server is reached) ends the
// program as the signal does by default. A display that cannot be opened or a server that does
// not answer ends it with status 1; an argument after the directories that is no mailto link ends
// it with status 2. When the application already runs on STATE_DIRECTORY's profile (an earlier
// `--server` run on it; each profile is an application of its own on the session bus), this run is
// a second one, as a desktop starts it to open a link: before it reaches the server it hands the
// running one its links (or, with none, asks it to come forward) and exits 0 once that one took
// them; 1 when it did not. Such a run uses nothing of STATE_DIRECTORY, so it hands its links over
// whoever holds the directory; a run that finds no application on the profile holds the directory
// from then on, and refuses it when another run holds it (a walk on it, or a run still quitting).
//
// Either way, where no desktop shows notifications (no session bus, or no notification service on
// it), the application's notifications show as cards of this program's, which a click activates
// (notification_cards.h).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/application_main.h"
#include "run_environment.h"
#include "server_process.h"
#include "state_lock.h"
#include "ui/kit/gtk/backend.h"
#include "virtual_display.h"
#include "walk.h"

namespace {

namespace fs = std::filesystem;

// The longest the walk may take, both runs: its waits end it before then.
const std::chrono::seconds kWalkLimit(240);
// The longest the walk may take in the virtual display, the display's start and end included.
const std::chrono::seconds kVirtualDisplayLimit = kWalkLimit + std::chrono::seconds(10);
// How long the second run is given to end on its own after the walk's deadline (it quits when a
// wait passes the deadline), before it is told to stop and then killed.
const std::chrono::seconds kSecondRunGrace(5);
// The longest a server someone else runs may take to answer.
const std::chrono::seconds kServerDeadline(20);
// The exit status of a run a stop signal ended.
constexpr int kStopped = 130;

// The program's folders in the state directory, emptied at every run; "kestrun" is where earlier
// versions of this program kept the core's data, so that an old state directory is taken over.
const char* const kFolders[] = {"sync-server", "config", kestrun_run::kCachesFolder,
                                "data",        "screens", "kestrun"};
// Where the virtual display keeps its cookie (emptied by the run that starts the display).
constexpr char kDisplayFolder[] = "virtual-display";
// The option of the walk's second run (restart()).
constexpr char kReopen[] = "--reopen";
// Where a walk writes its pid, for the run that started it in the virtual display.
constexpr char kPidFile[] = "kestrun_run.pid";

// Whether `name` is one this program makes in a state directory.
bool ownEntry(const std::string& name) {
  for (const char* folder : kFolders)
    if (name == folder) return true;
  return name == kDisplayFolder || name == kPidFile || name == kestrun_run::kLockFile;
}

// Makes `state` a directory this program may use; throws, having touched nothing, when it holds
// anything this program does not make there.
void refuseForeign(const fs::path& state) {
  if (fs::exists(state)) {
    for (const auto& entry : fs::directory_iterator(state)) {
      if (!ownEntry(entry.path().filename().string()))
        throw std::runtime_error(state.string() + " holds " + entry.path().filename().string() +
                                 ", which kestrun_run did not make; give an empty or new state directory");
    }
  }
  fs::create_directories(state);
}

// The windows, until the user quits; the application launched with `arguments`.
void runUntilQuit(const kestrun_run::ServerControl& server, const std::vector<std::string>& arguments = {}) {
  // Quits (the core shut down) when it goes.
  const kestrun_run::LaunchedApplication launched =
      kestrun_run::launchApplication(server, KESTRUN_RESOURCE_DIRECTORY, arguments);
  std::printf("the windows stay until you quit: press Ctrl+Q, close the last window or press Ctrl+C\n");
  launched.application->run();
  std::printf("quit\ncore shut down\n");
}

using Deadline = std::chrono::steady_clock::time_point;

int restart(const std::string& state, Deadline deadline, int pictures, const kestrun_run::StateLock& lock);

int run(const std::string& state, bool walk, const kestrun_run::StateLock& lock) {
  const Deadline deadline = std::chrono::steady_clock::now() + kWalkLimit;
  int pictures = 0;
  const std::string screens = state + "/screens";
  fs::create_directories(state + "/sync-server");
  if (walk) {
    fs::create_directories(screens);
    std::ofstream(state + "/" + kPidFile) << getpid() << "\n";
  }
  bool stopped = false;
  {  // The server outlives the application, which talks to it until it quits.
    kestrun_run::ServerProcess server(KESTRUN_SYNC_SERVER_PROGRAM, state + "/sync-server");
    std::printf("local sync server on 127.0.0.1:%u in its own process (state in %s/sync-server)\n",
                server.port(), state.c_str());
    if (!walk) {
      std::printf(
          "sign in with the sample maker account %s (password %s), then add the sample mailbox %s "
          "(Gmail, password %s)\n",
          kestrun_run::kSampleMakerEmail, kestrun_run::kSampleMakerPassword, kestrun_run::kSampleMailAddress,
          kestrun_run::kSampleMailPassword);
      runUntilQuit(server);
    } else {
      // Quits (the core shut down) when it goes, also when the walk throws.
      kestrun::Application application(kestrun_run::runEnvironment(server, KESTRUN_RESOURCE_DIRECTORY),
                                       kestrun::EventLoop{kui::gtk::run, kui::gtk::quit});
      kestrun_run::Walk path(application, server, screens, deadline);
      try {
        path.toInbox();
        path.toNewMailNotification();
        path.triage();
        path.searchAndRead();
        path.changeSnoozes();
        path.addSecondAccount();
        path.quit();
        pictures = path.pictures();
      } catch (const kestrun_run::Stopped& stop) {
        std::printf("%s\ncore shut down\n", stop.what());
        stopped = true;
      }
    }
  }
  std::printf("sync server stopped\n");
  if (stopped) return kStopped;
  return walk ? restart(state, deadline, pictures, lock) : 0;
}

// The second run of a walk: the application and the server on the state the walk left, the
// inbox as it was left and then quit (Walk::reopen).
int reopen(const std::string& state, Deadline deadline, int pictures) {
  std::ofstream(state + "/" + kPidFile) << getpid() << "\n";
  bool stopped = false;
  {
    kestrun_run::ServerProcess server(KESTRUN_SYNC_SERVER_PROGRAM, state + "/sync-server");
    std::printf("local sync server on 127.0.0.1:%u again, on the state the walk left\n", server.port());
    kestrun::Application application(kestrun_run::runEnvironment(server, KESTRUN_RESOURCE_DIRECTORY),
                                     kestrun::EventLoop{kui::gtk::run, kui::gtk::quit});
    kestrun_run::Walk path(application, server, state + "/screens", deadline, pictures);
    try {
      path.reopen();
      path.quit();
    } catch (const kestrun_run::Stopped& stop) {
      std::printf("%s\ncore shut down\n", stop.what());
      stopped = true;
    }
  }
  std::printf("sync server stopped\n");
  return stopped ? kStopped : 0;
}

// Ends a forked child that could not exec, saying why on stderr (write(2) and _exit(2) only: the
// child of a process with threads may call nothing that could take a lock).
[[noreturn]] void failInChild(const char* message) {
  (void)!write(STDERR_FILENO, message, std::strlen(message));
  _exit(127);
}

// The second run's pid while restart() waits for it; 0 otherwise.
volatile sig_atomic_t secondRun = 0;

// A stop signal while the second run goes is the second run's: its application quits through its
// normal path. The first run's application, which would have taken it, is gone.
void passOnToSecondRun(int signal) {
  if (secondRun > 0) kill(secondRun, signal);
}

// Runs this program again as the second run of the walk, in the same display, and answers its
// exit status. Each run's application lives in a process of its own, as a user's would. The
// second run has what is left of the walk's time; should it not end by then it is stopped, and
// killed when it does not heed that either. The second run is handed this run's hold on the
// directory rather than told to look past it: the hold never lapses between the runs, and no
// other run can pass for this one's child.
int restart(const std::string& state, Deadline deadline, int pictures, const kestrun_run::StateLock& lock) {
  std::printf("restart: the program runs again on %s\n", state.c_str());
  std::fflush(stdout);
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
  if (left <= std::chrono::seconds::zero()) throw std::runtime_error("no time is left for the second run");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string seconds = std::to_string(left.count());
  const std::string picturesBefore = std::to_string(pictures);
  // Made before the fork: the child, a copy of a process with threads, only clears a flag and execs.
  std::vector<std::string> environment{lock.handDownEntry()};
  const std::string handDownPrefix = std::string(kestrun_run::kHandDownVariable) + "=";
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::strncmp(*variable, handDownPrefix.c_str(), handDownPrefix.size()) != 0)
      environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* const argv[] = {self.c_str(),           kReopen,       seconds.c_str(),
                              picturesBefore.c_str(), state.c_str(), nullptr};
  // Caught before the fork, so that no stop signal finds the default action meanwhile; the second
  // program starts with the default ones (exec), until its application takes them.
  struct sigaction passOn {};
  passOn.sa_handler = passOnToSecondRun;
  sigemptyset(&passOn.sa_mask);
  struct sigaction savedInt {}, savedTerm {};
  if (sigaction(SIGINT, &passOn, &savedInt) != 0 || sigaction(SIGTERM, &passOn, &savedTerm) != 0)
    throw std::runtime_error(std::string("cannot watch for stop signals: ") + std::strerror(errno));
  struct Restore {
    const struct sigaction& savedInt;
    const struct sigaction& savedTerm;
    ~Restore() {
      secondRun = 0;
      sigaction(SIGINT, &savedInt, nullptr);
      sigaction(SIGTERM, &savedTerm, nullptr);
    }
  } restore{savedInt, savedTerm};
  // Held back across the fork, so that one coming before the child's pid is known is passed on too.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  if (sigprocmask(SIG_BLOCK, &stops, &before) != 0)
    throw std::runtime_error(std::string("cannot hold stop signals: ") + std::strerror(errno));
  const pid_t child = fork();
  if (child == 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fcntl(lock.descriptor(), F_SETFD, 0) != 0)
      failInChild("kestrun_run: cannot hand the state directory's hold to the second run\n");
    execve(self.c_str(), const_cast<char* const*>(argv), envp.data());
    failInChild("kestrun_run: cannot start the second run\n");
  }
  if (child > 0) secondRun = child;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (child < 0)
    throw std::runtime_error(std::string("cannot start the second run: ") + std::strerror(errno));
  int status = 0;
  int told = 0;  // 0: nothing yet; then SIGTERM, then SIGKILL
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR)
      throw std::runtime_error(std::string("cannot wait for the second run: ") + std::strerror(errno));
    const auto over = std::chrono::steady_clock::now() - deadline;
    if (told == 0 && over > kSecondRunGrace) {
      std::fprintf(stderr, "kestrun_run: the second run did not end within the walk's time\n");
      kill(child, SIGTERM);
      told = SIGTERM;
    } else if (told == SIGTERM && over > 2 * kSecondRunGrace) {
      kill(child, SIGKILL);
      told = SIGKILL;
    }
    usleep(50 * 1000);
  }
  if (told != 0) return 1;
  // A stop signal that came before the second run's application watched for one.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM)) return kStopped;
  if (WIFSIGNALED(status))
    throw std::runtime_error("the second run ended by signal " + std::to_string(WTERMSIG(status)));
  return WEXITSTATUS(status);
}

// The application alone against the server whose state is in `serverDirectory` (on the profile
// useProfile named, in `state`), launched with `arguments`; or, when it already runs, `arguments`
// handed to it.
int runAgainstServer(const fs::path& serverDirectory, const fs::path& state,
                     const std::vector<std::string>& arguments) {
  if (const std::optional<int> status = kui::gtk::handOverIfRunning(arguments)) return *status;
  const kestrun_run::StateLock lock(state.string());
  kestrun_run::ServerControl server(serverDirectory.string());
  server.reach(kServerDeadline);
  std::printf("sync server on 127.0.0.1:%u (state in %s)\n", server.port(), serverDirectory.c_str());
  runUntilQuit(server, arguments);
  return 0;
}

// The walk in a virtual display, this program run again inside it with this run's hold.
int walkInVirtualDisplay(const fs::path& state, const kestrun_run::StateLock& lock) {
  std::printf(
      "no display to open: walking the main path in a virtual display (Xvfb); pictures go to "
      "%s/screens\n",
      state.c_str());
  fs::remove_all(state / kDisplayFolder);
  fs::create_directories(state / kDisplayFolder);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  kestrun_run::VirtualDisplayRun walk;
  // Named to the walk alone, not to the display's programs that pass the descriptor on.
  walk.arguments = {"env", lock.handDownEntry(), self, "--walk", state.string()};
  walk.authFile = (state / kDisplayFolder / "Xauthority").string();
  walk.pidFile = (state / kPidFile).string();
  walk.limit = kVirtualDisplayLimit;
  walk.handedDown = lock.descriptor();
  const int status = kestrun_run::runInVirtualDisplay(walk);
  if (status != 0 && status != kStopped)
    std::fprintf(stderr, "kestrun_run: the walk ended with %d\n", status);
  return status;
}

// The state directory a walk left: the second run refuses any other, so that it makes its folders
// nowhere else.
bool walkState(const fs::path& state) {
  if (!fs::is_regular_file(state / kPidFile) || !fs::is_directory(state / "sync-server")) return false;
  for (const auto& entry : fs::directory_iterator(state))
    if (!ownEntry(entry.path().filename().string())) return false;
  return true;
}

// A whole number of at least `least` in `text`; nullopt for anything else.
std::optional<long> number(const char* text, long least) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < least) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const bool walk = argc == 3 && std::strcmp(argv[1], "--walk") == 0;
  const bool reopening = argc == 5 && std::strcmp(argv[1], kReopen) == 0;
  // Every argument after the server's and the state's directories is a link to open.
  const bool againstServer =
      argc >= 4 && std::strcmp(argv[1], "--server") == 0 &&
      kestrun::mailtoLinks({argv + 4, argv + argc}).size() == static_cast<size_t>(argc - 4);
  if (argc != 2 && !walk && !reopening && !againstServer) {
    std::fprintf(stderr, "usage: kestrun_run [--walk] STATE_DIRECTORY\n"
                         "       kestrun_run --server SERVER_DIRECTORY STATE_DIRECTORY [mailto:LINK...]\n"
                         "       kestrun_run --reopen SECONDS_LEFT PICTURES_BEFORE STATE_DIRECTORY\n");
    return 2;
  }
  // Lines appear as they are printed, also when the output goes to a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The settings store takes absolute directories only; a relative argument (the build tree's,
  // from `make run`) is taken from the working directory.
  const fs::path state = fs::absolute(argv[againstServer ? 3 : argc - 1]).lexically_normal();
  try {
    if (againstServer) {
      kestrun_run::useProfile(state.string());
      if (!kestrun_run::displayNamed() || !kui::gtk::install()) throw std::runtime_error("cannot open the display");
      return runAgainstServer(fs::absolute(argv[2]).lexically_normal(), state,
                              std::vector<std::string>(argv + 4, argv + argc));
    }
    if (reopening) {
      const std::optional<long> seconds = number(argv[2], 1);
      const std::optional<long> pictures = number(argv[3], 0);
      if (!seconds || !pictures) throw std::runtime_error("--reopen takes the seconds left and the pictures before");
      if (!walkState(state)) throw std::runtime_error(state.string() + " is no state directory a walk left");
      const kestrun_run::StateLock lock(state.string());
      kestrun_run::useProfile(state.string());
      if (!kestrun_run::displayNamed() || !kui::gtk::install()) throw std::runtime_error("cannot open the display");
      return reopen(state.string(), std::chrono::steady_clock::now() + std::chrono::seconds(*seconds),
                    static_cast<int>(*pictures));
    }
    refuseForeign(state);
    const kestrun_run::StateLock lock(state.string());
    for (const char* folder : kFolders) fs::remove_all(state / folder);
    kestrun_run::useProfile(state.string());
    const bool display = kestrun_run::displayNamed() && kui::gtk::install();
    if (!display && !walk) return walkInVirtualDisplay(state, lock);
    if (!display) throw std::runtime_error("cannot open the display");
    return run(state.string(), walk, lock);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrun_run: %s\n", e.what());
    return 1;
  }
}
