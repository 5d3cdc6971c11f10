// The HTTPS side's sign-in services beside the resources: the maker-account REST service under
// "/1" (account_service.h) and the mail provider's pages (mail_provider.h), with the control that
// tests and the program's control socket use: pending two-factor codes, replies made to fail,
// and what the service recorded.
//
// Threads: `respond` runs on the HTTPS side's connection threads, the control calls on any
// thread; each takes the store mutex the owner gives, which guards the store and all state of the
// two services. `redeem_access_code` runs on the sync side, whose caller already holds it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/sync_server/account_service.h"
#include "tools/sync_server/http_request.h"
#include "tools/sync_server/mail_provider.h"
#include "tools/sync_server/sync_store.h"
#include "tools/sync_server/web_options.h"

namespace sync_server {

// The application's headers on one maker-account request.
struct AppRequest {
  std::string path;
  std::string app_name;     // "X-Harnvik-App-Name"
  std::string app_version;  // "X-Harnvik-App-Version"
  std::string user_agent;
};

class WebServices {
 public:
  // Seeds the sample maker accounts when the store has none yet.
  WebServices(SyncStore& store, std::mutex& store_mutex, WebOptions options);
  ~WebServices();
  WebServices(const WebServices&) = delete;
  WebServices& operator=(const WebServices&) = delete;

  // The HTTPS side's port and leaf certificate, known once it listens: the default redirect URL
  // and the client settings name them.
  void set_endpoint(uint16_t port, std::string certificate_pem);

  // True for the paths of the two services: under "/1/", and the mail provider's.
  static bool serves(const std::string& path);
  // The whole response to a request of one of the services' paths; none for other paths.
  std::optional<std::string> respond(const HttpRequest& request);

  // ACCOUNT_CREATE's access code: the mailbox a provider code opens, taken so that it cannot be
  // used again; empty when it opens none. The caller holds the store mutex, inside its
  // transaction.
  std::string redeem_access_code(const std::string& code);

  // Control. The pending two-factor code of a checkpoint, named by its token or (the newest) by
  // the account's address.
  std::optional<std::string> twofactor_code(const std::string& checkpoint_token, const std::string& email);
  // The next `count` requests of `path` (the whole path, such as "/1/login") are answered with
  // `status` and `body` (JSON when it parses as an object, else plain text) and not served. False,
  // and nothing changed, for a path these services do not serve.
  bool fail_rest(const std::string& path, int count, int status, const std::string& body);

  ClientSettings client_settings();
  // For tests: the newest thousand maker-account requests and password resets asked for.
  std::vector<AppRequest> app_requests();
  std::vector<std::string> password_resets();

 private:
  struct Failure {
    int count = 0;
    int status = 0;
    std::string body;
  };

  SyncStore& store_;
  std::mutex& mutex_;
  WebOptions options_;  // the services read it; the redirect URL is filled in by set_endpoint
  std::string certificate_pem_;
  uint16_t port_ = 0;
  std::unique_ptr<AccountService> accounts_;
  std::unique_ptr<MailProvider> provider_;
  std::map<std::string, Failure> failing_;  // by path
  std::vector<AppRequest> app_requests_;
};

}  // namespace sync_server
