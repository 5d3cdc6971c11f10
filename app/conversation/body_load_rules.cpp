/*
 * Turns the remote-content choice and the shared attachment validator into a body page's
 * sub-resource rules, and lets the page's own load through by matching the URL noted beforehand.
 */
#include "app/conversation/body_load_rules.h"

#include <memory>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/attachment_validator.h"
#include "ui/kit/log.h"

namespace kestrun {

bool isEmailInSpam(const std::string& emailID) {
  std::optional<Email> email = LibKestrun::emailWithID(emailID);
  return email && email->isInSpam();
}

std::string applyBodySubresourceRules(kui::WebView& view, bool remoteContent) {
  std::shared_ptr<const KTAttachmentValidator> validator = KTAttachmentValidator::shared();
  std::string baseURL = validator ? validator->attachmentBaseURL() : std::string();
  kui::SubresourceRules rules;
  rules.allowedSchemePrefixes = {"data"};
  if (remoteContent) rules.allowedSchemePrefixes.emplace_back("http");
  // Without a validator no URL prefix is set: the base would be empty, and an empty string is a
  // prefix of every URL.
  if (validator) {
    rules.allowedURLPrefixes = {baseURL};
    // Asked where a file's path leads: a link in the attachments folder is judged by its target.
    rules.allowsFile = [validator](const std::string& url) { return validator->isValidAttachmentURL(url); };
  }
  view.setSubresourceRules(rules);
  return baseURL;
}

void logRefusedBodyURL(const std::string& url) {
  kui::Log::error("possible malicious url requested at " + url);
}

bool BodyOwnLoad::allows(const kui::NavigationAction& action) {
  if (action.url == "about:blank") return true;
  // Only a main-frame action with exactly the noted URL uses up the permission; a subframe asking
  // for it leaves it pending.
  if (action.isMainFrame && pending_ == action.url) {
    pending_.reset();
    return true;
  }
  return false;
}

}  // namespace kestrun
