/*
 * Turns what a running sync server reports about itself into the application's environment, then
 * starts the application with it. The ports that ServerControl::reach() stored give the localhost
 * URLs, and two further questions on the control socket bring the sign-in settings and the web
 * views' certificate. So reach() must have succeeded first, or the URLs carry port 0. A profile,
 * when one is used, must be named before the environment is built, because the log folder is taken
 * from XDG_CACHE_HOME at that moment.
 */
#include "run_environment.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_app_services.h"
#include "ui/kit/web_certificate_allowances.h"

namespace kestrun_run {

kestrun::ApplicationEnvironment runEnvironment(const ServerControl& server,
                                               const std::string& resourceDirectory) {
  kestrun::ApplicationEnvironment environment;
  environment.bundle = kestrun::kestrunBundleInfo(resourceDirectory);

  const std::string base = "https://localhost:" + std::to_string(server.resourcePort());
  libkestrun::ServerEnv& core = environment.shell.core.server;
  // A field not set below holds ServerEnv's own default, whatever the new environment held here
  // before.
  core = libkestrun::ServerEnv{};
  core.host = "localhost";
  core.port = std::to_string(server.port());
  core.attachment_download_url = base + "/service/mail/attachment_download";
  core.body_url = base + "/service/mail/body";
  core.text_body_url = base + "/service/mail/text_body";
  core.object_download_url = base + "/s3_download";
  core.shared_link_url = base + "/s";
  core.upload_url = base + "/upload";
  // The string's length stops before the array's closing null; copying the array's full range
  // would add that byte and make a different key.
  const std::string key = kDevelopmentKey;
  core.signing_key.assign(key.begin(), key.end());
  environment.shell.core.sanityDumpUrl = base + "/sanity/dump";
  environment.shell.core.zeroInboxBaseUrl = base + "/kestrun-zero-inbox/";
  environment.shell.core.logFileBaseUrl = base;
  // Comes after the addresses above because the configuration is derived from the core settings as
  // they stand at this call.
  environment.shell.eventLog = kestrun::EventLogConfiguration::forEnvironment(environment.shell.core);
  // The log files stay with the run's caches, in its state directory: the host's standard folder
  // would leave one more folder in the user's data for each port the server is given.
  if (const char* caches = std::getenv("XDG_CACHE_HOME"); caches != nullptr && caches[0] == '/')
    environment.shell.eventLog->logFolder = std::string(caches) + "/" + kLedgerFolder;

  const jsonette::Json settings = server.ask(jsonette::Json::object{{"op", "client_settings"}});
  // The display name stays the production one.
  harnvik::HVEnvironment maker = harnvik::HVEnvironment::production();
  maker.apiHost = settings["api_host"].string_value();
  maker.webHost = settings["web_host"].string_value();
  maker.apiVersion = settings["api_version"].string_value();
  maker.appKey = settings["consumer_key"].string_value();
  maker.appSecret = settings["consumer_secret"].string_value();
  environment.shell.harnvik = std::make_shared<const harnvik::HVEnvironment>(std::move(maker));

  // The server's mail provider, whose pages the OAuth step shows.
  kestrun::OAuthSettings provider;
  provider.endpoint = settings["provider_endpoint"].string_value();
  provider.clientID = settings["client_id"].string_value();
  provider.redirectURL = settings["redirect_url"].string_value();
  std::istringstream scopes(settings["scopes"].string_value());
  // Two spaces in a row make an empty piece, which is dropped: "a  b" splits into "a", "" and "b",
  // and two scopes are kept.
  for (std::string scope; std::getline(scopes, scope, ' ');) {
    if (!scope.empty()) provider.scopes.push_back(scope);
  }
  environment.shell.oauth = std::make_shared<const kestrun::OAuthSettings>(std::move(provider));

  // The web views trust the server's own certificate on its hosts: they do not use the trust the
  // server process gives the core's transfers.
  const jsonette::Json certificate = server.ask(jsonette::Json::object{{"op", "certificate"}});
  for (const jsonette::Json& host : certificate["hosts"].array_items())
    kui::allowWebCertificateForHost(certificate["pem"].string_value(), host.string_value());
  return environment;
}

void useProfile(const std::string& state) {
  for (const auto& [variable, folder] : kProfileFolders) {
    // For the state /tmp/run the first turn names /tmp/run/config. The path should be absolute,
    // since runEnvironment() uses XDG_CACHE_HOME for the logs only when it begins with a slash.
    const std::string path = state + "/" + folder;
    std::filesystem::create_directories(path);
    // The 1 replaces a value inherited from the user's session, which would otherwise stay in
    // force.
    setenv(variable, path.c_str(), 1);
  }
}

LaunchedApplication launchApplication(const ServerControl& server, const std::string& resourceDirectory,
                                      const std::vector<std::string>& arguments) {
  LaunchedApplication launched;
  launched.application = std::make_unique<kestrun::Application>(
      runEnvironment(server, resourceDirectory), kestrun::EventLoop{kui::gtk::run, kui::gtk::quit});
  launched.application->setTerminatesAfterLastWindowClosed(true);
  launched.application->launch(arguments);
  // Members are destroyed in reverse order of declaration, so LaunchedApplication must keep
  // `cards` after `application` for the cards to go first.
  launched.cards = std::make_unique<NotificationCards>(kui::gtk::appServices());
  return launched;
}

}  // namespace kestrun_run
