// The application's environment over the local sync server: the core's servers (the sync port and
// the HTTPS side under "localhost", the name the server's certificate carries, the development
// key), the trace, the daily pictures and the event logs on that HTTPS side, the maker-account
// service with the application's consumer as the server knows them, and the server's mail provider
// for the OAuth step, whose certificate the web views are allowed to accept for the server's hosts.
// Nothing leaves the machine.
#pragma once

#include <string>

#include "app/shell/application_main.h"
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

}  // namespace kestrun_run
