/*
 * Holds the single pending link in a function-local static that both calls share.
 */
#include "app/shell/ks_startup_options.h"

namespace kestrun {
namespace {

std::optional<std::string>& pendingMailtoURL() {
  static std::optional<std::string> url;
  return url;
}

}  // namespace

void KSStartupOptions::setMailtoURL(std::string url) { pendingMailtoURL() = std::move(url); }

std::optional<std::string> KSStartupOptions::consumeMailtoURL() {
  std::optional<std::string> url = std::move(pendingMailtoURL());
  // A moved-from optional still has a value, so it takes the reset to empty the slot.
  pendingMailtoURL().reset();
  return url;
}

}  // namespace kestrun
