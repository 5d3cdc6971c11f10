// A whole core over a fresh directory with an in-memory database, and a headless main loop, for
// the tests of the bridge's relay: a notification posted through the core's centre reaches the
// bridge's relay function on the core thread, which hops to the main loop that the test drains.
// The core has no server (the configured one refuses connections) and its HTTP hooks fail at once.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/api/api.h"
#include "core/foundation/notification_center.h"
#include "support/on_loop.h"
#include "support/temp_dir.h"
#include "test_core_config.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun_test {

// A core over `directory`, which no other running core may use, with no server (the configured one
// refuses connections) and HTTP hooks that fail at once.
inline std::unique_ptr<libkestrun::Api> newTestCore(const std::string& directory,
                                                    libkestrun::Overrides overrides = {}) {
  libkestrun::Config config = testCoreConfig(directory);
  auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
  return std::make_unique<libkestrun::Api>(std::move(config), std::move(overrides), fail, fail);
}

class CoreFixture : public ::testing::Test {
 protected:
  CoreFixture() : core_(newTestCore(dir_.path())) {}

  // Posts through the installed core's centre and waits until the core thread has run the
  // listeners, so that their hops are on the main loop (not yet run).
  void post(const std::string& name, const jsonette::Json& payload = jsonette::Json()) {
    libkestrun::notification_center_post_notification(name, payload);
    run_on(*core_, [] {});
  }
  // Runs what the relay handed the main loop.
  void drain() { loop_->drain(); }

  kui::testing::ScopedMainLoop loop_;
  TempDir dir_;
  std::unique_ptr<libkestrun::Api> core_;
};

}  // namespace kestrun_test
