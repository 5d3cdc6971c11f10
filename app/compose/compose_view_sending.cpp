// ComposeView's send path: when Send is enabled, the checks of the recipients, the hand-over of
// the message to the store, the sent-message event and the end of the view's draft.
//
// Sending runs in two turns. sendEmailHandler commits what was typed in the recipient fields,
// refuses without a complete recipient ("Please specify at least one recipient"), stops the pending
// autosave and asks the page for the message ("getEmail"); the page's answer runs
// sendEmailWithMessage, which commits the recipients again (the user may have typed meanwhile),
// refuses an address without "@" ("Invalid Email Address", the draft kept) and hands the message
// over. An answer whose e-mail the store no longer holds is refused too ("Cannot Send"), since the
// store would drop it without a word, and so is a draft the store never made (no e-mail to send as). A second
// answer, after the first has sent and dropped the draft, sends nothing.
#include <string>
#include <utility>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/people_text.h"
#include "app/compose/compose_view.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/utf16.h"

namespace kestrun {
namespace {

// The event's name of the message kind.
std::string sendTypeName(int32_t sendType) {
  switch (sendType) {
    case email_send_type::kReply:
      return "reply";
    case email_send_type::kReplyAll:
      return "reply_all";
    case email_send_type::kForward:
      return "forward";
    default:
      return "new_message";
  }
}

constexpr char kAnsweredEmailGone[] =
    "The e-mail this message answers is no longer here. Your message is kept as a draft.";
constexpr char kDraftWithoutEmail[] =
    "This message could not be prepared for sending. It is kept as a draft.";

}  // namespace

bool ComposeView::hasRecipient() const {
  bool result = false;
  for (const KTContactField* field : recipientFields()) {
    const std::string& text = field->contactField()->string();
    if (text.empty()) continue;
    // Every token is one character: a field of tokens only is as long as its list of addresses.
    const size_t addresses = field->emails().size();
    result = addresses > 0 && kui::utf16Length(text) == addresses;
  }
  return result;
}

void ComposeView::updateEnabledStatusForSend() {
  composeControls_->setEnabledForSend(hasRecipient() && fromField_->selectedAccount().has_value());
}

bool ComposeView::validateUserInterfaceItem(kui::UserInterfaceItem& item) {
  return item.action == kSendAction && isReadyToSend();
}

void ComposeView::sendForCurrentlyFocusedComposeView(kui::Responder* /*sender*/) {
  if (isReadyToSend()) sendEmailHandler();
}

void ComposeView::commitTypedRecipients() {
  for (KTContactField* field : recipientFields()) {
    field->contactField()->commitTextBetweenTokens();
  }
}

void ComposeView::holdUntilNextTurn() {
  if (std::shared_ptr<kui::View> self = weak_from_this().lock()) kui::MainQueue::post([self] {});
}

void ComposeView::showAlert(const std::string& message, const std::string& informativeText,
                            kui::AlertStyle style) {
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(message);
  alert->setInformativeText(informativeText);
  alert->addButtonWithTitle(kui::localized("OK"));
  alert->setAlertStyle(style);
  alert->runModal([](int64_t) {});
}

void ComposeView::sendEmailHandler() {
  commitTypedRecipients();
  if (!hasRecipient()) {
    showAlert(kui::localized("Please specify at least one recipient"), "", kui::AlertStyle::kInformational);
    return;
  }
  // Nothing to send from: Send stays disabled, and the draft is saved as usual.
  if (!draft_ || !fromField_->selectedAccount()) return;
  autosave_.cancel();
  // The answer holds the view: a host that lets the view go before the page answers (an inline
  // reply left for another conversation) must not lose the message. The bridge drops the answer,
  // and the hold with it, when the page is lost.
  std::shared_ptr<kui::View> hold = weak_from_this().lock();
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  handTypingToPage();  // before the question, so that the answer holds it
  // The question goes once the page has every key typed before the click: it would overtake those
  // still on their way, and the message would go without its last letters.
  auto sendType = draft_->type();
  composeWebView_->webView().whenKeysHandled([hold, lifetime, sendType] {
    std::shared_ptr<ComposeView*> asking = lifetime.lock();
    if (!asking) return;
    (*asking)->bridge_->callHandler("getEmail", jsonette::Json::object{{"sendType", sendType}},
                                    [hold, lifetime](const jsonette::Json& answer) {
                                      std::shared_ptr<ComposeView*> view = lifetime.lock();
                                      if (!view) return;
                                      (*view)->holdUntilNextTurn();
                                      (*view)->sendEmailWithMessage(answer["message"].string_value(),
                                                                    pageFlag(answer["isFullBody"]));
                                    });
  });
}

std::optional<std::string> ComposeView::firstInvalidEmail(const std::vector<std::string>& emails) {
  for (const std::string& email : emails) {
    if (email.find('@') == std::string::npos) return email;
  }
  return std::nullopt;
}

std::string ComposeView::contactsJSONFromField(const KTContactField& field) {
  return jsonette::Json(field.sendingDicts()).dump();
}

void ComposeView::sendEmailWithMessage(const std::string& message, bool isFullBody) {
  if (!draft_) return;
  // The store names the sent e-mail by it: a draft without one was never made by the store (a view
  // opened while no core was installed), and nothing could be sent from it.
  if (!draft_->eventualEmailId()) {
    kui::Log::error("Cannot send: the draft has no e-mail to be sent as");
    showAlert(kui::localized("Cannot Send"), kui::localized(kDraftWithoutEmail), kui::AlertStyle::kWarning);
    return;
  }
  commitTypedRecipients();
  const std::vector<std::string> to = toField_->emails();
  const std::vector<std::string> cc = ccField_->emails();
  const std::vector<std::string> bcc = bccField_->emails();
  for (const std::vector<std::string>* emails : {&to, &cc, &bcc}) {
    if (std::optional<std::string> invalid = firstInvalidEmail(*emails)) {
      showAlert(kui::localized("Invalid Email Address"),
                KestrunUtilsString::stringWithFormat(
                    kui::localized("%@ doesn't look like a valid email address"), {*invalid}),
                kui::AlertStyle::kWarning);
      return;
    }
  }
  std::optional<EmailAccount> account = fromField_->selectedAccount();
  if (!account) return;
  // The store refuses an answer whose e-mail it no longer holds, and says nothing: the draft would
  // be deleted for a message that never leaves.
  const int32_t sendType = draft_->type();
  if (sendType != email_send_type::kNew && (!baseEmailID_ || !LibKestrun::emailWithID(*baseEmailID_))) {
    kui::Log::error("Cannot send: the e-mail it answers is gone");
    showAlert(kui::localized("Cannot Send"), kui::localized(kAnsweredEmailGone), kui::AlertStyle::kWarning);
    return;
  }
  kui::Log::info("Sending email");

  const std::string emailID = *draft_->eventualEmailId();
  LibKestrun::sendEmailWithID(
      emailID, subjectField_->stringValue(), isFullBody ? "" : message, isFullBody ? message : "",
      account->accountID(), contactsJSONFromField(*toField_), contactsJSONFromField(*ccField_),
      contactsJSONFromField(*bccField_), baseEmailID_.value_or(""), sendType, nullptr);

  const bool noteToSelf =
      to.size() == 1 && cc.empty() && bcc.empty() && LibKestrun::hasEmailAddress(to.front());
  PVEventLogger::sentMessageWithType(sendTypeName(sendType), to.size(), cc.size(), bcc.size(),
                                     kui::utf16Length(message),
                                     LibKestrun::emailHasAttachments(emailID, baseAccountID()), false,
                                     !account->isPrimary(), account->isDefault(), noteToSelf);
  deleteDraft();
  // Last: the host may let the view go.
  if (delegate_ != nullptr) delegate_->emailSent(*this);
}

}  // namespace kestrun
