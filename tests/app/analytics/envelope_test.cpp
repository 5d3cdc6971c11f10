// The record around every event: its device part, the ids the core knows, the global extra data,
// the network state, the time and the text, and the ledger it goes to and the URL it posts to.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "analytics_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::Api;
using kestrun::LibKestrun;
using kestrun::PVClientEventSchemaLogger;

class EnvelopeTest : public AnalyticsTest {
 protected:
  // Logs one event and answers its record's body.
  Json logged(const std::string& name, std::optional<Json::object> data = Json::object{}) {
    PVClientEventSchemaLogger::logEvent(name, data);
    const std::vector<Json> all = events_.events();
    return all.empty() ? Json() : all.back();
  }
};

TEST_F(EnvelopeTest, ARecordIsTheCategoryAndFourteenBodyKeys) {
  PVClientEventSchemaLogger::logEvent("user_did_undo", Json::object{{"n", 1}});
  ASSERT_TRUE(events_.waitUntilWritten());
  const std::vector<Json> records = events_.records();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].object_items().size(), 2u);
  EXPECT_EQ(records[0]["category"], Json("event-production"));

  const Json& body = records[0]["data"];
  std::set<std::string> keys;
  for (const auto& [key, value] : body.object_items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"manufacturer", "model", "os", "os_version", "app_version",
                                         "carrier", "user_id", "device_id", "install_id", "country_code",
                                         "network", "timestamp", "event_type", "extra_data"}));
  EXPECT_EQ(body["manufacturer"], Json("Apple"));
  EXPECT_EQ(body["model"], Json(kModel));
  EXPECT_EQ(body["os"], Json("macos"));
  EXPECT_EQ(body["os_version"], Json("Debian GNU/Linux 12 (bookworm)"));
  EXPECT_EQ(body["app_version"], Json(kBundleVersion));
  EXPECT_EQ(body["carrier"], Json("none"));
  EXPECT_EQ(body["install_id"], Json(kInstallId));
  EXPECT_EQ(body["country_code"], Json("CH"));
  EXPECT_EQ(body["network"], Json("wifi"));
  EXPECT_EQ(body["event_type"], Json("user_did_undo"));
  EXPECT_EQ(body["extra_data"], Json(Json::object{{"n", 1}}));
}

// Before set-up the core is not asked; an empty id is null; a device not linked to a user has a
// device id alone.
TEST_F(EnvelopeTest, TheIdsAreThoseTheCoreHasAndNullOtherwise) {
  Json body = logged("before_set_up");
  EXPECT_TRUE(body["user_id"].is_null());
  EXPECT_TRUE(body["device_id"].is_null());

  set_up();
  body = logged("set_up_not_registered");
  EXPECT_TRUE(body["user_id"].is_null());
  EXPECT_TRUE(body["device_id"].is_null());

  LibKestrun::registerAnonymousDevice();
  ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
  body = logged("registered");
  EXPECT_TRUE(body["user_id"].is_null());
  EXPECT_EQ(body["device_id"], Json(Api::deviceID()));
  EXPECT_FALSE(Api::deviceID().empty());

  LibKestrun::connect();
  std::atomic<bool> linked{false};
  LibKestrun::linkHarnvikWithUser(
      TestUser("harnvik-cleo"), [&](const std::string&) { linked = true; },
      [](kestrun::KSUserActionErrorType) {});
  ASSERT_TRUE(wait_until([&] { return linked && Api::userIsHarnvikLinked(); }));
  body = logged("linked");
  EXPECT_EQ(body["user_id"], Json("harnvik-cleo"));
  EXPECT_EQ(body["device_id"], Json(Api::deviceID()));

  // After the bridge's shut-down the ids are null again rather than a failure.
  Api::shutDown();
  body = logged("after_shut_down");
  EXPECT_TRUE(body["user_id"].is_null());
  EXPECT_TRUE(body["device_id"].is_null());
}

TEST_F(EnvelopeTest, GlobalExtraDataGoesOverTheEventsData) {
  struct Case {
    const char* what;
    std::optional<Json::object> global;
    std::optional<Json::object> data;
    Json expected;
  } cases[] = {
      {"no global, no data", std::nullopt, std::nullopt, Json::object{}},
      {"no global", std::nullopt, Json::object{{"a", 1}}, Json::object{{"a", 1}}},
      {"no data", Json::object{{"internal_beta", "0"}}, std::nullopt, Json::object{{"internal_beta", "0"}}},
      {"the global value wins", Json::object{{"internal_beta", "0"}, {"bundle_id", "b"}},
       Json::object{{"bundle_id", "event's"}, {"flag", true}, {"ratio", 0.5}},
       Json::object{{"internal_beta", "0"}, {"bundle_id", "b"}, {"flag", true}, {"ratio", 0.5}}},
  };
  for (const Case& c : cases) {
    PVClientEventSchemaLogger::setGlobalExtraData(c.global);
    EXPECT_EQ(logged(c.what, c.data)["extra_data"], c.expected) << c.what;
  }
  // Without a name there is no record.
  const uint64_t before = PVClientEventSchemaLogger::recordsLogged();
  PVClientEventSchemaLogger::logEvent(std::nullopt, Json::object{});
  EXPECT_EQ(PVClientEventSchemaLogger::recordsLogged(), before);
}

// The install id names the upload path; it is fixed by the ledger's first start.
TEST_F(EnvelopeTest, TheInstallIdNamesTheUploadPath) {
  struct Case {
    const char* what;
    bool interface;
    const char* id;
  } cases[] = {{"a default route", true, kInstallId}, {"no interface", false, "unknown"}};
  for (const Case& c : cases) {
    FakeDeviceRoot root(dir_.file(std::string("root-") + c.id));
    if (c.interface) {
      root.addInterface("wlan0", "aa:bb:cc:dd:ee:0f");
      root.setDefaultRoute("wlan0");
    }
    const size_t before = uploads().size();
    ScopedEventLog events(dir_.file(std::string("logs-") + c.id), uploadBase());
    PVClientEventSchemaLogger::logEvent("user_did_undo", Json::object{});
    PVClientEventSchemaLogger::forceUpload();
    ASSERT_TRUE(waitForUploads(before + 1)) << c.what;
    const sync_server::KeptLogFile file = uploads().back();
    EXPECT_EQ(file.path, std::string("/logfile/") + c.id) << c.what;
    ASSERT_EQ(recordsOf(file).size(), 1u) << c.what;
    std::string error;
    EXPECT_EQ(Json::parse(recordsOf(file)[0], error)["data"]["install_id"], Json(c.id)) << c.what;
  }
}

// A folder named for two hosts may hold a file closed for the other: it is neither posted to this
// one nor in the way of the files after it.
TEST_F(EnvelopeTest, AFileClosedForAnotherHostIsLeftForIt) {
  const std::string folder = dir_.file("shared logs");
  {
    ScopedEventLog elsewhere(folder);
    PVClientEventSchemaLogger::logEvent("elsewhere", Json::object{});
    PVClientEventSchemaLogger::forceUpload();
    ASSERT_TRUE(wait_until([&] { return !libledger::list_directory(folder, std::string("up_")).empty(); }));
  }
  ScopedEventLog events(folder, uploadBase());
  PVClientEventSchemaLogger::logEvent("here", Json::object{});
  PVClientEventSchemaLogger::forceUpload();
  ASSERT_TRUE(wait_until([&] { return !uploads().empty(); }));
  std::string error;
  ASSERT_EQ(recordsOf(uploads()[0]).size(), 1u);
  EXPECT_EQ(Json::parse(recordsOf(uploads()[0])[0], error)["data"]["event_type"], Json("here"));
  EXPECT_TRUE(wait_until([&] { return libledger::list_directory(folder, std::string("up_")).size() == 1; }));
  EXPECT_EQ(uploads().size(), 1u);
}

// A ledger leaves its current file unfinished, and the next ledger on the folder closes it for
// its own host: so each host keeps its log files in a standard folder of its own, and what a run
// against other servers leaves behind never goes to the host after it.
TEST_F(EnvelopeTest, EachHostHasAStandardFolderOfItsOwn) {
  ScopedEnv data("XDG_DATA_HOME", dir_.file("data"));
  const auto configureFor = [](std::string base) {
    kestrun::EventLogConfiguration configuration;
    configuration.logFileBaseUrl = std::move(base);
    configuration.ledgerSettings.backoff_base_ms = 3600 * 1000;
    configuration.ledgerSettings.log = [](const std::string&) {};
    PVClientEventSchemaLogger::configure(std::move(configuration));
  };
  configureFor("https://127.0.0.1:1");
  PVClientEventSchemaLogger::logEvent("elsewhere", Json::object{});
  PVClientEventSchemaLogger::shutDown();  // the record stays in the unfinished current file
  configureFor(uploadBase());
  PVClientEventSchemaLogger::logEvent("here", Json::object{});
  PVClientEventSchemaLogger::forceUpload();
  ASSERT_TRUE(wait_until([&] { return !uploads().empty(); }));
  PVClientEventSchemaLogger::shutDown();
  std::string error;
  ASSERT_EQ(recordsOf(uploads()[0]).size(), 1u);
  EXPECT_EQ(Json::parse(recordsOf(uploads()[0])[0], error)["data"]["event_type"], Json("here"));
}

TEST(UploadHostTest, AUrlIsOfAHostOnlyUnderItsBaseAndASlash) {
  struct Case {
    const char* url;
    const char* base;
    bool expected;
  } cases[] = {
      {"https://h:1/logfile/x", "https://h:1", true},
      {"https://h:10/logfile/x", "https://h:1", false},
      {"https://h:1/logfile/x", "https://h:10", false},
      {"http://h/logfile/x", "https://h", false},
      {"https://h/logfile/x", "http://h", false},
      {"https://h.example/logfile/x", "https://h", false},
      {"https://h:443/logfile/x", "https://h", false},
      {"https://h", "https://h", false},
      {"/logfile/x", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kestrun::EventLogConfiguration::isUploadUrlOfHost(c.url, c.base), c.expected)
        << c.url << " for " << c.base;
  }
}

TEST(UploadHostTest, TheStandardFolderNamesAnyHostButProduction) {
  ScopedEnv data("XDG_DATA_HOME", "/data");
  EXPECT_EQ(PVClientEventSchemaLogger::standardLogFolder(), "/data/kestrun/Ledger Logfiles");
  EXPECT_EQ(PVClientEventSchemaLogger::standardLogFolder(kestrun::kDefaultLogFileBaseUrl),
            "/data/kestrun/Ledger Logfiles");
  EXPECT_EQ(PVClientEventSchemaLogger::standardLogFolder("https://localhost:8443"),
            "/data/kestrun/Ledger Logfiles (https%3A%2F%2Flocalhost%3A8443)");
}

// Before configure() there is no upload host: an event neither makes a ledger in the standard
// folder nor goes to a default host. In a process of its own, since the logger's first state is
// the process's.
TEST(UnconfiguredLoggerDeathTest, EventsBeforeConfigureAreDropped) {
  // The style is the whole program's: it is put back for the tests that run after this one.
  struct StyleSaver {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    ~StyleSaver() { GTEST_FLAG_SET(death_test_style, style); }
  } saver;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string base = ::testing::TempDir();
  EXPECT_EXIT(
      {
        std::string data = base + "/unconfigured-XXXXXX";
        if (!mkdtemp(data.data())) std::_Exit(3);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        PVClientEventSchemaLogger::logEvent("early", Json::object{});
        const bool dropped = PVClientEventSchemaLogger::ledger() == nullptr &&
                             PVClientEventSchemaLogger::recordsLogged() == 0 &&
                             !std::filesystem::exists(PVClientEventSchemaLogger::standardLogFolder());
        std::filesystem::remove_all(data);
        std::_Exit(dropped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EnvelopeTest, TheTimestampIsMillisecondsWithTheirFraction) {
  const double before =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  const Json stamp = logged("user_did_undo")["timestamp"];
  const double after =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(stamp.is_number());
  EXPECT_FALSE(stamp.is_integer());
  EXPECT_GE(stamp.number_value(), std::floor(before));
  EXPECT_LE(stamp.number_value(), after + 1);
}

TEST_F(EnvelopeTest, ALineBreakInTheDataStaysInsideItsLine) {
  PVClientEventSchemaLogger::logEvent("first", Json::object{{"text", "one\ntwo\r\nthree\u2028"}});
  PVClientEventSchemaLogger::logEvent("second", Json::object{});
  ASSERT_TRUE(events_.waitUntilWritten());
  const std::vector<std::string> lines = events_.lines();
  ASSERT_EQ(lines.size(), 2u);
  std::string error;
  EXPECT_EQ(Json::parse(lines[0], error)["data"]["extra_data"]["text"], Json("one\ntwo\r\nthree\u2028"));
  EXPECT_EQ(Json::parse(lines[1], error)["data"]["event_type"], Json("second"));
}

// A stop drops the device part; the next event reads it afresh into the same ledger.
TEST_F(EnvelopeTest, AfterAStopTheDeviceFactsAreReadAgainForTheSameLedger) {
  EXPECT_EQ(logged("first")["model"], Json(kModel));
  Ledger* ledger = PVClientEventSchemaLogger::ledger();
  ASSERT_NE(ledger, nullptr);

  PVClientEventSchemaLogger::stop();
  EXPECT_FALSE(PVClientEventSchemaLogger::isStarted());
  root_.setModel("Test Machine 2");
  EXPECT_EQ(logged("second")["model"], Json("Test Machine 2"));
  EXPECT_EQ(PVClientEventSchemaLogger::ledger(), ledger);
}

// Firmware and system files may hold text that is not UTF-8: the device part keeps what decodes
// and marks the rest, rather than making every record unwritable.
TEST_F(EnvelopeTest, DeviceFactsThatAreNotUtf8StillGiveRecords) {
  root_.setModel(std::string("Caf\xe9 Book \xff"));
  root_.setOsRelease(std::string("PRETTY_NAME=\"Linux \xc0\xaf 1\"\n"));
  const Json body = logged("first");
  EXPECT_EQ(body["model"], Json("Caf\uFFFD Book \uFFFD"));
  EXPECT_EQ(body["os_version"], Json("Linux \uFFFD\uFFFD 1"));
  EXPECT_TRUE(log_.messages(kui::LogLevel::kError).empty());
}

// Offline the records say so and the ledger does not try the server until the network is back.
TEST_F(EnvelopeTest, WithTheNetworkGoneNothingIsSentUntilItIsBack) {
  set_up();
  EXPECT_EQ(logged("online")["network"], Json("wifi"));
  services_->setNetworkReachable(false);
  EXPECT_EQ(logged("offline")["network"], Json("unreachable"));
  PVClientEventSchemaLogger::forceUpload();
  // The file is closed for upload, and stays.
  ASSERT_TRUE(
      wait_until([&] { return !libledger::list_directory(events_.folder(), std::string("up_")).empty(); }));
  EXPECT_TRUE(uploads().empty());

  services_->setNetworkReachable(true);
  ASSERT_TRUE(waitForUploads(1));
  std::string error;
  const std::vector<std::string> sent = recordsOf(uploads()[0]);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Json::parse(sent[1], error)["data"]["network"], Json("unreachable"));
  EXPECT_EQ(logged("back")["network"], Json("wifi"));
}

// A record that cannot be JSON is reported and dropped; the ones around it are written.
TEST_F(EnvelopeTest, ARecordThatCannotBeJsonIsDropped) {
  struct Case {
    const char* what;
    Json data;
  } cases[] = {
      {"a text that is not UTF-8", Json::object{{"text", std::string("caf\xe9")}}},
      {"an overlong form", Json::object{{"text", std::string("\xc0\xaf")}}},
      {"a surrogate", Json::object{{"text", std::string("\xed\xa0\x80")}}},
      {"a cut sequence", Json::object{{"text", std::string("\xe2\x82")}}},
      {"a key that is not UTF-8", Json::object{{std::string("\xff"), 1}}},
      {"infinity", Json::object{{"n", HUGE_VAL}}},
      {"not a number", Json::object{{"list", Json::array{1, std::nan("")}}}},
  };
  for (const Case& c : cases) PVClientEventSchemaLogger::logEvent(c.what, c.data.object_items());
  PVClientEventSchemaLogger::logEvent("valid", Json::object{{"text", "caf\u00e9 \U0001F600"}});
  EXPECT_EQ(events_.eventTypes(), std::vector<std::string>{"valid"});
  const std::vector<std::string> errors = log_.messages(kui::LogLevel::kError);
  ASSERT_EQ(errors.size(), std::size(cases));
  for (const std::string& line : errors)
    EXPECT_EQ(line.rfind("Error serializing json, log skipped. Error: ", 0), 0u);
}

// At quit the queue is written; events after it are dropped, not handed to a stopped ledger.
TEST_F(EnvelopeTest, AShutDownWritesTheQueueAndDropsLaterEvents) {
  for (int i = 0; i < 50; ++i) PVClientEventSchemaLogger::logEvent("queued", Json::object{{"i", i}});
  PVClientEventSchemaLogger::shutDown();
  EXPECT_EQ(events_.lines().size(), 50u);
  PVClientEventSchemaLogger::logEvent("late", Json::object{});
  EXPECT_EQ(PVClientEventSchemaLogger::ledger(), nullptr);
  EXPECT_EQ(PVClientEventSchemaLogger::recordsLogged(), 50u);
  EXPECT_EQ(events_.lines().size(), 50u);
}

TEST(CountryCodeTest, TheRegionOfTheLocale) {
  struct Case {
    const char* locale;
    std::optional<std::string> expected;
  } cases[] = {
      {"de_CH.UTF-8", "CH"},   {"en_US", "US"},      {"pt_br.utf8@euro", "BR"}, {"es_419.UTF-8", "419"},
      {"zh_Hant_TW", "TW"},    {"sr-Latn-RS", "RS"}, {"C", std::nullopt},       {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt}, {"", std::nullopt},   {"de", std::nullopt},      {"en_USA", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PVClientEventSchemaLogger::countryCodeOfLocale(c.locale), c.expected) << c.locale;
  }
}

TEST_F(EnvelopeTest, WithoutALocaleRegionTheCountryCodeIsNull) {
  locale_.set("C");
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  ScopedEnv lang("LANG", std::nullopt);
  EXPECT_TRUE(logged("first")["country_code"].is_null());
}

}  // namespace
}  // namespace kestrun_test
