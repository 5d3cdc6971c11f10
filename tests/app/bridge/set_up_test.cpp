// Set-up and the core's lifetime: the caches directory, the configuration the core receives, the
// installation and replacement of cores, shut-down, reset and the reachability that feeds the core.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/notification_names.h"
#include "core/services/ks_http.h"

namespace kestrun_test {
namespace {

namespace fs = std::filesystem;
using kestrun::Api;
using kestrun::LibKestrun;

std::vector<std::string> errors(const kui::testing::LogCapture& log) {
  return log.messages(kui::LogLevel::kError);
}

TEST_F(BridgeServerTest, SetUpBuildsTheCoreInTheCachesDirectoryAndReachesTheServer) {
  ASSERT_FALSE(fs::exists(caches()));
  set_up();
  EXPECT_TRUE(Api::isSetup());
  EXPECT_TRUE(BridgeProbe::isInstalled());
  EXPECT_TRUE(errors(log_).empty()) << errors(log_).front();
  // The storage and the data directory: the key-value store and the database live there, and the
  // desktop file utility marked it as a cache.
  EXPECT_TRUE(fs::is_directory(caches() + "/defaultsdb"));
  EXPECT_TRUE(fs::exists(caches() + "/kestrun.db"));
  EXPECT_TRUE(fs::exists(caches() + "/CACHEDIR.TAG"));

  // Registration is a request to the server over the connection the core opens.
  LibKestrun::registerAnonymousDevice();
  EXPECT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
  EXPECT_EQ(server_->devices_of(Api::userID()), std::vector<std::string>{Api::deviceID()});
  LibKestrun::connect();
  EXPECT_TRUE(Api::isConnected());
}

TEST_F(BridgeTest, TheConfigurationNamesTheDatabaseTheDeviceTheBundleAndTheReachability) {
  kestrun::CoreEnvironment environment;
  environment.server.host = "sync.example.test";
  environment.sanityDumpUrl = "https://trace.example.test/dump";
  environment.zeroInboxBaseUrl = "https://pictures.example.test/";
  struct Case {
    bool reachable;
    libkestrun::InternetConnectionType expected;
  };
  for (const Case& c : {Case{true, libkestrun::INTERNET_CONNECTION_WIFI},
                        Case{false, libkestrun::INTERNET_CONNECTION_NONE}}) {
    SCOPED_TRACE(c.reachable ? "reachable" : "unreachable");
    services_->setNetworkReachable(c.reachable);
    const libkestrun::Config config = LibKestrun::configuration(environment, "/caches/here");
    EXPECT_EQ(config.server_env.host, "sync.example.test");
    EXPECT_EQ(config.database_name, "kestrun.db");
    EXPECT_FALSE(config.in_memory_database);
    EXPECT_TRUE(config.encrypt_database);
    EXPECT_EQ(config.device_type, libkestrun::DEVICE_TYPE_MACOS);
    EXPECT_EQ(config.bundle_id, kBundleIdentifier);
    EXPECT_EQ(config.app_version, kBundleVersion);
    EXPECT_EQ(config.data_directory, "/caches/here");
    EXPECT_EQ(config.resource_directory, "/caches/here");
    EXPECT_EQ(config.connection_type, c.expected);
    EXPECT_EQ(config.sanity_dump_url, "https://trace.example.test/dump");
    EXPECT_EQ(config.zero_inbox_base_url, "https://pictures.example.test/");
  }
}

TEST_F(BridgeTest, TheDefaultEnvironmentIsDesktopProduction) {
  const kestrun::CoreEnvironment environment = kestrun::CoreEnvironment::desktopProduction();
  EXPECT_EQ(environment.server.host, kestrun::serverEnv(kestrun::ServerEnvName::DesktopProduction).host);
  EXPECT_EQ(environment.sanityDumpUrl, libkestrun::kDefaultSanityDumpUrl);
  EXPECT_EQ(environment.zeroInboxBaseUrl, libkestrun::kDefaultZeroInboxBaseUrl);
}

TEST_F(BridgeServerTest, AnExistingCachesDirectoryIsUsedAsItIsAndLogsNothing) {
  fs::create_directories(caches());
  { std::ofstream(caches() + "/kept") << "mine"; }
  set_up();
  EXPECT_TRUE(errors(log_).empty());
  EXPECT_TRUE(fs::exists(caches() + "/kept"));
}

// A caches folder that cannot be made is logged and set-up goes on; the core that cannot open its
// store there is reported to the caller, and nothing is installed.
TEST_F(BridgeServerTest, AFolderThatCannotBeMadeIsLoggedAndAFailedCoreIsReturned) {
  { std::ofstream(dir_.file("blocker")) << "a file where a folder should be"; }
  caches_env_.set(dir_.file("blocker/caches"));
  const bool was_set_up = Api::isSetup();

  const std::optional<kui::Error> error = LibKestrun::setup(environment());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, LibKestrun::kErrorDomain);
  EXPECT_EQ(error->code, LibKestrun::kCoreNotBuilt);
  EXPECT_FALSE(error->description().empty());
  const std::string path = dir_.file("blocker/caches") + "/" + kBundleIdentifier;
  EXPECT_EQ(errors(log_), std::vector<std::string>{"Error: Create folder failed " + path});
  EXPECT_FALSE(BridgeProbe::isInstalled());
  EXPECT_EQ(Api::isSetup(), was_set_up);
  EXPECT_EQ(Api::userID(), "");
}

TEST_F(BridgeTest, SetUpWithoutACachesFolderIsRefused) {
  const ScopedEnv no_xdg("XDG_CACHE_HOME", std::nullopt);
  const ScopedEnv no_home("HOME", std::nullopt);
  const std::optional<kui::Error> error = LibKestrun::setup();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, LibKestrun::kNoCachesDirectory);
  EXPECT_FALSE(BridgeProbe::isInstalled());
}

TEST_F(BridgeTest, TheCachesDirectoryFollowsXdgCacheHomeThenHome) {
  ScopedEnv home("HOME", "/home/anna");
  EXPECT_EQ(Api::applicationCachesDirectory(), dir_.file("caches") + "/" + kBundleIdentifier);
  caches_env_.set("relative/caches");
  EXPECT_EQ(Api::applicationCachesDirectory(), std::string("/home/anna/.cache/") + kBundleIdentifier);
  caches_env_.set(std::nullopt);
  EXPECT_EQ(Api::applicationCachesDirectory(), std::string("/home/anna/.cache/") + kBundleIdentifier);
  home.set(std::nullopt);
  EXPECT_EQ(Api::applicationCachesDirectory(), std::nullopt);
  caches_env_.set(dir_.file("caches"));
  kui::Bundle::setMain(nullptr);
  EXPECT_EQ(Api::applicationCachesDirectory(), std::nullopt);
}

// A core that makes no HTTP exchange, built over `directory`; `stop` runs in its teardown.
std::unique_ptr<libkestrun::Api> core_in(const kestrun::CoreEnvironment& environment,
                                         const std::string& directory, std::function<void()> stop) {
  fs::create_directories(directory);
  auto no_exchange = [](auto&&...) { return KSHttp::Response{}; };
  return std::make_unique<libkestrun::Api>(LibKestrun::configuration(environment, directory),
                                           libkestrun::Overrides{}, no_exchange, no_exchange,
                                           std::move(stop));
}

// A second core replaces the first: the first goes only once the second is in, the listeners
// registered with it go too, and the bridge stays set up.
TEST_F(BridgeServerTest, ReplacingTheCoreDestroysTheOldOneAfterTheNewOneIsIn) {
  libkestrun::Api* installed_at_teardown = nullptr;
  std::unique_ptr<libkestrun::Api> first =
      core_in(environment(), dir_.file("first"), [&] { installed_at_teardown = &BridgeProbe::core(); });
  Api::setApi(first);
  Api::setup();
  int old_heard = 0;
  const int old_listener = 0;
  Api::listenToBadDataNotificationWithNotificationBlock(
      [&](const std::string&, const std::string&) { ++old_heard; }, &old_listener);

  std::unique_ptr<libkestrun::Api> second = core_in(environment(), dir_.file("second"), nullptr);
  libkestrun::Api* const installed = second.get();
  Api::setApi(second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(installed_at_teardown, installed);
  EXPECT_EQ(&BridgeProbe::core(), installed);
  EXPECT_TRUE(Api::isSetup());

  // A listener of the new core hears the notification; those of the old one, the bridge's own
  // included, would have heard it in the same delivery.
  std::vector<std::string> heard;
  const int new_listener = 0;
  Api::listenToBadDataNotificationWithNotificationBlock(
      [&](const std::string&, const std::string& id) { heard.push_back(id); }, &new_listener);
  libkestrun::notification_center_post_notification(libkestrun::kObjectBadData, jsonette::Json("doc-1"));
  EXPECT_TRUE(drain_until([&] { return !heard.empty(); }));
  EXPECT_EQ(old_heard, 0);
  EXPECT_TRUE(sink_->events().empty());

  // Registered again, the bridge's listener reports.
  Api::setup();
  libkestrun::notification_center_post_notification(libkestrun::kObjectBadData, jsonette::Json("doc-2"));
  EXPECT_TRUE(drain_until([&] { return !sink_->events().empty(); }));
  EXPECT_EQ(sink_->events(), std::vector<std::string>{"bad data doc-2"});
  Api::stopListeningForIdentifier(&new_listener);
}

TEST_F(BridgeServerTest, ShutDownDestroysTheCoreOnceAndKeepsTheBridgeSetUp) {
  set_up();
  LibKestrun::registerAnonymousDevice();
  ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
  ASSERT_FALSE(Api::userID().empty());

  Api::shutDown();
  EXPECT_FALSE(BridgeProbe::isInstalled());
  EXPECT_TRUE(Api::isSetup());
  // What the event logger reads from its thread answers empty without a core.
  EXPECT_EQ(Api::userID(), "");
  EXPECT_EQ(Api::deviceID(), "");
  Api::shutDown();
  EXPECT_FALSE(BridgeProbe::isInstalled());
  // A reachability change with no core changes nothing.
  services_->setNetworkReachable(false);
}

// Views torn down while the application quits stop listening after the core is gone, and one made
// then may still register: neither reaches the destroyed core, and nothing is delivered.
TEST_F(BridgeServerTest, ListenerCallsAfterShutDownDoNothing) {
  set_up();
  int heard = 0;
  const int view = 0;
  Api::listenToNukeNotificationWithNotificationBlock([&](const std::string&, const std::string&) { ++heard; },
                                                     &view);
  Api::shutDown();
  Api::stopListeningToDatabaseSaveNotificationWithIdentifier(&view);
  Api::stopListeningForIdentifier(&view);
  Api::listenToNukeNotificationWithNotificationBlock([&](const std::string&, const std::string&) { ++heard; },
                                                     &view);
  Api::stopListeningForIdentifier(&view);
  libkestrun::notification_center_post_notification(libkestrun::kAppVersionWasNuked, jsonette::Json());
  loop_->drain();
  EXPECT_EQ(heard, 0);
}

// Before any set-up there is no core either: the same calls do nothing.
TEST_F(BridgeTest, ListenerCallsBeforeSetUpDoNothing) {
  const int view = 0;
  Api::listenToNukeNotificationWithNotificationBlock([](const std::string&, const std::string&) {}, &view);
  Api::stopListeningToDatabaseSaveNotificationWithIdentifier(&view);
  Api::stopListeningForIdentifier(&view);
}

TEST_F(BridgeServerTest, TheBadDataListenerReportsTheDocumentIdToTheEventSink) {
  set_up();
  libkestrun::notification_center_post_notification(libkestrun::kObjectBadData, jsonette::Json());
  libkestrun::notification_center_post_notification(libkestrun::kObjectBadData, jsonette::Json("doc-7"));
  EXPECT_TRUE(drain_until([&] { return !sink_->events().empty(); }));
  EXPECT_EQ(sink_->events(), std::vector<std::string>{"bad data doc-7"});
}

TEST_F(BridgeTest, ResetDeletesTheCachesDirectory) {
  fs::create_directories(caches() + "/attachments");
  { std::ofstream(caches() + "/kestrun.db") << "data"; }
  LibKestrun::reset();
  EXPECT_FALSE(fs::exists(caches()));
  EXPECT_TRUE(fs::exists(dir_.file("caches")));
  // Again, with nothing there: no message.
  LibKestrun::reset();
  EXPECT_TRUE(log_.records().empty());
}

// An identifier that does not name one folder below the caches folder would have reset delete the
// caches folder itself, or a folder above it: reset stops before it deletes anything.
TEST_F(BridgeTest, ResetRefusesAnIdentifierThatIsNotOneFolderName) {
  fs::create_directories(dir_.file("caches/other-app"));
  for (const char* identifier : {"", ".", "..", "../caches", "a/../.."}) {
    SCOPED_TRACE(identifier);
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{identifier, "1", "1", ""}));
    try {
      LibKestrun::reset();
      ADD_FAILURE() << "reset went ahead";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), "[cachePath rangeOfString:bundleName].location != NSNotFound");
    }
    EXPECT_TRUE(fs::exists(dir_.file("caches/other-app")));
  }
}

TEST_F(BridgeServerTest, ReachabilityFeedsTheCoreFromTheCurrentMonitorOnly) {
  EXPECT_EQ(LibKestrun::internetConnectionTypeFromReachability(nullptr), 0);
  EXPECT_EQ(LibKestrun::internetConnectionTypeFromReachability(services_.get()), 2);
  set_up();
  EXPECT_EQ(Api::getCurrentConnectionType(), 2);

  services_->setNetworkReachable(false);
  EXPECT_EQ(LibKestrun::internetConnectionTypeFromReachability(services_.get()), 0);
  EXPECT_TRUE(wait_until([] { return Api::getCurrentConnectionType() == 0; }));

  // After a restart of the monitor, the old one's reports change nothing.
  auto replacement = std::make_shared<kui::RecordingAppServices>();
  replacement->setNetworkReachable(false);
  kui::AppServices::setShared(replacement);
  LibKestrun::resetReachability();
  EXPECT_EQ(BridgeProbe::currentMonitor(), replacement.get());
  services_->setNetworkReachable(true);
  LibKestrun::reachabilityChanged(services_.get());
  replacement->setNetworkReachable(true);
  EXPECT_TRUE(wait_until([] { return Api::getCurrentConnectionType() == 2; }));
}

// A body download goes through the hooks set-up handed the core and reaches the server's HTTPS
// side. One the server holds ends with status 0 when the core shuts down, and shut-down returns:
// neither waits for the server (the waits below only bound a broken run).
TEST_F(BridgeServerTest, DownloadsGoThroughTheSetUpHooksAndAStalledOneEndsAtShutDown) {
  set_up();
  const std::string url = environment().server.body_url + "/acct-1/e-1";
  struct Ended {
    std::promise<int32_t> status;
    void set(const KSHttp::Response& response) { status.set_value(response.status); }
  };
  auto make_downloader = [&](Ended& ended) {
    auto end = [&ended](KSHttp::Response response) { ended.set(response); };
    return std::make_shared<KSHttp::Downloader>(url, 600000, 0, end, end, end);
  };

  Ended answered;
  std::shared_ptr<KSHttp::Downloader> first = make_downloader(answered);
  first->post(jsonette::Json::object{{"email_id", "e-1"}});
  std::future<int32_t> status = answered.status.get_future();
  ASSERT_EQ(status.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(status.get(), 0) << "an HTTP answer of the server";

  server_->resources().hold();
  Ended stalled;
  std::shared_ptr<KSHttp::Downloader> second = make_downloader(stalled);
  second->post(jsonette::Json::object{{"email_id", "e-1"}});
  ASSERT_TRUE(server_->resources().wait_for_held(1));
  Api::shutDown();
  status = stalled.status.get_future();
  ASSERT_EQ(status.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(status.get(), 0);
  server_->resources().release();
}

// A core set up in place of another gets hooks of its own: the stop the replaced core calls on its
// way down ends its own exchanges, never those of its successor.
TEST_F(BridgeServerTest, AReplacedCoreStopsOnlyItsOwnHooks) {
  set_up();
  caches_env_.set(dir_.file("next-caches"));
  set_up();
  std::promise<int32_t> ended;
  auto end = [&ended](KSHttp::Response response) { ended.set_value(response.status); };
  auto downloader = std::make_shared<KSHttp::Downloader>(environment().server.body_url + "/acct-1/e-1",
                                                         600000, 0, end, end, end);
  downloader->post(jsonette::Json::object{{"email_id", "e-1"}});
  std::future<int32_t> status = ended.get_future();
  ASSERT_EQ(status.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(status.get(), 0) << "an HTTP answer of the server";
}

}  // namespace
}  // namespace kestrun_test
