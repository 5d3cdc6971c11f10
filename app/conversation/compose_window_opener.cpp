#include "app/conversation/compose_window_opener.h"

#include <string_view>
#include <utility>

#include "app/controls/string_helpers.h"
#include "ui/kit/log.h"
#include "ui/kit/process_slot.h"

namespace kestrun {
namespace {

// Held weakly: the opener (the main window controller) has its own owner.
kui::WeakProcessSlot<ComposeWindowOpener>& slot() {
  static auto* const opener = new kui::WeakProcessSlot<ComposeWindowOpener>;  // never destroyed: any thread
  return *opener;
}

}  // namespace

std::shared_ptr<ComposeWindowOpener> ComposeWindowOpener::current() { return slot().get(); }

void ComposeWindowOpener::setCurrent(std::weak_ptr<ComposeWindowOpener> opener) { slot().set(std::move(opener)); }

void ComposeWindowOpener::openMailLink(const std::string& link) {
  std::shared_ptr<ComposeWindowOpener> opener = current();
  if (!opener) return;
  if (hasMailtoScheme(link)) {
    // The compose window reads the scheme in lower case only: "MAILTO:" would leave it empty.
    constexpr std::string_view kMailto = "mailto:";
    opener->createNewComposeWindowFromURL(std::string(kMailto) + link.substr(kMailto.size()));
  } else if (stringIsValidEmailAddress(link)) {
    opener->createNewComposeWindowFromEmailAddress(link);
  } else {
    kui::Log::warning("not a mail link: " + link);
  }
}

}  // namespace kestrun
