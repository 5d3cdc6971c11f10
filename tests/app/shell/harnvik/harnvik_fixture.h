// A caches directory of its own for each test ($XDG_CACHE_HOME and a main bundle), a headless main
// loop and the log caught; every process-wide object is put back at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace harnvik_test {

inline constexpr char kIdentifier[] = "com.kestrun.harnvik-test";

class CachesTest : public ::testing::Test {
 protected:
  CachesTest() : caches_env_("XDG_CACHE_HOME", dir_.file("caches")) {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{kIdentifier, "2.4", "240", ""}));
    std::filesystem::create_directories(caches());
  }
  ~CachesTest() override { kui::Bundle::setMain(nullptr); }

  std::string caches() const { return dir_.file("caches") + "/" + kIdentifier; }

  // Runs the main queue until `done` holds; false after the generous deadline.
  template <class Pred>
  bool drain_until(Pred done) {
    return kestrun_test::wait_until([&] {
      loop_->drain();
      return done();
    });
  }

  kui::testing::ScopedMainLoop loop_;
  kui::testing::LogCapture log_;
  kestrun_test::TempDir dir_;
  kestrun_test::ScopedEnv caches_env_;
};

}  // namespace harnvik_test
