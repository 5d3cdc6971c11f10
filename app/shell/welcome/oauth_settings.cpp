/*
 * Keeps the sign-in settings for the whole process in one slot, shared as a const object. Reading
 * falls back to the local provider while the slot is empty.
 */
#include "app/shell/welcome/oauth_settings.h"

#include <utility>

#include "ui/kit/process_slot.h"

namespace kestrun {

namespace {

kui::ProcessSlot<const OAuthSettings>& slot() {
  static auto* const settings = new kui::ProcessSlot<const OAuthSettings>;
  return *settings;
}

}  // namespace

OAuthSettings OAuthSettings::localProvider(uint16_t port) {
  // 443 is the HTTPS default and is left out of the URLs; port 8443 gives the suffix ":8443" in
  // both.
  const std::string suffix = port == 443 ? "" : ":" + std::to_string(port);
  OAuthSettings settings;
  settings.endpoint = "https://localhost" + suffix + "/provider/authorize";
  settings.clientID = "kestrun-local.apps.localhost";
  settings.redirectURL = "https://127.0.0.1" + suffix + "/oauth2callback";
  settings.scopes = {"https://localhost/auth/mail", "https://localhost/auth/contacts",
                     "https://localhost/auth/userinfo.email"};
  return settings;
}

std::shared_ptr<const OAuthSettings> OAuthSettings::current() {
  if (std::shared_ptr<const OAuthSettings> settings = slot().get()) return settings;
  // Built on first need and then kept, so callers without settings of their own share one object.
  static const auto standard = std::make_shared<const OAuthSettings>(localProvider(443));
  return standard;
}

void OAuthSettings::setCurrent(std::shared_ptr<const OAuthSettings> settings) {
  slot().set(std::move(settings));
}

}  // namespace kestrun
