// The fixture of the event logger's tests: the bridge as the application sets it up, the local
// sync server in this process (its HTTPS side takes the log files), a fake device root with a
// product name, a default route and an os-release file, and the logger over a folder of the
// test's own that posts to the server.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/analytics/device_info.h"
#include "bridge_fixture.h"
#include "support/event_log.h"
#include "support/test_trust_anchors.h"
#include "tools/sync_server/log_file_sink.h"

namespace kestrun_test {

// Writes `text` to `path`, making its folders.
inline void write_file(const std::string& path, const std::string& text) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A signed-in maker account.
class TestUser : public kestrun::HarnvikUser {
 public:
  explicit TestUser(std::string id) : id_(std::move(id)) {}
  std::string userId() const override { return id_; }
  std::string token() const override { return "token-" + id_; }
  std::string tokenSecret() const override { return "secret-" + id_; }

 private:
  std::string id_;
};

// A machine's system files under one folder.
class FakeDeviceRoot {
 public:
  explicit FakeDeviceRoot(std::string root) : root_(std::move(root)) {
    kestrun::PVDeviceInfo::setRoot(root_);
  }
  ~FakeDeviceRoot() { kestrun::PVDeviceInfo::setRoot(""); }

  void setModel(const std::string& name) { write("/sys/class/dmi/id/product_name", name + "\n"); }
  void setOsRelease(const std::string& text) { write("/etc/os-release", text); }
  // An interface with its hardware address and flags (0x1003 up, 0x9 loopback).
  void addInterface(const std::string& name, const std::string& address,
                    const std::string& flags = "0x1003") {
    write("/sys/class/net/" + name + "/address", address + "\n");
    write("/sys/class/net/" + name + "/flags", flags + "\n");
  }
  // The routing table: one default route through `name` (none: no default route).
  void setDefaultRoute(const std::string& name) {
    std::string table = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    if (!name.empty()) table += name + "\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    table += "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n";
    write("/proc/net/route", table);
  }
  void write(const std::string& path, const std::string& text) { write_file(root_ + path, text); }
  const std::string& path() const { return root_; }

 private:
  std::string root_;
};

class AnalyticsTest : public BridgeServerTest {
 protected:
  AnalyticsTest()
      : root_(dir_.file("device")),
        events_(dir_.file("Ledger Logfiles"), uploadBase(), [this] { return sentRecords(); }) {
    root_.setModel(kModel);
    root_.setOsRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    root_.addInterface("lo", "00:00:00:00:00:00", "0x9");
    root_.addInterface("wlan0", "aa:bb:cc:dd:ee:0f");
    root_.setDefaultRoute("wlan0");
  }

  static constexpr char kModel[] = "Test Machine 1";
  static constexpr char kInstallId[] = "AA-BB-CC-DD-EE-0F";

  // The log host of the environment, trusted as the ledger's uploads trust.
  std::string uploadBase() {
    trust_authority_pem(server_->authority_pem());
    return kestrun::EventLogConfiguration::forEnvironment(environment()).logFileBaseUrl;
  }

  // The server's environment with its HTTPS side as the log host.
  kestrun::CoreEnvironment environment() const {
    kestrun::CoreEnvironment environment = BridgeServerTest::environment();
    environment.logFileBaseUrl = "https://localhost:" + std::to_string(server_->resource_port());
    return environment;
  }

  std::vector<sync_server::KeptLogFile> uploads() { return server_->resources().log_files().kept(); }
  // Waits until the server has `count` files and the ledger has deleted every file it sent.
  bool waitForUploads(size_t count) {
    return wait_until([&] {
      return uploads().size() >= count &&
             libledger::list_directory(events_.folder(), std::string("up_")).empty();
    });
  }
  size_t sentRecords() {
    size_t count = 0;
    for (const sync_server::KeptLogFile& file : uploads()) count += recordsOf(file).size();
    return count;
  }
  // The records of an uploaded file.
  static std::vector<std::string> recordsOf(const sync_server::KeptLogFile& file) {
    return sync_server::gzip_records(file.body, "\n");
  }

  ScopedEnv locale_{"LC_ALL", "de_CH.UTF-8"};
  FakeDeviceRoot root_;
  ScopedEventLog events_;
};

// An operation and what it must log: the event's name and data, or no event (nullptr).
struct LoggedCase {
  std::function<void()> call;
  const char* event;
  jsonette::Json data;
};

// Runs each case in turn and checks that it logged exactly its one event, or none.
inline void expectEachLogs(ScopedEventLog& events, const std::vector<LoggedCase>& cases) {
  for (const LoggedCase& c : cases) {
    const size_t before = events.events().size();
    c.call();
    const std::vector<jsonette::Json> after = events.events();
    if (c.event == nullptr) {
      EXPECT_EQ(after.size(), before) << "case after " << before << " events";
      continue;
    }
    ASSERT_EQ(after.size(), before + 1) << c.event;
    EXPECT_EQ(after.back()["event_type"], jsonette::Json(c.event));
    EXPECT_EQ(after.back()["extra_data"], c.data) << c.event;
  }
}

// The logger alone, without a core or a server: settings and log files in a folder of the test's
// own, a fake device root, the log caught.
class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() { kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config"))); }
  ~LoggerTest() override { kui::Defaults::setStandard(nullptr); }

  kui::testing::LogCapture log_;
  TempDir dir_;
  FakeDeviceRoot root_{dir_.file("device")};
  ScopedEventLog events_{dir_.file("logs")};
};

}  // namespace kestrun_test
