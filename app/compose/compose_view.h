// ComposeView: the editor of one outgoing message (new message, reply, reply all or forward), built
// from its Draft: the header with the To, Cc, Bcc and From rows and the disclosure button, the
// To field's summary line, the subject field (not for a reply), the editor (ComposeEmailWebView)
// with the compose page and its script bridge, and the send, attach and discard controls.
//
// Building (the constructor): the subviews (createSubviews), the fields from the draft
// (populateSubviewsWithDraft), the draft's body into the page ("unfreezeDraft", only for a draft
// with content), for a reply or forward whose draft is no full body yet the base e-mail's quoted or
// forwarded content (downloaded first when the store lacks its full body), for a new message its
// signature; then the views go in (insertSubviews), the view hears its recipient fields, lays out
// (installConstraints) and starts with its header collapsed. A view made without a draft is built
// the same way and makes no page calls.
//
// The header. Collapsed, only the To row shows (folded into the summary line when Cc or Bcc hold an
// address), the header's bottom snaps to the To row's bottom + 6, Cc, Bcc and From are hidden at
// alpha 0 and the disclosure button expands; expanded, the snap constraint is out, the rows show
// at alpha 1, the button is turned by -90 degrees and collapses. Both changes run in one animation
// group (animated or at once) and recalculate the window's key-view loop when it completes; a
// collapse overtaken by an expansion before its group completed leaves the rows as they are.
//
// The page. Calls are messages {"functionName", "params"} through the bridge
// (callJSFunctionWithName), held by it until the page has loaded. The page pushes its frozen draft
// {"message", "isFullBody"} through the handler "frozenDraft" after every change of its body; the
// view keeps the last one (freezeDraft) and counts it as the editor's change notice. The page's
// "retryFullBody" downloads the base e-mail's full body again after a failure. A push that differs
// from the kept body is an edit (dirty); one that is not an object with a "message" text logs
// "Cannot persist draft: JSON error" and the kept body stays. The editor's main frame never leaves
// the compose page: every navigation but the page's own load is ignored. What the page may load:
// http(s) and data URLs, and files the attachment validator accepts for the compose page with the
// view's attachment paths.
//
// Drafts. Every change of the subject, the recipients or the body makes the view dirty; the first
// change schedules the autosave 5 s later (later changes do not move it), which saves the draft
// with its body when it is still dirty. A draft created as a stub (saved before any view showed it)
// is saved once more 1 s after its view is built. Sending is compose_view_sending.cpp.
//
// Ownership: made with make() or a maker below. The view owns its subviews, the bridge, the
// draft and its parts (DraftAutosave, ComposeAttachments, ComposePageLoad); it is the delegate
// of its fields, controls, editor and bridge, and clears those links before it goes. A download
// in flight and the discard question to the page hold the view weakly; the question for the
// message to send holds it until the page answers or is lost, so that a host letting the view go
// meanwhile does not lose the message. Threads: main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/attachment_files.h"
#include "app/bridge/record_values.h"
#include "app/bridge/shared_values.h"
#include "app/compose/compose_attachments.h"
#include "app/compose/compose_email_web_view.h"
#include "app/compose/compose_page_load.h"
#include "app/compose/compose_view_controls.h"
#include "app/compose/compose_view_subject_field.h"
#include "app/compose/draft_autosave.h"
#include "app/compose/email_template.h"
#include "app/compose/fields/collapsed_to_field.h"
#include "app/compose/fields/kt_collapsible_field.h"
#include "app/compose/fields/kt_contact_field.h"
#include "app/compose/fields/kt_email_account_dropdown.h"
#include "app/compose/web_view_bridge.h"
#include "app/controls/kt_button.h"
#include "app/controls/menu_actions.h"
#include "app/controls/simple_views.h"
#include "ui/kit/alert.h"
#include "ui/kit/pasteboard.h"
#include "ui/kit/text_field.h"
#include "ui/kit/timer.h"
#include "ui/kit/undo_manager.h"
#include "ui/kit/view.h"

namespace kestrun {

class Email;

// The draft types (`EmailSendType`) the view tells apart.
namespace email_send_type {
constexpr int32_t kReply = 1;
constexpr int32_t kForward = 2;
constexpr int32_t kNew = 3;
constexpr int32_t kReplyAll = 4;
}  // namespace email_send_type

// The compose view's own message kinds; the draft stores the matching `EmailSendType`.
enum class ComposeViewType : int32_t { kNew = 0, kReply = 1, kReplyAll = 2, kForward = 3 };

class ComposeView;
class ComposeWindowTitleBarButton;

// The host of a compose view: its compose window, the conversation or the main window controller.
class ComposeViewDelegate {
 public:
  // After the message was handed to the store for sending.
  virtual void emailSent(ComposeView& /*view*/) {}
  // After the user discarded the message (confirmed when it had content). The host deletes the
  // draft; the view does not.
  virtual void dismissComposeView(ComposeView& /*view*/) {}

 protected:
  ~ComposeViewDelegate() = default;
};

// The body the page last reported.
struct FrozenDraft {
  std::string message;
  bool isFullBody = false;
};

class ComposeView : public kui::View,
                    private ComposeViewControlsDelegate,
                    private ComposeEmailWebViewDelegate,
                    private KTContactFieldDelegate,
                    private CollapsedToFieldDelegate,
                    private kui::WebViewDelegate,
                    private kui::TextFieldDelegate {
 public:
  static constexpr const char* kPageName = "ComposeHTMLView";
  static constexpr double kDisclosureSize = 16;
  static constexpr double kDisclosureTop = 4;
  // The header's right margin, where the disclosure button ends.
  static constexpr double kSeparatorHorizontalMargin = 16;
  static constexpr double kSnapBottom = 6;
  // After the first change, the autosave; after a stub's view is built, its second save.
  static constexpr kui::Duration kAutosaveDelay = std::chrono::seconds(5);
  static constexpr kui::Duration kStubResaveDelay = std::chrono::seconds(1);
  // The menu's Send: one name with the menu and its dispatcher.
  static constexpr const char* kSendAction = actions::kSendForCurrentlyFocusedComposeView;

  // Shows an existing draft; without one the view is built the same way and makes no page calls.
  static std::shared_ptr<ComposeView> make(kui::Rect frame, std::optional<Draft> draft, bool presentInline,
                                           ComposeViewDelegate* delegate);
  // Creates a fresh draft (createDraftInReplyTo, not a stub) of `type` answering `fromEmail` (null
  // for a new message), its To list exactly `toEmailName` when given, and shows it. The initial
  // subject is not applied.
  static std::shared_ptr<ComposeView> makeWithTypeToEmailName(kui::Rect frame, ComposeViewType type,
                                                              const Email* fromEmail,
                                                              std::optional<EmailName> toEmailName,
                                                              std::optional<std::string> initialSubject,
                                                              bool presentInline, ComposeViewDelegate* delegate);
  // The same with an address: a non-empty one becomes a To name without a name.
  static std::shared_ptr<ComposeView> makeWithTypeToEmailAddress(kui::Rect frame, ComposeViewType type,
                                                                 const Email* fromEmail,
                                                                 const std::optional<std::string>& toEmailAddress,
                                                                 std::optional<std::string> initialSubject,
                                                                 bool presentInline, ComposeViewDelegate* delegate);
  ~ComposeView() override;

  // A new draft: of the default account (or of the account whose inbox the list shows) for a new
  // message, of the answering account with the generated subject and recipients otherwise. A stub
  // is saved at once and saved again 1 s after a view for it is built.
  static Draft createDraftInReplyTo(const Email* fromEmail, ComposeViewType type, bool saveAsStub);
  static int32_t ksEmailSendTypeForComposeViewType(ComposeViewType type);
  static ComposeViewType composeViewTypeForKSEmailSendType(int32_t sendType);
  // One name per contact (its full display name and address), in order.
  static std::vector<EmailName> emailNameListFromContactList(const std::vector<Contact>& contacts);

  // Where the user will type: the editor for a reply, the subject for a new message with a
  // recipient, the To field otherwise.
  void focus();
  // Switches the draft between reply, reply all and forward.
  void setReplyType(ComposeViewType type);
  // Copies the fields (and with `includeBody` the page's last frozen body) into the draft.
  void persistToDraft() { persistToDraftIncludeBody(true); }
  void persistToDraftIncludeBody(bool includeBody);
  void saveDraftIfNeeded();
  void saveDraft();
  // Deletes the draft in the store; the view holds none afterwards.
  void deleteDraft();
  // Refills every field and the editor from draft(), which makes the view no dirtier.
  void updateWithNewDraft();
  void populateWithEmailTemplate(const EmailTemplate& emailTemplate);
  // The title control's action: the next sender account, then the title.
  void titleBarButtonClicked(kui::Responder* sender);

  bool isDirty() const { return autosave_.isDirty(); }
  void setDirty(bool dirty) { autosave_.setDirty(dirty); }
  bool edited() const { return edited_; }
  bool presentInline() const { return presentInline_; }
  void setDraft(std::optional<Draft> draft) { draft_ = std::move(draft); }
  ComposeViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ComposeViewDelegate* delegate) { delegate_ = delegate; }
  int64_t row() const { return row_; }
  void setRow(int64_t row) { row_ = row; }
  const std::shared_ptr<ComposeWindowTitleBarButton>& titleBarButton() const { return titleBarButton_; }
  void setTitleBarButton(std::shared_ptr<ComposeWindowTitleBarButton> button) { titleBarButton_ = std::move(button); }
  const std::optional<std::string>& baseEmailID() const { return baseEmailID_; }

  bool isFlipped() const override { return true; }
  using kui::View::doCommandBySelector;
  bool acceptsFirstResponder() const override { return true; }
  // The header is built collapsed before the view has a window, so the fields' key-view loop is
  // made here: without it Tab in the To field would go nowhere, in a compose window as in a reply
  // placed in a conversation.
  void viewDidMoveToWindow() override;

  // The view's own undo manager (made on first use): the recipients' edits join it.
  kui::UndoManager& undoManager();

  // Sending (compose_view_sending.cpp).
  // Whether the recipients are complete: the last of To, Cc and Bcc with any text decides, by
  // holding tokens only (no half-typed address); false when all three are empty.
  bool hasRecipient() const;
  // Send is enabled with a complete recipient and a sender account.
  void updateEnabledStatusForSend();
  bool isReadyToSend() const { return composeControls_->isEnabledForSend(); }
  // The send command while Send is enabled; every other item is disabled here.
  bool validateUserInterfaceItem(kui::UserInterfaceItem& item) override;
  // The Send menu command and Command-Return: sends when Send is enabled.
  void sendForCurrentlyFocusedComposeView(kui::Responder* sender);
  // Checks the addresses and hands the message over to be sent (as the full body, or as the new
  // part of the conversation); then the draft is deleted and the delegate hears emailSent.
  void sendEmailWithMessage(const std::string& message, bool isFullBody);
  // The first address without "@", in order.
  static std::optional<std::string> firstInvalidEmail(const std::vector<std::string>& emails);
  // The field's recipients as the JSON text of an array of {"address", "name"}.
  static std::string contactsJSONFromField(const KTContactField& field);
  // Turns the text typed in To, Cc and Bcc into tokens, so that no typed address is left behind.
  void commitTypedRecipients();

  // The font commands the editor takes (recorded until the editor's font panel comes).
  const std::vector<std::string>& calls() const { return calls_; }

  // Layout constants.
  virtual double topMargin() const { return 12; }
  virtual double contentHorizontalMargin() const { return 32; }
  virtual double separatorHorizontalMargin() const { return kSeparatorHorizontalMargin; }
  virtual double discloseButtonRotationAfterClicked() const { return -90; }
  // Whether Cc or Bcc holds an address.
  virtual bool needToCollapseToField() const;
  virtual bool shouldUncollapseHeaderWhenToUncollapsed() const { return needToCollapseToField(); }
  // No subject field for a reply or reply all.
  bool needsSubjectField() const;

  // The header.
  void collapseToFieldIfNeeded();
  void collapseWithAnimation(bool animated);
  void uncollapseWithAnimation(bool animated);
  virtual void expandInputFields(kui::Responder* sender);
  virtual void collapseInputFields(kui::Responder* sender);
  void updateTabOrder();
  bool isExpanded() const { return isExpanded_; }

  // The page.
  // Sends {"functionName": name, "params": params}; no params leaves the key out.
  void callJSFunctionWithName(const std::string& name, const std::optional<jsonette::Json::object>& params);
  // "appendSignature" with the signature for baseAccountID, its line breaks as HTML breaks.
  void populateSignature();
  // The base e-mail's quoted or forwarded content, its full body downloaded first when the store
  // lacks it; a failed download, or one after which the store still has no full body (the e-mail
  // went meanwhile), logs "Cannot download full body in Compose" and sends "showErrorWithRetry".
  void downloadFullbodyEmailIfExists(const Email& email);
  void populateComposeViewWithForwardedContent(const Email& email, const std::optional<std::string>& updatedFullBody);
  // "unfreezeDraft" for a draft with content.
  void populateComposeViewWithDraft();
  // The editor's engine view becomes the window's first responder, then "focus". Before the page
  // has loaded, the editor's own view takes the keyboard instead and holds what is typed; the text
  // goes to the page ("insertText", after the focus) once it has loaded, or at once, queued, when
  // the page is asked for its contents before (a send), so the answer holds it. A page that fails
  // to load, or whose process ends, gives the keyboard back to the engine's view, logged, and the
  // text typed meanwhile goes into the draft (keepTypingInDraft).
  void focusComposer();
  // Before the page has loaded: the text typed meanwhile, which the page has not taken, goes at the
  // start of the draft's body, where the page's focus would have put it. The host calls it when it
  // saves the draft of a window closed before its page has loaded.
  void keepTypingInDraft();
  // The title control's title ("New Reply" or the reply's subject; "New Message" with the sender's
  // address under it when there is a choice), then "replaceSignature" with the stored signature for
  // baseFromAccountID.
  void updateTitleBarButton();
  // The body the page last pushed; before its first push, the draft's content ("" for a draft
  // without content).
  const FrozenDraft& freezeDraft() const { return frozenDraft_; }

  // The sender account's ids: its primary's (baseAccountID) and its own (baseFromAccountID); "" with
  // no account selected.
  std::string baseAccountID() const;
  std::string baseFromAccountID() const;

  // The attachments of this view's message, as absolute file URLs; what the page may load besides
  // the web, data and the application's folders. The list only grows: a file removed in the page
  // (its token's remove icon) stays on it.
  const std::vector<std::string>& attachmentPaths() const { return attachments_.paths(); }

  // Attachments and paste.
  // A file is at most 25 MB (of 1,048,576 bytes) when every primary account is Gmail (or there is
  // none), else 20 MB; a larger one gets the "Attachment Size Error" alert and is left out, and one
  // the bridge cannot stage gets an alert naming it; the others of the same choice go on.
  //
  // Files the user chose or dropped: each uploaded with a copy and shown in the page
  // ("populateAttachments"), pictures in the message, other files in the list under it. Folders
  // are skipped.
  void populateComposeViewWithAttachmentFilenames(const std::vector<std::string>& paths) override;
  // The size check and the upload of one file for the draft's future e-mail; its description, or
  // nothing when it was left out (or the view has no draft). The uploaded file joins
  // attachmentPaths() and the page may load it.
  std::optional<AttachmentDescriptor> uploadAttachment(const std::string& path, bool copy);
  // The markup of one attachment, every value escaped; "" (logged) when `isImage` is not the
  // description's.
  std::string generateAttachmentHTMLFromFileInfo(const AttachmentDescriptor& info, bool isImage) const;
  // A picture for each URL whose extension names one (jpg, jpeg, png, gif in any case), the URL as
  // text for any other; pasted cleaned.
  void populateComposeViewWithImageUrls(const std::vector<std::string>& urls) override;
  // Pastes what the pasteboard offers, first of: files (attached), HTML, URLs (as above), rich text
  // (its attachments stored in the uploads folder and uploaded, pictures named "unknown" under a
  // new id, as "replacementImages" for the page); cleaned when `sanitize`. False for anything
  // else, which the editor pastes itself.
  bool handlePaste(const kui::Pasteboard& pasteboard, bool sanitize);
  bool handlePaste(const kui::DragPayload& payload, bool sanitize) override;
  // The editor's paste keeping the style: the clipboard, not cleaned. While another program's
  // clipboard is still being read the editor pastes it itself.
  void handlePasteRetain(kui::Responder* sender) override;
  // The editor's commands: "paste" pastes the clipboard cleaned; false for any other command, which
  // the editor performs itself, and for a paste while the clipboard is still being read.
  bool doCommandBySelector(kui::WebView& view, const std::string& command) override;
  // "sanitizeAndPaste" with the HTML, whether the page cleans it, and the extra entries.
  void sanitizeAndPaste(const std::string& html, bool sanitize, const std::optional<jsonette::Json::object>& data);
  // The open panel: several files, no folders; the chosen ones are attached.
  void openFileChooser();

  const std::optional<Draft>& draft() const { return draft_; }
  // The image of the disclosure button.
  virtual std::string expanderImage() const { return "arrow_expand"; }
  const std::shared_ptr<FlippedView>& headerView() const { return headerView_; }
  const std::shared_ptr<KTCollapsibleField>& toField() const { return toField_; }
  const std::shared_ptr<KTContactField>& ccField() const { return ccField_; }
  const std::shared_ptr<KTContactField>& bccField() const { return bccField_; }
  const std::shared_ptr<KTEmailAccountDropdown>& fromField() const { return fromField_; }
  const std::shared_ptr<ComposeViewSubjectField>& subjectField() const { return subjectField_; }
  const std::shared_ptr<CollapsedToField>& collapsedToField() const { return collapsedToField_; }
  const std::shared_ptr<KTButton>& detailDisclosureButton() const { return detailDisclosureButton_; }
  const std::shared_ptr<KTSeparatorView>& topSeparator() const { return topSeparator_; }
  const std::shared_ptr<KTSeparatorView>& realTopSeparator() const { return realTopSeparator_; }
  const std::shared_ptr<ComposeEmailWebView>& composeWebView() const { return composeWebView_; }
  const std::shared_ptr<ComposeViewControls>& composeControls() const { return composeControls_; }
  const kui::ConstraintRef& toFieldSnapBottom() const { return toFieldSnapBottom_; }
  WebViewBridge& bridge() const { return *bridge_; }

  // CollapsedToFieldDelegate.
  void collapsedFieldClicked(CollapsedToField& field) override;

 protected:
  // Stores what it is given; build() makes the rest once the object is whole, so that a
  // subclass's layout overrides apply. Use make() or a subclass's own maker.
  ComposeView(kui::Rect frame, std::optional<Draft> draft, bool presentInline, ComposeViewDelegate* delegate);
  void build();

 private:
  void createSubviews();
  void insertSubviews();
  void installConstraints();
  void populateSubviewsWithDraft();
  void loadComposePage();
  void applyResourceFilter();
  // Whether the e-mail the message answers or forwards lies in spam (false for a new message, and
  // for an e-mail the store no longer holds).
  bool answersEmailInSpam() const;
  std::string signatureForAccount(const std::string& accountID) const;
  void openHarnvikChooser() {}
  void retryFullBody();
  void fullBodyDownloadFailed();
  void frozenDraftPushed(const jsonette::Json& data);
  // A flag the page sends: a boolean, or a number that is not 0.
  static bool pageFlag(const jsonette::Json& value) { return value.bool_value() || value.number_value() != 0; }
  // To, Cc and Bcc, in order.
  std::array<KTContactField*, 3> recipientFields() const { return {toField_.get(), ccField_.get(), bccField_.get()}; }
  // The editor's text changed.
  void webViewDidChange();
  // Saves the view's draft 1 s from now when it was a stub.
  void resaveStubLater();
  void showAlert(const std::string& message, const std::string& informativeText, kui::AlertStyle style);
  // Keeps the view until the main queue's next turn: a host told something from inside a page's
  // answer may let the view go, and the page handler that is running is the view's.
  void holdUntilNextTurn();
  // The delegates' hooks.
  void KTContactFieldShowExtraField(KTContactField& field) override;
  void KTContactFieldHideExtraField(KTContactField& field) override;
  void KTContactFieldTextDidChange(KTContactField& field) override;
  kui::UndoManager* undoManagerForTextView(kui::TextView& view) override;
  void controlTextDidChange(kui::TextField& field) override;
  bool doCommandBySelector(kui::TextField& field, const std::string& command) override;
  void dismissComposeViewHandler() override;
  void sendEmailHandler() override;
  // Ends a modal run of the compose windows, then opens the file chooser 0.1 s later.
  void fileChooserHandler() override;
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override;
  bool performDrop(kui::WebView& view, const kui::DraggingInfo& info) override;
  void didFinishLoad(kui::WebView& view, bool mainFrame) override;
  void didFailLoad(kui::WebView& view, const kui::Error& error) override;
  void webProcessDidTerminate(kui::WebView& view) override;
  // The text held by the editor goes to the page, queued when it has not loaded.
  void handTypingToPage();
  // Asks the page for the message, and the user whether to discard it when it holds any.
  void askToDismiss();
  // The page will not load: nothing more is held for it (see focusComposer).
  void pageLost(const std::string& why);

  std::optional<Draft> draft_;
  ComposeViewDelegate* delegate_ = nullptr;
  bool presentInline_ = false;
  bool edited_ = false;
  int64_t row_ = 0;
  std::shared_ptr<ComposeWindowTitleBarButton> titleBarButton_;
  DraftAutosave autosave_{kAutosaveDelay, [this] {
    if (draft_) saveDraftIfNeeded();
  }};
  std::optional<std::string> baseEmailID_;
  int32_t emailConversationLength_ = 0;
  ComposeAttachments attachments_{[this](const std::string& message, const std::string& informativeText) {
    showAlert(message, informativeText, kui::AlertStyle::kWarning);
  }};
  kui::Timer fileChooserTimer_;
  bool isExpanded_ = false;
  // Counts the header's collapses and expansions: a collapse's completion applies only while no
  // later change has begun, so a slow fade never hides the rows of an expansion that followed.
  uint64_t headerChanges_ = 0;
  FrozenDraft frozenDraft_;
  std::unique_ptr<kui::UndoManager> undoManager_;
  ComposePageLoad pageLoad_;
  // Held weakly by the blocks of a download, which may outlive the view.
  std::shared_ptr<ComposeView*> lifetime_ = std::make_shared<ComposeView*>(this);

  std::shared_ptr<FlippedView> headerView_;
  std::shared_ptr<KTCollapsibleField> toField_;
  std::shared_ptr<KTContactField> ccField_;
  std::shared_ptr<KTContactField> bccField_;
  std::shared_ptr<KTEmailAccountDropdown> fromField_;
  std::shared_ptr<ComposeViewSubjectField> subjectField_;
  std::shared_ptr<CollapsedToField> collapsedToField_;
  std::shared_ptr<KTButton> detailDisclosureButton_;
  std::shared_ptr<KTSeparatorView> topSeparator_;
  std::shared_ptr<KTSeparatorView> realTopSeparator_;
  std::shared_ptr<ComposeEmailWebView> composeWebView_;
  std::unique_ptr<WebViewBridge> bridge_;
  std::shared_ptr<ComposeViewControls> composeControls_;
  kui::ConstraintRef toFieldSnapBottom_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
