/*
 * Routes HTTPS requests to the maker-account service or the mail provider and gives tests control
 * over both. A request is recorded if it belongs to the account service, then may be answered by a
 * prepared failure, and otherwise runs in a store transaction that commits before the reply is
 * returned. One mutex from the owner covers the store and the state here. The endpoint has to be
 * set before the client settings name a usable port.
 */
#include "tools/sync_server/web_services.h"

#include <chrono>
#include <exception>

#include "tools/sync_server/json.h"
#include "tools/sync_server/maker_accounts.h"

namespace sync_server {

namespace {

constexpr char kApiPrefix[] = "/1/";
constexpr size_t kKeptRequests = 1000;  // the newest requests' headers, for tests

// A missing header reads as empty text. The callers here pass names in lower case.
std::string header(const HttpRequest& request, const char* name) {
  auto found = request.headers.find(name);
  return found == request.headers.end() ? "" : found->second;
}

int64_t system_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WebServices::WebServices(SyncStore& store, std::mutex& store_mutex, WebOptions options)
    : store_(store), mutex_(store_mutex), options_(std::move(options)) {
  // Filled in before the two services are built from options_, so they find a clock even when none
  // was configured.
  if (!options_.clock) options_.clock = system_clock_ms;
  accounts_ = std::make_unique<AccountService>(store_, options_);
  provider_ = std::make_unique<MailProvider>(store_, options_);
  std::lock_guard<std::mutex> lock(mutex_);
  // Seeding commits as a whole or not at all. Declared after the lock, the transaction also ends
  // before the mutex is released.
  SyncStore::Transaction transaction(store_);
  seed_maker_accounts(store_);
  transaction.commit();
}

WebServices::~WebServices() = default;

void WebServices::set_endpoint(uint16_t port, std::string certificate_pem) {
  std::lock_guard<std::mutex> lock(mutex_);
  port_ = port;
  certificate_pem_ = std::move(certificate_pem);
  // A configured redirect URL is kept; only an empty one is derived from the port.
  if (options_.redirect_url.empty())
    options_.redirect_url = "https://127.0.0.1:" + std::to_string(port) + "/oauth2callback";
}

bool WebServices::serves(const std::string& path) {
  // With start position 0, rfind can match only at the beginning, so this is a prefix test:
  // "/1/login" passes and "/1" doesn't.
  return path.rfind(kApiPrefix, 0) == 0 || MailProvider::serves(path);
}

std::optional<std::string> WebServices::respond(const HttpRequest& request) {
  if (!serves(request.path)) return std::nullopt;
  const bool api = request.path.rfind(kApiPrefix, 0) == 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded before the failure check, so requests answered by a prepared failure are listed too.
  if (api) {
    // Dropping the oldest entry before adding keeps the list at 1000 or fewer.
    if (app_requests_.size() >= kKeptRequests) app_requests_.erase(app_requests_.begin());
    app_requests_.push_back({request.path, header(request, "x-harnvik-app-name"),
                             header(request, "x-harnvik-app-version"), header(request, "user-agent")});
  }
  // A used-up entry stays in the map with count 0 and no longer matches, which also keeps the
  // reference to its body valid below.
  if (auto failing = failing_.find(request.path); failing != failing_.end() && failing->second.count > 0) {
    --failing->second.count;
    const std::string& body = failing->second.body;
    return http_response(failing->second.status,
                         json_is_object(json_parse(body).get()) ? "application/json" : "text/plain", body);
  }
  try {
    SyncStore::Transaction transaction(store_);
    // sizeof counts the closing null, so this is substr(4 - 2): "/1/login" is passed on as
    // "/login", with its slash.
    std::string reply = api ? accounts_->respond(request, request.path.substr(sizeof(kApiPrefix) - 2))
                            : provider_->respond(request);
    // Committing before the return means a failed commit is answered with 500 instead of the
    // reply.
    transaction.commit();
    return reply;
  } catch (const std::exception&) {
    // The store or the random source failed; what the request changed in the store rolled back.
    return http_response(500, "text/plain", "server error\n");
  }
}

// Takes no lock, unlike the other calls: the caller already holds the mutex, and locking a
// std::mutex twice on one thread is undefined and typically deadlocks.
std::string WebServices::redeem_access_code(const std::string& code) { return provider_->redeem(code); }

std::optional<std::string> WebServices::twofactor_code(const std::string& checkpoint_token,
                                                       const std::string& email) {
  std::lock_guard<std::mutex> lock(mutex_);
  return accounts_->twofactor_code(checkpoint_token, email);
}

bool WebServices::fail_rest(const std::string& path, int count, int status, const std::string& body) {
  if (!serves(path)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces what was prepared for the path before, so a count of 0 switches it off.
  failing_[path] = Failure{count, status, body};
  return true;
}

ClientSettings WebServices::client_settings() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClientSettings settings;
  // Until set_endpoint has run, the port is 0 and the host reads "localhost:0".
  const std::string host = "localhost:" + std::to_string(port_);
  settings.api_host = host;
  settings.web_host = host;
  settings.api_version = "1";
  settings.consumer_key = options_.consumer_key;
  settings.consumer_secret = options_.consumer_secret;
  settings.provider_endpoint = "https://" + host + "/provider/authorize";
  settings.client_id = options_.client_id;
  settings.redirect_url = options_.redirect_url;
  for (const std::string& scope : provider_scopes()) {
    if (!settings.scopes.empty()) settings.scopes += " ";
    settings.scopes += scope;
  }
  settings.certificate_pem = certificate_pem_;
  return settings;
}

std::vector<AppRequest> WebServices::app_requests() {
  // The list is copied while the lock is held, so the caller's copy is unaffected by later
  // requests.
  std::lock_guard<std::mutex> lock(mutex_);
  return app_requests_;
}

std::vector<std::string> WebServices::password_resets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return accounts_->password_resets();
}

}  // namespace sync_server
