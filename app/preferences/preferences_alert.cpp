/*
 * Runs a kui::Alert modally; the two empty arguments leave "OK" alone, and the handler ignores the
 * answer.
 */
#include "app/preferences/preferences_alert.h"

#include <optional>

#include "ui/kit/alert.h"

namespace kestrun {

void showPreferencesAlert(const std::string& title, const std::string& message) {
  kui::Alert::alertWithMessageText(title, "OK", std::nullopt, std::nullopt, message)->runModal([](int64_t) {});
}

}  // namespace kestrun
