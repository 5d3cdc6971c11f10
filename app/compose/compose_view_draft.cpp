// ComposeView's drafts: making them, filling the view from them and writing the view back, the
// autosave, saving and deleting, discarding, the reply kinds, focus, the title and the delegate
// callbacks of the subject, the recipients and the editor.
#include <set>
#include <stdexcept>
#include <utility>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_window_title_bar_button.h"
#include "app/compose/shown_inbox_account.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// What the page answers for a body that holds nothing the user wrote.
constexpr char kEmptyBody[] = "<div><br></div>";

// The ids of stub drafts: saved when created, before any view showed them. Main thread only.
std::set<std::string>& stubDraftIDs() {
  // createDraftInReplyTo adds an id and resaveStubLater takes it out, so one entry leads to one
  // later save at most.
  static std::set<std::string> ids;
  return ids;
}

// A forward is not a reply here: it quotes an e-mail too, but its recipients are left for the user
// to fill in.
bool isReplyMode(int32_t sendType) {
  return sendType == email_send_type::kReply || sendType == email_send_type::kReplyAll;
}

// The sender of a new message: the account whose inbox the list shows, else the default one.
std::optional<EmailAccount> newMessageAccount() {
  // Falls through to the default account in each of three cases: no list is there, it shows no
  // single inbox, or the id it gives no longer finds an account.
  std::shared_ptr<ShownInboxAccount> source = ShownInboxAccount::current();
  if (std::optional<std::string> shownID = source ? source->shownInboxAccountID() : std::nullopt) {
    if (std::optional<EmailAccount> shown = LibKestrun::emailAccountWithID(*shownID)) return shown;
  }
  return LibKestrun::getDefaultEmailAccount();
}

std::string addressOf(const EmailName& name) { return name.address().value_or(""); }

}  // namespace

// Making.

std::shared_ptr<ComposeView> ComposeView::makeWithTypeToEmailName(
    kui::Rect frame, ComposeViewType type, const Email* fromEmail, std::optional<EmailName> toEmailName,
    std::optional<std::string> /*initialSubject*/, bool presentInline, ComposeViewDelegate* delegate) {
  // With false the draft is neither saved nor noted as a stub at this point.
  Draft draft = createDraftInReplyTo(fromEmail, type, false);
  // Replaces the whole To list, including the recipients a reply has just worked out.
  if (toEmailName) draft.setTo({*toEmailName});
  return make(frame, std::move(draft), presentInline, delegate);
}

std::shared_ptr<ComposeView> ComposeView::makeWithTypeToEmailAddress(
    kui::Rect frame, ComposeViewType type, const Email* fromEmail,
    const std::optional<std::string>& toEmailAddress, std::optional<std::string> initialSubject,
    bool presentInline, ComposeViewDelegate* delegate) {
  std::optional<EmailName> toEmailName;
  // An empty address counts as none; otherwise a blank recipient would replace those of a reply.
  if (toEmailAddress && !toEmailAddress->empty())
    toEmailName = EmailName::initWithName(std::nullopt, *toEmailAddress);
  return makeWithTypeToEmailName(frame, type, fromEmail, std::move(toEmailName), std::move(initialSubject),
                                 presentInline, delegate);
}

// Gets a fresh draft from the library and fills in type, sender, subject and recipients by kind.
// The body is not set here. A new message may come without an e-mail; the other kinds throw before
// any draft is made.
Draft ComposeView::createDraftInReplyTo(const Email* fromEmail, ComposeViewType type, bool saveAsStub) {
  const int32_t sendType = ksEmailSendTypeForComposeViewType(type);
  if (sendType != email_send_type::kNew && fromEmail == nullptr) {
    throw std::invalid_argument("a reply or forward draft needs the e-mail it answers");
  }
  std::optional<std::string> itemID;
  std::optional<std::string> baseEmailID;
  if (fromEmail != nullptr) {
    // A forward passes no item id, while a reply passes that of its e-mail's parent item. The base
    // e-mail id is passed for both.
    if (sendType != email_send_type::kForward) {
      if (std::optional<Item> item = fromEmail->parentItem()) itemID = item->itemID();
    }
    baseEmailID = fromEmail->emailID();
  }
  Draft draft = LibKestrun::getNewDraft(itemID, baseEmailID);
  draft.setType(sendType);

  if (sendType == email_send_type::kNew) {
    if (std::optional<EmailAccount> account = newMessageAccount())
      draft.setFrom(account->emailNameRepresentation());
    kui::Log::info("started a draft with email addr " + addressOf(draft.from()));
  } else {
    std::optional<EmailAccount> account = fromEmail->generateUserResponseFromEmailAccount();
    // Stays empty when no account of the user matches the e-mail; the draft then keeps the sender
    // it was created with.
    const std::string ownAddress = account ? account->emailAddress() : std::string();
    if (account) draft.setFrom(account->emailNameRepresentation());
    if (isReplyMode(sendType)) {
      draft.setSubject(fromEmail->generateReplySubject());
      draft.setTo(emailNameListFromContactList(fromEmail->generateToContactsForEmailReply(ownAddress)));
      if (sendType == email_send_type::kReplyAll) {
        draft.setCc(emailNameListFromContactList(fromEmail->generateCcContactsForEmailReply(ownAddress)));
      }
    } else {
      draft.setSubject(fromEmail->generateForwardSubject());
    }
    kui::Log::info("started a reply/forward with email addr " + addressOf(draft.from()));
  }

  if (saveAsStub) {
    // Only a draft with an id can be found again by resaveStubLater; one without is saved here but
    // not noted.
    if (std::optional<std::string> draftID = draft.draftId()) stubDraftIDs().insert(*draftID);
    LibKestrun::saveDraft(draft);
  }
  return draft;
}

void ComposeView::resaveStubLater() {
  if (!draft_) return;
  std::optional<std::string> draftID = draft_->draftId();
  // erase answers 0 for a draft that was no stub or whose later save is already arranged, so a
  // second call does nothing.
  if (!draftID || stubDraftIDs().erase(*draftID) == 0) return;
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  kui::MainQueue::performAfter(kStubResaveDelay, [lifetime] {
    std::shared_ptr<ComposeView*> view = lifetime.lock();
    // Saves the draft as it stands when the delay ends, not as it was when the call was made. By
    // then the view may be gone or its draft deleted, hence both tests.
    if (view && (*view)->draft_) LibKestrun::saveDraft(*(*view)->draft_);
  });
}

int32_t ComposeView::ksEmailSendTypeForComposeViewType(ComposeViewType type) {
  switch (type) {
    case ComposeViewType::kReply:
      return email_send_type::kReply;
    case ComposeViewType::kReplyAll:
      return email_send_type::kReplyAll;
    case ComposeViewType::kForward:
      return email_send_type::kForward;
    case ComposeViewType::kNew:
      break;
  }
  return email_send_type::kNew;
}

// The reverse of ksEmailSendTypeForComposeViewType. A number that is none of the known kinds gives
// a new message.
ComposeViewType ComposeView::composeViewTypeForKSEmailSendType(int32_t sendType) {
  switch (sendType) {
    case email_send_type::kReply:
      return ComposeViewType::kReply;
    case email_send_type::kForward:
      return ComposeViewType::kForward;
    case email_send_type::kReplyAll:
      return ComposeViewType::kReplyAll;
    default:
      return ComposeViewType::kNew;
  }
}

// Keeps the order of the contacts, and any duplicates among them.
std::vector<EmailName> ComposeView::emailNameListFromContactList(const std::vector<Contact>& contacts) {
  std::vector<EmailName> names;
  names.reserve(contacts.size());
  for (const Contact& contact : contacts) {
    names.push_back(EmailName::initWithName(contact.fullDisplayName(), contact.emailAddress()));
  }
  return names;
}

// Filling and writing back.

void ComposeView::setReplyType(ComposeViewType type) {
  const int32_t sendType = ksEmailSendTypeForComposeViewType(type);
  // Choosing the present kind again must not reach the clearing below, which would throw away
  // recipients the user has edited.
  if (!draft_ || sendType == draft_->type()) return;
  draft_->setType(sendType);
  if (isReplyMode(sendType)) {
    // Changing to a reply rebuilds the recipients from the base e-mail, so what was typed in these
    // fields is lost. If that e-mail cannot be found they stay empty. Changing to a forward skips
    // this and keeps them.
    for (KTContactField* field : recipientFields()) {
      field->contactField()->removeAllTokens();
    }
    std::optional<Email> base = baseEmailID_ ? LibKestrun::emailWithID(*baseEmailID_) : std::nullopt;
    if (base) {
      std::optional<EmailAccount> account = base->generateUserResponseFromEmailAccount();
      const std::string ownAddress = account ? account->emailAddress() : std::string();
      toField_->addContacts(base->generateToContactsForEmailReply(ownAddress));
      if (sendType == email_send_type::kReplyAll)
        ccField_->addContacts(base->generateCcContactsForEmailReply(ownAddress));
    }
    if (!isExpanded_) collapseToFieldIfNeeded();
    collapsedToField_->refreshText();
  }
  // Only the type and the address fields are affected, so the body is left out.
  persistToDraftIncludeBody(false);
}

// Copies the fields into the draft in memory; storing it is left to saveDraft. Does nothing once
// deleteDraft has dropped the draft.
void ComposeView::persistToDraftIncludeBody(bool includeBody) {
  if (!draft_) return;
  draft_->setTo(toField_->emailNames());
  draft_->setCc(ccField_->emailNames());
  draft_->setBcc(bccField_->emailNames());
  draft_->setSubject(subjectField_->stringValue());
  // Without an account (a reply whose account was removed) the draft keeps its sender.
  if (std::optional<EmailAccount> account = fromField_->selectedAccount()) {
    draft_->setFrom(account->emailNameRepresentation());
  }
  if (includeBody) {
    // This is the body last pushed by the page or taken from the draft; the page is not asked for
    // it here, so no answer has to be awaited.
    draft_->setContent(frozenDraft_.message);
    draft_->setIsFullBody(frozenDraft_.isFullBody);
  }
  // The draft leaves here with some content set, if only an empty string.
  if (!draft_->content()) draft_->setContent("");
}

void ComposeView::frozenDraftPushed(const jsonette::Json& data) {
  // A malformed push leaves the last good body in place.
  if (!data.is_object() || !data["message"].is_string()) {
    kui::Log::warning("Cannot persist draft: JSON error");
    return;
  }
  FrozenDraft pushed{data["message"].string_value(), pageFlag(data["isFullBody"])};
  // Has to be worked out before the move below overwrites the old body. A second push of the same
  // text with the same flag gives false and leaves the draft clean, while a changed flag alone
  // counts as an edit.
  const bool changed = pushed.message != frozenDraft_.message || pushed.isFullBody != frozenDraft_.isFullBody;
  frozenDraft_ = std::move(pushed);
  // The page also pushes after the view's own calls (a signature, the quoted message), which leave
  // an untouched body as it was: only a body that changed is an edit.
  if (changed) webViewDidChange();
}

void ComposeView::updateWithNewDraft() {
  // Showing the stored draft is no edit: as while the view was built, the recipient fields tell the
  // view nothing while they take it, or it would save the draft back unchanged.
  for (KTContactField* field : recipientFields()) {
    field->setDelegate(nullptr);
    field->setContent("");
  }
  populateSubviewsWithDraft();
  for (KTContactField* field : recipientFields()) field->setDelegate(this);
  // With the delegates off, no field reported its new recipients, so the send button has to be
  // brought up to date by hand.
  updateEnabledStatusForSend();
  populateComposeViewWithDraft();
}

// The recipients are replaced whatever the template holds, but an absent or empty subject or body
// leaves the present one alone.
void ComposeView::populateWithEmailTemplate(const EmailTemplate& emailTemplate) {
  toField_->setContent(emailTemplate.to());
  ccField_->setContent(emailTemplate.cc());
  bccField_->setContent(emailTemplate.bcc());
  collapseToFieldIfNeeded();
  if (emailTemplate.subject() && !emailTemplate.subject()->empty()) {
    subjectField_->setStringValue(*emailTemplate.subject());
  }
  if (emailTemplate.body() && !emailTemplate.body()->empty()) {
    callJSFunctionWithName("populateBodyWithPlainText",
                           jsonette::Json::object{{"body", *emailTemplate.body()}});
  }
  // Marks the draft for the next saveDraftIfNeeded without waiting for the page to push the new
  // body.
  setDirty(true);
}

// Saving.

void ComposeView::saveDraftIfNeeded() {
  if (isDirty()) saveDraft();
}

// The order matters: the fields and the body go into the draft first, then the draft into the
// store, and only then is the dirty mark cleared.
void ComposeView::saveDraft() {
  if (!draft_) return;
  persistToDraftIncludeBody(true);
  LibKestrun::saveDraft(*draft_);
  setDirty(false);
}

void ComposeView::deleteDraft() {
  if (!draft_) return;
  LibKestrun::deleteDraft(*draft_);
  // With no draft left, a later saveDraft or a pending stub save does nothing, so the deleted
  // draft is not stored again.
  draft_.reset();
}

// Discarding.

void ComposeView::dismissComposeViewHandler() {
  // Discarding takes several steps that finish later: the typed keys, the page's answer and the
  // alert. Each holds only a weak pointer and ends quietly if the view has gone meanwhile.
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  handTypingToPage();  // before the question, so that the answer holds it
  // Asked once the page has every key typed before: a message whose only letters are still on
  // their way would seem empty, and go without the question.
  composeWebView_->webView().whenKeysHandled([lifetime] {
    std::shared_ptr<ComposeView*> asking = lifetime.lock();
    if (asking) (*asking)->askToDismiss();
  });
}

void ComposeView::askToDismiss() {
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  bridge_->callHandler("getMessage", nullptr, [lifetime](const jsonette::Json& answer) {
    std::shared_ptr<ComposeView*> view = lifetime.lock();
    if (!view) return;
    (*view)->holdUntilNextTurn();
    const jsonette::Json& message = answer["message"];
    // The whole string is compared, so "<div><br></div>" counts as empty while "<div>a</div>" or
    // even a second blank line counts as content.
    const bool hasContent =
        message.is_string() && !message.string_value().empty() && message.string_value() != kEmptyBody;
    if (!hasContent) {
      // Nothing would be lost, so the delegate is told at once, with no question and no logged
      // event.
      if (ComposeViewDelegate* delegate = (*view)->delegate_) delegate->dismissComposeView(**view);
      return;
    }
    std::shared_ptr<kui::Alert> alert = kui::Alert::create();
    alert->setMessageText(kui::localized("Do you want to discard your message?"));
    alert->addButtonWithTitle(kui::localized("OK"));
    alert->addButtonWithTitle(kui::localized("Cancel"));
    alert->setAlertStyle(kui::AlertStyle::kWarning);
    alert->runModal([lifetime](int64_t response) {
      // Any answer but the first button, OK, leaves the view and its message as they are.
      if (response != kui::kAlertFirstButtonReturn) return;
      PVEventLogger::dismissedCompose();
      // Locked again because the view may have gone while the alert was open.
      std::shared_ptr<ComposeView*> confirmed = lifetime.lock();
      if (!confirmed) return;
      if (ComposeViewDelegate* delegate = (*confirmed)->delegate_) delegate->dismissComposeView(**confirmed);
    });
  });
}

// Focus and the title.

void ComposeView::focus() {
  // Without a draft the view is treated as a new message. A reply starts in the body, a new
  // message that already has a recipient in the subject, and a forward or a new message without
  // one in the To field.
  const int32_t type = draft_ ? draft_->type() : email_send_type::kNew;
  if (isReplyMode(type)) {
    focusComposer();
    return;
  }
  kui::Window* window = this->window();
  if (window == nullptr) return;
  if (type == email_send_type::kNew && !toField_->emails().empty()) {
    window->makeFirstResponder(subjectField_.get());
  } else {
    window->makeFirstResponder(toField_->contactField().get());
  }
}

void ComposeView::updateTitleBarButton() {
  const size_t accounts = fromField_->numberOfAccounts();
  if (accounts > 1) PVEventLogger::changedFromAddress();
  std::string title;
  std::optional<std::string> subtitle;
  // Only replies show their subject; a forward is titled like a new message.
  if (draft_ && isReplyMode(draft_->type())) {
    title = draft_->subject().value_or(kui::localized("New Reply"));
  } else {
    title = kui::localized("New Message");
    std::optional<EmailAccount> account = fromField_->selectedAccount();
    // The sender's address is shown only when there is a choice of accounts.
    if (accounts >= 2 && account) subtitle = account->emailAddress();
  }
  if (titleBarButton_) {
    titleBarButton_->updateWithTitle(title, subtitle);
    // The window system names the window as its title bar does (window lists, switchers).
    if (kui::Window* window = titleBarButton_->window()) window->setTitle(title);
  }
  // Runs even without a title bar button, since the signature in the page depends on the sending
  // account as well.
  callJSFunctionWithName("replaceSignature",
                         jsonette::Json::object{{"sig", signatureForAccount(baseFromAccountID())}});
}

void ComposeView::titleBarButtonClicked(kui::Responder* /*sender*/) {
  // The next account must be selected first: updateTitleBarButton reads the selection for the
  // subtitle.
  fromField_->selectNext();
  updateTitleBarButton();
}

// The delegates' hooks.

kui::UndoManager& ComposeView::undoManager() {
  // Made on first use and owned by the view. The text views that ask through
  // undoManagerForTextView get this same one, so their edits share a single history.
  if (!undoManager_) undoManager_ = std::make_unique<kui::UndoManager>();
  return *undoManager_;
}

kui::UndoManager* ComposeView::undoManagerForTextView(kui::TextView& /*view*/) { return &undoManager(); }

// Unlike a change of recipients, this leaves the send button's state alone.
void ComposeView::controlTextDidChange(kui::TextField& /*field*/) {
  edited_ = true;
  setDirty(true);
}

bool ComposeView::doCommandBySelector(kui::TextField& /*field*/, const std::string& command) {
  // Return in the field moves on to the body; true tells the field that the command has been dealt
  // with, and false leaves other commands to it.
  if (command != "insertNewline") return false;
  focusComposer();
  return true;
}

void ComposeView::KTContactFieldTextDidChange(KTContactField& /*field*/) {
  edited_ = true;
  setDirty(true);
  // Whether the message can be sent is judged again here, as the recipients have changed.
  updateEnabledStatusForSend();
}

// Only marks the edit: when frozenDraftPushed calls this, the new body is already in frozenDraft_,
// ready for the next save.
void ComposeView::webViewDidChange() {
  edited_ = true;
  setDirty(true);
}

}  // namespace kestrun
