#include "app/conversation/cell/email_body_text_view.h"

#include <optional>

#include "app/controls/string_helpers.h"
#include "ui/kit/app_services.h"
#include "ui/kit/event.h"
#include "ui/kit/log.h"

namespace kestrun {

EmailBodyTextView::EmailBodyTextView(const kui::Rect& frame) : KTTextView(frame) { setDelegate(this); }

bool EmailBodyTextView::clickedOnLink(kui::TextView& /*view*/, const std::string& link, size_t /*byteIndex*/) {
  std::optional<std::string> scheme = urlScheme(link);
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
