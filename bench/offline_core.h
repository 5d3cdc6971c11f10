// What the benchmarks that start the application share: its core set up against a server nobody
// answers at (the programs measured never connect), with the bundle's resources named first, and
// the machine's monotonic clock, which a parent and the child it spawns both read.
//
// Threads: set-up runs on the thread that will be the program's main thread.
#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/server_env.h"
#include "app/shell/application_main.h"
#include "ui/kit/bundle.h"

namespace bench {

// Nanoseconds on the monotonic clock, which every process of the machine shares.
inline int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Names the main bundle (the program's resources) and sets the core up against a server at
// localhost:1; the error when no core could be built.
inline std::optional<kui::Error> setUpOfflineCore() {
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kestrun::kestrunBundleInfo(KESTRUN_BUNDLE_RESOURCES)));
  kestrun::CoreEnvironment environment;
  environment.server.host = "localhost";
  environment.server.port = "1";
  environment.server.signing_key.assign(32, 7);
  return kestrun::LibKestrun::setup(environment);
}

}  // namespace bench
