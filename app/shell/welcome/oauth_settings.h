// Where the OAuth step of adding a Gmail account signs in: the provider's authorisation endpoint,
// this application's client identifier registered with the provider, the redirect URL registered
// for that client (its host tells the redirect apart from the provider's own pages) and the three
// scopes asked for (the mail, the contacts, the user's address). The application environment sets
// them at start-up; tests and the run program hand in the local sync server's provider.
//
// Threads: set at start-up on the main thread, before any add-account step; read on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrun {

struct OAuthSettings {
  std::string endpoint;
  std::string clientID;
  std::string redirectURL;
  std::vector<std::string> scopes;

  // The local sync server's mail provider with the registration it makes by default, its pages on
  // "localhost" and the redirect on "127.0.0.1", both on the HTTPS port `port`.
  static OAuthSettings localProvider(uint16_t port);
  // The process's settings. Until set: the local provider on the standard HTTPS port, as this
  // application has no registration with a provider of its own.
  static std::shared_ptr<const OAuthSettings> current();
  // Null restores the default.
  static void setCurrent(std::shared_ptr<const OAuthSettings> settings);
};

}  // namespace kestrun
