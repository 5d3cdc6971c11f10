// The application's environment over the local sync server: the core's servers (the sync port and
// the HTTPS side under "localhost", the name the server's certificate carries, the development
// key), the trace, the daily pictures and the event logs on that HTTPS side, the maker-account
// service with the application's consumer as the server knows them, and the server's mail provider
// for the OAuth step, whose certificate the web views are allowed to accept for the server's hosts.
// Nothing leaves the machine.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/application_main.h"
#include "notification_cards.h"
#include "server_control.h"

namespace kestrun_run {

// The local sync server's development key (docs/sync-protocol.md, "Wire").
inline constexpr char kDevelopmentKey[] = "kestrun-local-sync-key";

// Asks `server` for its sign-in settings and its certificate (allowed from then on); throws std::runtime_error when it refuses or does not
// answer in time.
kestrun::ApplicationEnvironment runEnvironment(const ServerControl& server,
                                               const std::string& resourceDirectory);

// A profile's folders (--server STATE_DIRECTORY): the caches' folder ($XDG_CACHE_HOME), and the
// event ledger's folder in it, which keeps the log files not uploaded yet.
inline constexpr char kCachesFolder[] = "cache";
inline constexpr char kLedgerFolder[] = "Ledger Logfiles";
// The variables that name a profile's folders to the application, and the folders in STATE_DIRECTORY.
inline constexpr std::pair<const char*, const char*> kProfileFolders[] = {
    {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", kCachesFolder}, {"XDG_DATA_HOME", "data"}};

// Names the profile's folders in `state` (made when missing) to this process through
// kProfileFolders' variables. Called before the UI kit is installed: GLib keeps the folders it
// finds at their first use.
void useProfile(const std::string& state);

// The application launched against a server, and, while it lives, the run program's cards for its
// notifications where no desktop shows them. The cards go first.
struct LaunchedApplication {
  std::unique_ptr<kestrun::Application> application;
  std::unique_ptr<NotificationCards> cards;
};

// Makes the application with runEnvironment(server, resourceDirectory) on the GTK main loop, to
// quit after its last window closes, and launches it with `arguments` as the platform does (the
// app delegate's launch). The GTK backend must be installed. Throws std::runtime_error as
// runEnvironment does.
LaunchedApplication launchApplication(const ServerControl& server, const std::string& resourceDirectory,
                                      const std::vector<std::string>& arguments);

}  // namespace kestrun_run
