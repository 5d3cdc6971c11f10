// Set-up: the core built from the bundle, the caches directory and a server environment, with the
// desktop's HTTP hooks and file utility, then installed.
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/bridge/caches_directory.h"
#include "app/bridge/http_bridge.h"
#include "app/bridge/lib_kestrun.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace fs = std::filesystem;

namespace {

kui::Error setUpError(LibKestrun::ErrorCode code, std::string description) {
  kui::Error error{LibKestrun::kErrorDomain, code, {}};
  error.info[kui::Error::kDescriptionKey] = std::move(description);
  return error;
}

// Creates the directory with its parents when nothing is at the path; anything there, directory or
// not, is left as it is. A failure is logged and set-up goes on: the core reports what it cannot
// open.
void createCachesDirectory(const std::string& path) {
  std::error_code error;
  if (fs::exists(path, error)) return;
  if (!fs::create_directories(path, error) || error) kui::Log::error("Error: Create folder failed " + path);
}

}  // namespace

std::optional<kui::Error> LibKestrun::setup(const CoreEnvironment& environment) {
  initialize();
  const std::optional<std::string> caches = applicationCachesDirectory();
  if (!caches || !isPlainFolderName(kui::Bundle::main()->identifier()))
    return setUpError(kNoCachesDirectory, "There is no caches folder for this application's identifier.");
  createCachesDirectory(*caches);

  kestrun_host::HttpBridge::Hooks hooks =
      kestrun_host::HttpBridge::hooks(std::make_shared<kestrun_host::HttpBridge>(*caches));
  libkestrun::Config config = configuration(environment, *caches);
  libkestrun::Overrides overrides;
  overrides.file_utility = libkestrun::desktop_file_utility();
  initializeLocalization();

  std::unique_ptr<libkestrun::Api> api;
  try {
    api =
        std::make_unique<libkestrun::Api>(std::move(config), std::move(overrides), std::move(hooks.download),
                                          std::move(hooks.upload), std::move(hooks.stop));
  } catch (const std::exception& failure) {
    return setUpError(kCoreNotBuilt, failure.what());
  }
  setApi(api);
  Api::setup();
  return std::nullopt;
}

libkestrun::Config LibKestrun::configuration(const CoreEnvironment& environment,
                                             const std::string& cachesDirectory) {
  initialize();
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  libkestrun::Config config;
  config.server_env = environment.server;
  config.database_name = "kestrun.db";
  config.in_memory_database = false;
  config.encrypt_database = true;
  config.device_type = libkestrun::DEVICE_TYPE_MACOS;
  config.bundle_id = bundle ? bundle->identifier() : "";
  config.app_version = bundle ? bundle->version() : "";
  config.data_directory = cachesDirectory;
  config.resource_directory = cachesDirectory;
  config.connection_type = static_cast<libkestrun::InternetConnectionType>(
      internetConnectionTypeFromReachability(currentMonitor()));
  config.sanity_dump_url = environment.sanityDumpUrl;
  config.zero_inbox_base_url = environment.zeroInboxBaseUrl;
  return config;
}

void LibKestrun::initializeLocalization() { Localization::instance().set_current_locale(""); }

}  // namespace kestrun
