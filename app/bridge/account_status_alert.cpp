// The alert for trouble with a mail account that the servers reported, and what its buttons do.
// Every step that may run off the main thread (the removal's failure on the core thread, the
// shell's re-authorisation answer on any thread) shows the alert again from the main queue.
#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/main_queue.h"

namespace kestrun {
namespace {

// Main thread only.
LibKestrun::ReauthorizationHandler& reauthorizationHandler() {
  static auto* const handler = new LibKestrun::ReauthorizationHandler;
  return *handler;
}

void showAgainLater(const jsonette::Json& status) {
  kui::MainQueue::post([status] { LibKestrun::handleGenericAccountStatusNotification(status); });
}

// A JSON boolean counts: the platform's parser made numbers of both.
bool isNumberOrBoolean(const jsonette::Json& value) { return value.is_number() || value.is_bool(); }

bool isTrue(const jsonette::Json& value) {
  return value.is_bool() ? value.bool_value() : value.number_value() != 0;
}

void removeFromThisDevice(const jsonette::Json& status) {
  // The success block must not be empty: the core fails a removal without one.
  LibKestrun::removeEmailAccount(
      status["account_id"].string_value(), false, [](const std::string&) {},
      [status](KSAccountActionErrorType) { showAgainLater(status); });
}

void reauthorize(const jsonette::Json& status) {
  // A copy: the handler may install another while it runs.
  const LibKestrun::ReauthorizationHandler handler = reauthorizationHandler();
  if (!handler) {
    showAgainLater(status);
    return;
  }
  const std::optional<EmailAccount> account =
      LibKestrun::emailAccountWithID(status["account_id"].string_value());
  handler(account ? account->emailAddress() : std::string(), account ? account->emailType() : 0,
          [status](bool reauthorized) {
            if (!reauthorized) showAgainLater(status);
          });
}

}  // namespace

void LibKestrun::handleGenericAccountStatusNotification(const jsonette::Json& status) {
  const jsonette::Json& title = status["title"];
  const jsonette::Json& message = status["message"];
  const jsonette::Json& reauthRequired = status["reauth_required"];
  const jsonette::Json& accountID = status["account_id"];
  if (!title.is_string() || !message.is_string() || !isNumberOrBoolean(reauthRequired) ||
      !accountID.is_string())
    return;

  if (!isTrue(reauthRequired)) {
    kui::Alert::alertWithMessageText(title.string_value(), kui::localized("OK"), std::nullopt, std::nullopt,
                                     message.string_value())
        ->runModal([](int64_t) {});
    return;
  }
  kui::Alert::alertWithMessageText(title.string_value(), kui::localized("Reauthorize"),
                                   kui::localized("Delete"), std::nullopt, message.string_value())
      ->runModal([status](int64_t response) {
        if (response == kui::kAlertDefaultReturn) {
          reauthorize(status);
        } else if (response == kui::kAlertAlternateReturn) {
          removeFromThisDevice(status);
        }
      });
}

void LibKestrun::setReauthorizationHandler(ReauthorizationHandler handler) {
  reauthorizationHandler() = std::move(handler);
}

}  // namespace kestrun
