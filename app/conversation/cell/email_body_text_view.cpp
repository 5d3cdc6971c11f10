#include "app/conversation/cell/email_body_text_view.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "app/controls/string_helpers.h"
#include "ui/kit/app_services.h"
#include "ui/kit/event.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace {

// The scheme a URL begins with, in lower case: a letter, then letters, digits, "+", "-" or ".",
// up to the first ":"; none when the text does not begin so.
std::optional<std::string> schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return std::nullopt;
  }
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += static_cast<char>(std::tolower(u));
  }
  return scheme;
}

}  // namespace

EmailBodyTextView::EmailBodyTextView(const kui::Rect& frame) : KTTextView(frame) { setDelegate(this); }

bool EmailBodyTextView::clickedOnLink(kui::TextView& /*view*/, const std::string& link, size_t /*byteIndex*/) {
  std::optional<std::string> scheme = schemeOf(link);
  if (scheme == "mailto" || stringIsValidEmailAddress(link)) {
    if (std::shared_ptr<EmailBodyViewDelegate> delegate = bodyDelegate()) delegate->handleEmailURLClicked(link);
    return true;
  }
  // Only web links leave for the browser: any other scheme would hand text of the e-mail to
  // whatever program the desktop registered for it (a remote share, an installer).
  if (!scheme || (*scheme != "http" && *scheme != "https" && *scheme != "ftp")) {
    kui::Log::warning("link not opened: " + link);
    return true;
  }
  bool behind = (kui::Event::currentModifierFlags() & kui::kCommandKeyMask) != 0;
  kui::AppServices::shared()->openURL(link, !behind);
  return true;
}

}  // namespace kestrun
