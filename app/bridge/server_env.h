// The server environments the application knows, and the environment a bridge set-up hands the
// core.
//
// The table holds ten entries: local development, staging and four exact copies of it, production,
// and the Android, desktop and iOS production entries, which differ from production only in their
// sync host. This application uses the desktop production entry; tests and `make run` hand set-up
// the local sync server's environment instead.
//
// The three signing keys (local development, staging, production) are not stored: each is decoded
// at run time from 32 stored steps and a seed by the core's delta decoder, so the key bytes exist
// only in memory. Every staging copy shares staging's key, every production entry production's.
//
// Threads: the table is built on first use (thread-safe) and never changes; any thread may read it.
#pragma once

#include <string>

#include "core/api/api.h"

namespace kestrun {

enum class ServerEnvName {
  LocalDevelopment,
  Staging,
  Staging2,
  Staging3,
  Staging4,
  Staging5,
  Production,
  AndroidProduction,
  DesktopProduction,
  IosProduction,
};

// The entry of the table; the same object on every call.
const libkestrun::ServerEnv& serverEnv(ServerEnvName name);

// Where the event logger posts its log files: "/logfile/<install id>" is appended.
inline constexpr char kDefaultLogFileBaseUrl[] = "https://logs.kestrun.net";

// What set-up hands the core about the servers: one server environment, and where the protocol
// trace is posted and the daily empty-inbox pictures are read, which belong with the servers.
// The event logger takes its upload host from here too, though the core never sees it.
struct CoreEnvironment {
  libkestrun::ServerEnv server;
  std::string sanityDumpUrl = libkestrun::kDefaultSanityDumpUrl;
  std::string zeroInboxBaseUrl = libkestrun::kDefaultZeroInboxBaseUrl;
  std::string logFileBaseUrl = kDefaultLogFileBaseUrl;

  // The desktop production entry with the default trace and picture endpoints.
  static CoreEnvironment desktopProduction();
};

}  // namespace kestrun
