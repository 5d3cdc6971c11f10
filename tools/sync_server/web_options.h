// What the HTTPS side's sign-in services are configured with, and what a client needs to reach
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sync_server {

struct WebOptions {
  // The one application the maker-account service knows (OAuth 1 consumer).
  std::string consumer_key = "kestrunlocal001";
  std::string consumer_secret = "q7local4dev2key";
  // The one client the mail provider knows (OAuth 2), and the redirect URL registered for it;
  // empty: "https://127.0.0.1:PORT/oauth2callback" on the HTTPS side's own port. Its host differs
  // from the pages' "localhost", so that a client can tell the redirect by its host.
  std::string client_id = "kestrun-local.apps.localhost";
  std::string redirect_url;
  // Milliseconds since 1970; empty: the system clock. Tests move it to see expiry.
  std::function<int64_t()> clock;
};

// Everything the application needs to sign in against this server (the run program's
// configuration): where the maker-account service and its web pages are, the application's
// OAuth 1 consumer, and the mail provider's OAuth 2 registration.
struct ClientSettings {
  std::string api_host;           // "localhost:PORT"
  std::string web_host;           // "localhost:PORT", where "/1/oauth/authorize" is served
  std::string api_version;        // "1": URLs are "https://" + host + "/" + version + path
  std::string consumer_key;
  std::string consumer_secret;
  std::string provider_endpoint;  // the authorisation endpoint, "https://localhost:PORT/provider/authorize"
  std::string client_id;
  std::string redirect_url;
  std::string scopes;             // the three scopes, separated by single spaces
  std::string certificate_pem;    // the HTTPS side's leaf certificate, for a per-host allowance
};

}  // namespace sync_server
