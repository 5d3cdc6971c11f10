// The device facts read from a machine's system files: the model, the install id from the
// default route's interface or the first other one, and the system's version.
#include "app/analytics/device_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "analytics_fixture.h"
#include "support/temp_dir.h"

namespace kestrun_test {
namespace {

using kestrun::PVDeviceInfo;

// Checks how the device facts are worked out from system files, which each case writes under a
// fake root that PVDeviceInfo is pointed at. Cases rewrite a file and ask again without any reset,
// so they rely on every answer being read anew. Where a fact falls back to the real machine's own
// name or kernel, the value depends on the host, and only its presence or size can be checked.
class DeviceInfoTest : public ::testing::Test {
 protected:
  // Must stay declared before root_, whose initialiser takes its path. Destruction runs in
  // reverse, so the device root is put back before the folder object goes.
  TempDir dir_;
  FakeDeviceRoot root_{dir_.path()};
};

TEST_F(DeviceInfoTest, TheModelIsTheProductNameTrimmedElseTheMachine) {
  root_.setModel("  ThinkPad X1 Carbon Gen 11 ");
  EXPECT_EQ(PVDeviceInfo::deviceModel(), "ThinkPad X1 Carbon Gen 11");
  // A blank name counts as none.
  root_.setModel("   ");
  // The fallback names the machine running the test, so no exact value can be expected here.
  EXPECT_FALSE(PVDeviceInfo::deviceModel().empty());
  EXPECT_NE(PVDeviceInfo::deviceModel(), "   ");
}

TEST_F(DeviceInfoTest, TheInstallIdFollowsTheDefaultRoute) {
  // eth0 sorts before wlan0, so the answer below can only come from the route and not from the
  // first interface by name.
  root_.addInterface("eth0", "02:00:00:00:00:01");
  root_.addInterface("wlan0", "aa:bb:cc:dd:ee:0f");
  root_.setDefaultRoute("wlan0");
  EXPECT_EQ(PVDeviceInfo::primaryMacAddress(), "AA-BB-CC-DD-EE-0F");
  EXPECT_EQ(PVDeviceInfo::uuid(), "AA-BB-CC-DD-EE-0F");

  // Worked out anew: the route moved.
  root_.setDefaultRoute("eth0");
  EXPECT_EQ(PVDeviceInfo::uuid(), "02-00-00-00-00-01");
}

TEST_F(DeviceInfoTest, WithoutAUsableRouteTheFirstInterfaceByNameWithAnAddressCounts) {
  struct Case {
    const char* what;
    const char* route;
    // Each row must end at enp2s0. In name order a-loop comes first but has the loopback bit (0x9
    // is up, 1, plus loopback, 8), dummy0 has a zero address, and enp2s0 is the next one.
    const char* expected;
  } cases[] = {
      {"no default route", "", "02-00-00-00-00-0B"},
      {"a route through an interface without a file", "tun0", "02-00-00-00-00-0B"},
      {"a route through a zero address", "dummy0", "02-00-00-00-00-0B"},
      {"a route whose name climbs out", "../../etc", "02-00-00-00-00-0B"},
  };
  root_.addInterface("lo", "00:00:00:00:00:00", "0x9");
  root_.addInterface("dummy0", "00:00:00:00:00:00");
  root_.addInterface("enp2s0", "02:00:00:00:00:0b");
  root_.addInterface("wlp3s0", "02:00:00:00:00:0c");
  // A loopback with an address is still no install id.
  root_.addInterface("a-loop", "02:00:00:00:00:0a", "0x9");
  for (const Case& c : cases) {
    root_.setDefaultRoute(c.route);
    EXPECT_EQ(PVDeviceInfo::primaryMacAddress(), c.expected) << c.what;
  }
}

TEST_F(DeviceInfoTest, NoInterfaceGivesUnknown) {
  EXPECT_EQ(PVDeviceInfo::primaryMacAddress(), "unknown");
  root_.addInterface("lo", "00:00:00:00:00:00", "0x9");
  // This interface is up and has the default route, but its address does not parse, so neither the
  // route nor the fallback can use it.
  root_.addInterface("eth0", "not an address");
  root_.setDefaultRoute("eth0");
  EXPECT_EQ(PVDeviceInfo::primaryMacAddress(), "unknown");
}

// Whatever the routing table holds, the install id is an address read from a file of the
// interfaces' own folder or "unknown"; nothing is read outside it and nothing is trusted blindly.
TEST_F(DeviceInfoTest, ABadRoutingTableFallsBackToTheInterfaces) {
  // The two addresses tell which way was taken: the one of eth0 means the fallback by name, the
  // one of wlan0 means that a table line was accepted.
  root_.addInterface("eth0", "02:00:00:00:00:01");
  root_.addInterface("wlan0", "aa:bb:cc:dd:ee:0f");
  // A planted address outside the interfaces' folder. If a name from the table led there, the
  // answer would be DE-AD-BE-EF-00-01, which no row expects.
  root_.write("/etc/address", "de:ad:be:ef:00:01\n");
  const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n";
  // A line counts only with destination 00000000 and the up bit, 1, in its hexadecimal flags: 0003
  // is up plus gateway, while 0002 lacks the up bit. The binary row gives its length, 9, because
  // the text starts with a zero byte that would otherwise end it.
  struct Case {
    const char* what;
    std::string table;
    const char* expected;
  } cases[] = {
      {"empty", "", "02-00-00-00-00-01"},
      {"a header alone", header, "02-00-00-00-00-01"},
      {"binary", std::string("\0\xff\x01\n\x80\x81 \t\n", 9), "02-00-00-00-00-01"},
      {"too few fields", header + "wlan0\t00000000\n", "02-00-00-00-00-01"},
      {"flags that are no number", header + "wlan0\t00000000\t0100A8C0\tzz\t0\t0\t0\t00000000\n",
       "02-00-00-00-00-01"},
      {"a route that is down", header + "wlan0\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\n",
       "02-00-00-00-00-01"},
      {"a route that is not the default", header + "wlan0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n",
       "02-00-00-00-00-01"},
      {"a name that climbs out", header + "../../etc\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\n",
       "02-00-00-00-00-01"},
      {"a name that is a path", header + "/etc\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\n",
       "02-00-00-00-00-01"},
      {"a very long name", header + std::string(5000, 'x') + "\t00000000\t0100A8C0\t0003\t0\t0\t0\t0\n",
       "02-00-00-00-00-01"},
      {"garbage before a good line",
       header + "\xff\xfe\n\t\t\n" + "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\n",
       "AA-BB-CC-DD-EE-0F"},
      {"no final line break", header + "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000",
       "AA-BB-CC-DD-EE-0F"},
  };
  for (const Case& c : cases) {
    // Written raw rather than through setDefaultRoute(), so that malformed bytes reach the parser
    // as they stand.
    root_.write("/proc/net/route", c.table);
    EXPECT_EQ(PVDeviceInfo::primaryMacAddress(), c.expected) << c.what;
  }
}

// A file far larger than any system file of its kind is not taken: a model name of megabytes
// would go into every record.
TEST_F(DeviceInfoTest, AnOversizedFileIsNotRead) {
  // 4 << 20 is 4,194,304 characters. The bound of 4096 leaves room for whatever name the fallback
  // gives on the host.
  root_.setModel(std::string(4 << 20, 'A'));
  EXPECT_LT(PVDeviceInfo::deviceModel().size(), 4096u);
  root_.setOsRelease("PRETTY_NAME=\"" + std::string(4 << 20, 'B') + "\"\n");
  EXPECT_LT(PVDeviceInfo::systemVersion().size(), 4096u);
}

TEST(HardwareAddressTest, OnlySixColonSeparatedPairsParse) {
  EXPECT_EQ(PVDeviceInfo::parseHardwareAddress("aa:bb:cc:dd:ee:0f"),
            (std::array<uint8_t, 6>{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x0f}));
  EXPECT_EQ(PVDeviceInfo::parseHardwareAddress("AA:BB:CC:DD:EE:FF"),
            (std::array<uint8_t, 6>{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
  // Parsing is all or nothing. In turn: empty, five pairs, a last pair of one digit, dashes, a
  // letter that is not hexadecimal, a trailing colon, and seven pairs.
  for (const char* text : {"", "aa:bb:cc:dd:ee", "aa:bb:cc:dd:ee:0", "aa-bb-cc-dd-ee-0f", "aa:bb:cc:dd:ee:0g",
                           "aa:bb:cc:dd:ee:0f:", "00:00:5e:00:53:01:02"}) {
    EXPECT_EQ(PVDeviceInfo::parseHardwareAddress(text), std::nullopt) << text;
  }
}

TEST_F(DeviceInfoTest, TheSystemVersionIsThePrettyName) {
  // The rows cover double, single and no quotes, escaped quotes inside a value, blanks around the
  // line, and a longer key that merely begins with PRETTY_NAME and must not match.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39"},
      {"PRETTY_NAME=Arch\n", "Arch"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"PRETTY_NAME_X=\"no\"\n  PRETTY_NAME=\"Indented\"  \n", "Indented"},
  };
  for (const Case& c : cases) {
    root_.setOsRelease(c.text);
    EXPECT_EQ(PVDeviceInfo::systemVersion(), c.expected) << c.text;
  }
  // Without a pretty name the kernel names itself.
  root_.setOsRelease("NAME=Nothing\n");
  EXPECT_FALSE(PVDeviceInfo::systemVersion().empty());
  // A missing key gives no value rather than an empty text, which lets the caller tell when to
  // fall back.
  EXPECT_EQ(PVDeviceInfo::osReleaseValue("NAME=Nothing\n", "PRETTY_NAME"), std::nullopt);
}

TEST(DeviceFactsTest, TheFixedFacts) {
  EXPECT_EQ(PVDeviceInfo::carrierName(), "none");
  // The records carry this name as their os, whatever the os-release file says; only the version
  // comes from there.
  EXPECT_EQ(PVDeviceInfo::systemName(), "macos");
  EXPECT_EQ(PVDeviceInfo::currentOrientation(), "unknown");
}

}  // namespace
}  // namespace kestrun_test
