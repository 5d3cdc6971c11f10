// Fixtures of the bridge's tests, which set the bridge up as the application does.
//
// BridgeTest: a temporary caches folder ($XDG_CACHE_HOME) and settings folder ($XDG_CONFIG_HOME),
// a main bundle, standard settings, recording desktop services as the reachability monitor, a
// recording event sink, a headless main loop and the log caught; the core is shut down and every
// process-wide object put back at the end.
// BridgeServerTest: the same with the local sync server running in this process (127.0.0.1, TLS,
// its authority trusted through the test seam); environment() points the core at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/event_sink.h"
#include "app/bridge/lib_kestrun.h"
#include "support/local_server_env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tests/tools/sync_server/sync_client.h"
#include "tools/sync_server/sync_server.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun_test {

inline constexpr char kBundleIdentifier[] = "com.kestrun.bridge-test";
inline constexpr char kBundleVersion[] = "412";

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    set(value);
  }
  ~ScopedEnv() { set(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class RecordingEventSink : public kestrun::BridgeEventSink {
 public:
  void badDataReceivedWithId(const std::string& id) override { add("bad data " + id); }
  void undoAction() override { add("undo"); }
  void unlinkedHarnvikWithReason(const std::string& reason) override { add("unlinked harnvik " + reason); }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::vector<std::string> events_;  // guarded by mutex_
};

// Reaches what the bridge keeps to itself.
struct BridgeProbe : kestrun::LibKestrun {
  // The installed core, for a test that installed it and shuts it down itself; throws without one.
  static libkestrun::Api& core() {
    CoreHold core = holdCore();
    if (!core) throw std::logic_error("the test reached for a core while none is installed");
    return *core;
  }
  using Api::holdCore;
  using Api::withCore;
  using Api::isInstalled;
  using LibKestrun::currentMonitor;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : caches_env_("XDG_CACHE_HOME", dir_.file("caches")),
        config_env_("XDG_CONFIG_HOME", dir_.file("config")) {
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, ""}));
    kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config/kestrun")));
    kui::AppServices::setShared(services_);
    kestrun::LibKestrun::resetReachability();
    kestrun::BridgeEventSink::setShared(sink_);
  }
  ~BridgeTest() override {
    kestrun::Api::shutDown();
    kestrun::BridgeEventSink::setShared(nullptr);
    kui::AppServices::setShared(nullptr);
    kestrun::LibKestrun::resetReachability();
    kui::Defaults::setStandard(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  // Where the bridge keeps the core's files.
  std::string caches() const { return dir_.file("caches") + "/" + kBundleIdentifier; }

  // Runs the main queue until `done` holds; false after the generous deadline.
  template <class Pred>
  bool drain_until(Pred done) {
    return wait_until([&] {
      loop_->drain();
      return done();
    });
  }

  kui::testing::ScopedMainLoop loop_;
  kui::testing::LogCapture log_;
  TempDir dir_;
  ScopedEnv caches_env_;
  ScopedEnv config_env_;
  std::shared_ptr<kui::RecordingAppServices> services_ = std::make_shared<kui::RecordingAppServices>();
  std::shared_ptr<RecordingEventSink> sink_ = std::make_shared<RecordingEventSink>();
};

class BridgeServerTest : public BridgeTest {
 protected:
  BridgeServerTest() {
    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    options.record_requests = true;
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
  }
  ~BridgeServerTest() override {
    kestrun::Api::shutDown();
    server_.reset();
  }

  // The server's sync port, HTTPS endpoints and key under the name its certificate carries; the
  // trace and the daily pictures go to its HTTPS side.
  kestrun::CoreEnvironment environment() const {
    kestrun::CoreEnvironment environment;
    environment.server =
        local_server_env(server_->port(), server_->resource_port(), sync_server_test::test_key());
    const std::string base = local_server_base(server_->resource_port());
    environment.sanityDumpUrl = base + "/sanity/dump";
    environment.zeroInboxBaseUrl = base + "/kestrun-zero-inbox/";
    return environment;
  }

  void set_up() { ASSERT_EQ(kestrun::LibKestrun::setup(environment()), std::nullopt); }

  std::unique_ptr<sync_server::SyncServer> server_;
};

}  // namespace kestrun_test
